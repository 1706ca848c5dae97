// The menu's states at start and after Generate and the View commands; Generate's messages.
#include <algorithm>

#include "app/engine/anaglyph_settings.h"
#include "app/frame.h"
#include "frame_fixture.h"
#include "image/memory.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

namespace {

using ::testing::ElementsAre;

const char kGenerated[] =
    "messagebox Generate Anaglyph|Anaglyph Generated Successfully!|information|OK -> 1";
const char kNoEyeOrWeight[] = "An eye picture is missing or no grey weight is set.";

struct ItemState {
  UINT id;
  unsigned state;
};

// Compares the whole state word, so a stray mark fails too. MF_ENABLED is 0, meaning enabled and
// unmarked, and an id that is not in the menu gives -1, which matches no entry.
void ExpectMenu(const std::vector<ItemState>& items) {
  for (const ItemState& item : items) {
    EXPECT_EQ(GetMenuState(GetMenu(MainWindow), item.id, MF_BYCOMMAND), item.state)
        << "item " << item.id;
  }
}

Rgb Grey(int, int) {
  return {200, 200, 200};
}

TEST_F(FrameTest, MenuAtStart) {
  RunProgram([] {
    // No picture is loaded yet, so saving, viewing and generating are gray while opening, settings
    // and help can be used.
    ExpectMenu({{IDM_OPEN_LEFT, MF_ENABLED},
                {IDM_OPEN_RIGHT, MF_ENABLED},
                {IDM_OPEN_STEREO, MF_ENABLED},
                {IDM_SAVE, MF_GRAYED},
                {IDM_EXIT, MF_ENABLED},
                {IDM_VIEW_LEFT, MF_GRAYED},
                {IDM_VIEW_RIGHT, MF_GRAYED},
                {IDM_VIEW_ANAGLYPH, MF_GRAYED},
                {IDM_SETTINGS, MF_ENABLED},
                {IDM_GENERATE, MF_GRAYED},
                {IDM_CALCULATOR, MF_ENABLED},
                {IDM_BATCH, MF_ENABLED},
                {IDM_HELP_INDEX, MF_ENABLED},
                {IDM_ABOUT, MF_ENABLED}});
  });
}

TEST_F(FrameTest, GenerateSucceeds) {
  RunProgram([this] {
    FillSlot(SLOT_LEFT, 50, 45, Grey);
    // The eyes differ in size; the anaglyph checked below has the smaller width and height, 50 x
    // 45.
    FillSlot(SLOT_RIGHT, 60, 50, Grey);
    // FillSlot leaves the menu alone, so the item is enabled by hand; still gray, it would read
    // MF_GRAYED | MF_CHECKED and fail the exact comparison below.
    EnableMenuItem(GetMenu(MainWindow), IDM_VIEW_LEFT, MF_ENABLED);
    Command(IDM_VIEW_LEFT);
    ASSERT_EQ(MenuState(IDM_VIEW_LEFT), MF_CHECKED);
    Mark();
    EXPECT_EQ(Command(IDM_GENERATE), 0);
    EXPECT_THAT(Since("messagebox"), ElementsAre(kGenerated));
    // The marks go before generating; the message shows under the wait cursor.
    const auto lines = Since();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "menu 201 unchecked");
    EXPECT_THAT(Since("cursor"), ElementsAre("cursor IDC_WAIT", "cursor IDC_ARROW"));
    // Gives lines.size() for a line that was not logged, so a missing success message fails the
    // second comparison: the arrow cursor line then has the smaller index.
    const auto at = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_LT(at("cursor IDC_WAIT"), at(kGenerated));
    EXPECT_LT(at(kGenerated), at("cursor IDC_ARROW"));
    // Of 45 rows, 20 are 44.4% and 40 are 88.9%, shown cut down to 44 and 88; the last caption
    // drops the progress text.
    EXPECT_THAT(Since("caption"),
                ElementsAre("caption Orvanel - Generating Glyph: 0%",
                            "caption Orvanel - Generating Glyph: 44%",
                            "caption Orvanel - Generating Glyph: 88%",
                            "caption Orvanel - Generating Glyph: 100%", "caption Orvanel"));
    // Generate enables the items for its own result. The right view and Generate itself stay gray
    // because FillSlot never enabled them; Command runs Generate all the same.
    ExpectMenu({{IDM_SAVE, MF_ENABLED},
                {IDM_VIEW_ANAGLYPH, MF_ENABLED},
                {IDM_VIEW_LEFT, MF_ENABLED},
                {IDM_VIEW_RIGHT, MF_GRAYED},
                {IDM_GENERATE, MF_GRAYED}});
    EXPECT_TRUE(ImageSlots[SLOT_ANAGLYPH].Loaded);
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.Width, 50);
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.Height, 45);
    EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
    // With every mark removed only the background shows.
    EXPECT_EQ(Painted(1, 0), Painted(0, 0));
  });
}

struct FailureCase {
  const char* name;
  std::function<void()> arrange;
  const char* cause;  // the message's second line
};

TEST_F(FrameTest, GenerateFailsAndGraysSaveAndView) {
  const FailureCase cases[] = {
      {"right eye empty", [] { FillSlot(SLOT_LEFT, 8, 8, Grey); }, kNoEyeOrWeight},
      {"all weights 0",
       [] {
         FillSlot(SLOT_LEFT, 8, 8, Grey);
         FillSlot(SLOT_RIGHT, 8, 8, Grey);
         ConversionSettings.RedScale = ConversionSettings.GreenScale =
             ConversionSettings.BlueScale = 0;
       },
       kNoEyeOrWeight},
      {"no memory for the anaglyph",
       [] {
         FillSlot(SLOT_LEFT, 8, 8, Grey);
         FillSlot(SLOT_RIGHT, 8, 8, Grey);
         // Armed last, because FillSlot allocates too and would otherwise use up the failure.
         FailNthAlloc(1);
       },
       "Not enough memory."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest runs SetUp once for the whole test, so each case calls it again for a fresh start
    // before its own RunProgram.
    SetUp();
    RunProgram([&] {
      // A first, good anaglyph: the failure must take back what it enabled.
      FillSlot(SLOT_LEFT, 8, 8, Grey);
      FillSlot(SLOT_RIGHT, 8, 8, Grey);
      Command(IDM_GENERATE);
      ASSERT_EQ(MenuState(IDM_SAVE), MF_ENABLED);
      // Both resets come before arrange, or the pictures and zero weights it sets up would be
      // lost.
      ResetImageStore();
      ResetConversionSettings();
      c.arrange();
      Mark();
      Command(IDM_GENERATE);
      FailNthAlloc(0);
      EXPECT_THAT(
          Since("messagebox"),
          ElementsAre(std::string("messagebox Error|Error - Unable to Generate Anaglyph!\n") +
                      c.cause + "|error|OK -> 1"));
      ExpectMenu({{IDM_SAVE, MF_GRAYED}, {IDM_VIEW_ANAGLYPH, MF_GRAYED}});
      EXPECT_FALSE(ImageSlots[SLOT_ANAGLYPH].Loaded);
      // A failure must restore the title and the cursor too, so the last logged change of each is
      // checked.
      EXPECT_EQ(Since("caption").back(), "caption Orvanel");
      EXPECT_EQ(Since("cursor").back(), "cursor IDC_ARROW");
    });
  }
}

// Runs the program twice, first with gray items and then with enabled ones, since a second choice
// acts differently on the two.
TEST_F(FrameTest, ViewItemsKeepAtMostOneMark) {
  RunProgram([] {
    FillSlot(SLOT_LEFT, 4, 4, Grey);
    FillSlot(SLOT_RIGHT, 4, 4, Grey);
    Command(IDM_VIEW_LEFT);
    ExpectMenu({{IDM_VIEW_LEFT, MF_GRAYED | MF_CHECKED}});
    Command(IDM_VIEW_LEFT);
    ExpectMenu({{IDM_VIEW_LEFT, MF_GRAYED | MF_CHECKED}});
  });
  // A grayed item carries the mark but is not "exactly checked": the second choice marks again.
  SetUp();
  RunProgram([] {
    FillSlot(SLOT_LEFT, 4, 4, Grey);
    FillSlot(SLOT_RIGHT, 4, 4, Grey);
    HMENU menu = GetMenu(MainWindow);
    for (UINT id : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH}) {
      EnableMenuItem(menu, id, MF_ENABLED);
    }
    Command(IDM_VIEW_LEFT);
    ExpectMenu({{IDM_VIEW_LEFT, MF_CHECKED}, {IDM_VIEW_RIGHT, 0}, {IDM_VIEW_ANAGLYPH, 0}});
    EXPECT_EQ(CurrentSlot, SLOT_LEFT);
    Command(IDM_VIEW_RIGHT);
    ExpectMenu({{IDM_VIEW_LEFT, 0}, {IDM_VIEW_RIGHT, MF_CHECKED}, {IDM_VIEW_ANAGLYPH, 0}});
    EXPECT_EQ(CurrentSlot, SLOT_RIGHT);
    // Choosing the item whose state is exactly MF_CHECKED clears its mark; the current slot stays
    // on the right picture although no item is marked.
    Command(IDM_VIEW_RIGHT);
    ExpectMenu({{IDM_VIEW_LEFT, 0}, {IDM_VIEW_RIGHT, 0}, {IDM_VIEW_ANAGLYPH, 0}});
    EXPECT_EQ(CurrentSlot, SLOT_RIGHT);
  });
}

}  // namespace
