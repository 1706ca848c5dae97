// The image view: the band at client (1, 0), scroll codes and clamps, page size, WM_SIZE, the
// View toggle and the colour reduction on a palette screen.
#include "display/view.h"

#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "frame_fixture.h"
#include "image/memory.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every pixel tells its own position.
Rgb Position(int x, int y) {
  // The bytes wrap at 256, so row 256 looks like row 0. The positions compared below go up to 220,
  // which keeps them distinct.
  return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77};
}

// FillSlot leaves the menu alone, so the items are enabled by hand. A grayed item would take the
// mark without ever being exactly checked, and the toggle would not switch off.
void EnableViews() {
  HMENU menu = GetMenu(MainWindow);
  for (UINT id : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH}) {
    EnableMenuItem(menu, id, MF_ENABLED);
  }
}

TEST_F(FrameTest, SmallImageIsDrawnAtClientOneZero) {
  headless::SetClientSize(40, 30);
  RunProgram([] {
    FillSlot(SLOT_LEFT, 3, 2, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    const Rgb background{headless::WindowColor().red, headless::WindowColor().green,
                         headless::WindowColor().blue};
    // The 3 x 2 picture covers client x 1 to 3 and y 0 to 1. Column 0 stays background, as do x =
    // 4 and y = 2 just past the edges.
    EXPECT_EQ(Painted(0, 0), background);
    EXPECT_EQ(Painted(1, 0), Position(0, 0));
    EXPECT_EQ(Painted(3, 1), Position(2, 1));
    EXPECT_EQ(Painted(4, 0), background);
    EXPECT_EQ(Painted(1, 2), background);
    const headless::ControlState v = headless::WindowScrollBar(SB_VERT);
    const headless::ControlState h = headless::WindowScrollBar(SB_HORZ);
    EXPECT_EQ(v.minimum, 0);
    // A picture that fits has the range 0 to 1 although it cannot scroll. Windows hides a scroll
    // bar whose minimum and maximum are equal, so 0 to 0 would make the bars vanish.
    EXPECT_EQ(v.maximum, 1);
    EXPECT_EQ(h.maximum, 1);
    EXPECT_EQ(v.position, 0);
    // A fitting image does not scroll.
    Scroll(WM_VSCROLL, SB_LINEDOWN);
    Scroll(WM_HSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(ScrollPosX, 0);
    EXPECT_EQ(ScrollPosY, 0);
  });
}

TEST_F(FrameTest, ImageAsWideAsTheClientLosesItsLastColumn) {
  headless::SetClientSize(50, 30);
  RunProgram([] {
    FillSlot(SLOT_LEFT, 50, 10, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    // Column 48 lands at client x 49, the last visible one; column 49 would need x 50. The range
    // is 50 - 50 = 0, so scrolling cannot bring it in.
    EXPECT_EQ(Painted(49, 0), Position(48, 0));
    Scroll(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(ScrollPosX, 0);
  });
}

struct ScrollCase {
  WPARAM code;
  // Scroll position sent with the message; the cases set it for the thumb codes and leave it 0
  // otherwise.
  int thumb;
  int from;  // position before the message
  int to;
};

// Image 120 x 300 in a client area of 40 x 80: vertical range 0..220, page 20; horizontal
// range 0..80, page 10.
TEST_F(FrameTest, EveryScrollCodeAndItsClamp) {
  headless::SetClientSize(40, 80);
  const ScrollCase vertical[] = {
      {SB_LINEUP, 0, 100, 84},  // a line is 16 pixels
      {SB_LINEDOWN, 0, 100, 116},
      {SB_PAGEUP, 0, 100, 80},
      {SB_PAGEDOWN, 0, 100, 120},
      {SB_THUMBPOSITION, 150, 100, 150},
      {SB_THUMBTRACK, 150, 100, 150},  // the picture follows the dragged thumb
      {SB_TOP, 0, 100, 0},
      {SB_BOTTOM, 0, 100, 100},
      {SB_ENDSCROLL, 0, 100, 100},
      {SB_LINEUP, 0, 0, 0},
      {SB_PAGEUP, 0, 5, 0},
      {SB_PAGEDOWN, 0, 210, 220},
      {SB_LINEDOWN, 0, 220, 220},
      {SB_THUMBPOSITION, 500, 0, 220},
      {SB_THUMBPOSITION, 0xFFFF, 100, 0},
  };
  const ScrollCase horizontal[] = {
      {SB_LINERIGHT, 0, 10, 26},     {SB_LINELEFT, 0, 20, 4},     {SB_LINELEFT, 0, 10, 0},
      {SB_PAGERIGHT, 0, 10, 20},     {SB_PAGELEFT, 0, 10, 0},     {SB_PAGERIGHT, 0, 75, 80},
      {SB_THUMBPOSITION, 33, 0, 33}, {SB_THUMBTRACK, 60, 33, 60}, {SB_LEFT, 0, 33, 0},
  };
  RunProgram([&] {
    FillSlot(SLOT_LEFT, 120, 300, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    for (const ScrollCase& c : vertical) {
      SCOPED_TRACE(testing::Message() << "vertical code " << c.code << " from " << c.from);
      Scroll(WM_VSCROLL, SB_THUMBPOSITION, c.from);
      ASSERT_EQ(ScrollPosY, c.from);
      Scroll(WM_VSCROLL, c.code, c.thumb);
      EXPECT_EQ(ScrollPosY, c.to);
      EXPECT_EQ(headless::WindowScrollBar(SB_VERT).position, c.to);
      SendMessage(MainWindow, WM_PAINT, 0, 0);
      EXPECT_EQ(Painted(1, 0), Position(0, c.to));
    }
    Scroll(WM_VSCROLL, SB_TOP);
    for (const ScrollCase& c : horizontal) {
      SCOPED_TRACE(testing::Message() << "horizontal code " << c.code << " from " << c.from);
      Scroll(WM_HSCROLL, SB_THUMBPOSITION, c.from);
      ASSERT_EQ(ScrollPosX, c.from);
      Scroll(WM_HSCROLL, c.code, c.thumb);
      EXPECT_EQ(ScrollPosX, c.to);
      EXPECT_EQ(headless::WindowScrollBar(SB_HORZ).position, c.to);
      SendMessage(MainWindow, WM_PAINT, 0, 0);
      EXPECT_EQ(Painted(1, 0), Position(c.to, 0));
    }
  });
}

TEST_F(FrameTest, PageIsAQuarterOfTheClientArea) {
  headless::SetClientSize(40, 401);
  RunProgram([] {
    FillSlot(SLOT_LEFT, 10, 1000, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    Scroll(WM_VSCROLL, SB_PAGEDOWN);
    // 401 / 4 is cut to 100. Ten more pages would reach 1100 and stop at 1000 - 401 = 599.
    EXPECT_EQ(ScrollPosY, 100);
    for (int i = 0; i < 10; ++i) Scroll(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(ScrollPosY, 1000 - 401);
    EXPECT_EQ(headless::WindowScrollBar(SB_VERT).maximum, 1000 - 401);
  });
}

TEST_F(FrameTest, ScrollingAnEmptySlotChangesNothing) {
  RunProgram([] {
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, 5);
    Scroll(WM_HSCROLL, SB_LINEDOWN);
    EXPECT_EQ(ScrollPosX, 0);
    EXPECT_EQ(ScrollPosY, 0);
  });
}

TEST_F(FrameTest, SizeChangeKeepsThePicturesCentre) {
  headless::SetClientSize(40, 80);
  RunProgram([] {
    FillSlot(SLOT_LEFT, 120, 300, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, 50);
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, 30);
    // The centre was at (50, 90); it is the centre of the larger area too.
    headless::SetClientSize(60, 100);
    EXPECT_EQ(ScrollPosX, 20);
    EXPECT_EQ(ScrollPosY, 40);
    EXPECT_EQ(headless::WindowScrollBar(SB_VERT).maximum, 200);
    EXPECT_EQ(headless::WindowScrollBar(SB_HORZ).maximum, 60);
    EXPECT_EQ(headless::WindowScrollBar(SB_HORZ).position, 20);
    EXPECT_EQ(Painted(1, 0), Position(20, 40));
    // Past the end it is clamped.
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, 200);
    headless::SetClientSize(60, 40);
    EXPECT_EQ(ScrollPosY, 230);
    headless::SetClientSize(60, 290);
    EXPECT_EQ(ScrollPosY, 10);
  });
}

// The View command keeps the positions; a smaller picture must not be painted from before the
// start of its pixel block.
TEST_F(FrameTest, PositionsAreClampedIntoASmallerImage) {
  headless::SetClientSize(40, 80);
  RunProgram([] {
    FillSlot(SLOT_LEFT, 120, 300, Position);
    FillSlot(SLOT_RIGHT, 60, 100, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, 220);
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, 80);
    Command(IDM_VIEW_RIGHT);
    // The positions 220 and 80 are beyond the smaller picture's ranges, 100 - 80 = 20 and 60 - 40
    // = 20, and are cut to them.
    EXPECT_EQ(ScrollPosY, 20);
    EXPECT_EQ(ScrollPosX, 20);
    EXPECT_EQ(Painted(1, 0), Position(20, 20));
    FillSlot(SLOT_RIGHT, 5, 5, Position);  // as a batch run would replace it
    // No View command follows the exchange, so painting itself has to clamp the positions.
    SendMessage(MainWindow, WM_PAINT, 0, 0);
    EXPECT_EQ(ScrollPosY, 0);
    EXPECT_EQ(Painted(1, 0), Position(0, 0));
  });
}

TEST_F(FrameTest, ViewToggleReducesAgainOnAPaletteScreen) {
  headless::SetScreenDepth(8);
  RunProgram([] {
    // Two 4-bit cells: the reduced palette is exactly those, times 16.
    FillSlot(SLOT_LEFT, 8, 4, [](int x, int) {
      return x < 4 ? Rgb{0x1F, 0x2F, 0x3F} : Rgb{0xA5, 0x05, 0x55};
    });
    EnableViews();
    PaletteEntry* palette = ImageSlots[SLOT_LEFT].Descriptor.Palette;
    // The value 7 marks entries that no reduction has written: it is no multiple of 16.
    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntry{7, 7, 7};

    Command(IDM_VIEW_LEFT);
    ASSERT_EQ(MenuState(IDM_VIEW_LEFT), MF_CHECKED);
    // Each channel loses its low four bits: 0x1F becomes 0x10, 0xA5 becomes 0xA0 and 0x05 becomes
    // 0.
    EXPECT_EQ(palette[0].Red, 0x10);
    EXPECT_EQ(palette[0].Green, 0x20);
    EXPECT_EQ(palette[1].Red, 0xA0);
    EXPECT_EQ(palette[2].Red, 0);  // the rest black
    // The screen shows each pixel as its nearest palette entry.
    EXPECT_EQ(Painted(1, 0), (Rgb{0x10, 0x20, 0x30}));
    EXPECT_EQ(Painted(5, 0), (Rgb{0xA0, 0x00, 0x50}));

    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntry{7, 7, 7};
    Command(IDM_VIEW_LEFT);  // off: no reduction
    EXPECT_EQ(MenuState(IDM_VIEW_LEFT), 0u);
    EXPECT_EQ(palette[0].Red, 7);
    Command(IDM_VIEW_LEFT);  // on again: reduced again
    EXPECT_EQ(MenuState(IDM_VIEW_LEFT), MF_CHECKED);
    EXPECT_EQ(palette[0].Red, 0x10);
    EXPECT_EQ(palette[255].Red, 0);
  });
}

TEST_F(FrameTest, TrueColourScreenNeverReduces) {
  headless::SetScreenDepth(32);
  RunProgram([] {
    FillSlot(SLOT_LEFT, 4, 4, Position);
    EnableViews();
    PaletteEntry* palette = ImageSlots[SLOT_LEFT].Descriptor.Palette;
    palette[0] = PaletteEntry{7, 7, 7};
    Command(IDM_VIEW_LEFT);
    EXPECT_EQ(palette[0].Red, 7);
    EXPECT_EQ(Painted(2, 1), Position(1, 1));
  });
}

TEST_F(FrameTest, FailedReductionStillShowsTheImage) {
  headless::SetScreenDepth(8);
  RunProgram([this] {
    FillSlot(SLOT_LEFT, 4, 4, Position);
    EnableViews();
    Mark();
    // Armed after the fill, so the allocation that fails is the first one the View command makes.
    FailNthAlloc(1);
    Command(IDM_VIEW_LEFT);
    FailNthAlloc(0);
    EXPECT_THAT(Since("messagebox"),
                ElementsAre("messagebox Error|Error quantizing image|error|OK -> 1"));
    EXPECT_EQ(MenuState(IDM_VIEW_LEFT), MF_CHECKED);
  });
}

TEST_F(FrameTest, PaintFailuresAreReported) {
  RunProgram([this] {
    FillSlot(SLOT_LEFT, 4, 4, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    Mark();
    FailNthLock(1);
    SendMessage(MainWindow, WM_PAINT, 0, 0);
    EXPECT_THAT(Since("messagebox"),
                ElementsAre("messagebox Error|Error locking memory|error|OK -> 1"));
    Mark();
    // The palette description, then the bitmap header: only the header's failure is reported.
    FailNthAlloc(1);
    SendMessage(MainWindow, WM_PAINT, 0, 0);
    EXPECT_THAT(Since("messagebox"), IsEmpty());
    // The count starts at this call: the palette description is allocated, then the header fails.
    FailNthAlloc(2);
    SendMessage(MainWindow, WM_PAINT, 0, 0);
    FailNthAlloc(0);
    EXPECT_THAT(Since("messagebox"),
                ElementsAre("messagebox Error|Error allocating memory|error|OK -> 1"));
    // The slot's block and the GIF work blocks alone.
    EXPECT_EQ(MemBlocksOutstanding(), blocksAtStart_ + 1 + long{GIF_WORK_BLOCK_COUNT});
  });
}

}  // namespace

namespace {

TEST_F(FrameTest, ZoomStepsScaleTheViewAroundItsCentreAndFitFollowsTheWindow) {
  headless::SetClientSize(40, 80);
  // Whether the painted pixel shows the picture pixel near (x, y) (a scaled view rounds).
  const auto ShowsNear = [](int clientX, int clientY, double x, double y) {
    const Rgb shown = Painted(clientX, clientY);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (shown == Position(static_cast<int>(x) + dx, static_cast<int>(y) + dy)) return true;
      }
    }
    return false;
  };
  RunProgram([&] {
    FillSlot(SLOT_LEFT, 120, 200, Position);
    EnableViews();
    Command(IDM_VIEW_LEFT);
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, 60);  // the centre at picture row 100
    struct Step {
      WPARAM command;
      double scale;
      int vertical;   // range of the vertical bar
      int positionY;  // keeps the centre row 100 where the range allows
    };
    const Step steps[] = {
        {IDM_ZOOM_IN, 1.5, 220, 110},  {IDM_ZOOM_IN, 2, 320, 160},
        {IDM_ACTUAL_SIZE, 1, 120, 60}, {IDM_ZOOM_OUT, 2.0 / 3, 53, 27},
        {IDM_ZOOM_OUT, 0.5, 20, 10},   {IDM_FIT_WINDOW, 1.0 / 3, 1, 0},
        {IDM_ZOOM_IN, 0.5, 20, 10},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "command " << s.command << " to " << s.scale);
      Command(s.command);
      EXPECT_NEAR(ViewScale(MainWindow), s.scale, 1e-9);
      EXPECT_EQ(headless::WindowScrollBar(SB_VERT).maximum, s.vertical);
      EXPECT_NEAR(ScrollPosY, s.positionY, 1);
      EXPECT_EQ(MenuState(IDM_FIT_WINDOW), s.command == IDM_FIT_WINDOW ? MF_CHECKED : 0u);
      if (s.scale != 1) {
        EXPECT_TRUE(ShowsNear(10, 20, (ScrollPosX + 10) / s.scale, (ScrollPosY + 20) / s.scale));
        EXPECT_TRUE(ShowsNear(30, 5, (ScrollPosX + 30) / s.scale, (ScrollPosY + 5) / s.scale));
      }
    }
    // Fit follows the window; past the picture the background shows.
    Command(IDM_FIT_WINDOW);
    headless::SetClientSize(80, 100);
    EXPECT_NEAR(ViewScale(MainWindow), 0.5, 1e-9);
    EXPECT_EQ(headless::WindowScrollBar(SB_VERT).maximum, 1);
    EXPECT_TRUE(ShowsNear(50, 90, 100, 180));
    EXPECT_EQ(Painted(70, 50).blue, headless::WindowColor().blue);
    // A new start shows each pixel once.
  });
  RunProgram([] { EXPECT_EQ(ViewScale(MainWindow), 1.0); });
}

}  // namespace
