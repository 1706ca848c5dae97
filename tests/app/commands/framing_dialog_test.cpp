// The framing controls of the "Anaglyph Mode" dialog, and that Generate and the batch run use
// what they store.
#include "anaglyph/framing.h"
#include "anaglyph/modes.h"
#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/targa.h"
#include "commands_fixture.h"
#include "image/image_store.h"
#include "platform/platform.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

using headless::Call;
using headless::Click;
using headless::Escape;
using headless::LastDialogControl;
using headless::Scroll;

// Drives the mode dialog through scripted actions and then checks the framing record it leaves
// behind. Each call runs the program once, so a later call in the same test shows whether the
// dialog opens on what an earlier one stored.
class FramingDialogTest : public CommandsTest {
 protected:
  // The actions must be queued before the command is sent, because the dialog plays them while
  // Command is still running. They run in list order, so a Call sees the controls as the actions
  // before it left them.
  void Mode(std::vector<headless::DialogAction> actions) {
    RunProgram([&] {
      headless::ScriptDialog(std::move(actions));
      EXPECT_EQ(Command(IDM_MODE), 0);
    });
    // Clears the headless state between runs but not the framing record: the next dialog in a test
    // still opens on the stored shift.
    headless::Reset();
  }
};

TEST_F(FramingDialogTest, OpensOnTheRecordAndOkStoresEveryControl) {
  Mode({Call([](HWND) {
          const headless::ControlState bar = LastDialogControl(IDC_MODE_VSHIFT);
          EXPECT_EQ(bar.position, 0);
          EXPECT_EQ(bar.minimum, -50);
          EXPECT_EQ(bar.maximum, 50);
          EXPECT_EQ(LastDialogControl(IDC_MODE_VSHIFT_LABEL).text, "  0");
          EXPECT_TRUE(LastDialogControl(IDC_MODE_FIT_TOP_LEFT).checked);
          EXPECT_FALSE(LastDialogControl(IDC_MODE_FIT_CENTER).checked);
          EXPECT_FALSE(LastDialogControl(IDC_MODE_CROP).checked);
          EXPECT_FALSE(LastDialogControl(IDC_MODE_ALIGN).checked);
          EXPECT_TRUE(LastDialogControl(IDOK).focused);
        }),
        Scroll(IDC_MODE_VSHIFT, SB_PAGELEFT), Scroll(IDC_MODE_VSHIFT, SB_LINERIGHT),
        Click(IDC_MODE_FIT_CENTER), Click(IDC_MODE_CROP), Click(IDOK)});
  // From 0, a page left goes to -10 and a line right back to -9.
  EXPECT_EQ(FramingSettings.VerticalShift, -9);
  EXPECT_EQ(FramingSettings.Fit, FIT_CENTER);
  EXPECT_EQ(FramingSettings.Crop, 1);
  EXPECT_EQ(FramingSettings.Align, 0);

  // Shown again as stored; Cancel keeps the record whatever the controls say.
  Mode({Call([](HWND) {
          EXPECT_EQ(LastDialogControl(IDC_MODE_VSHIFT).position, -9);
          EXPECT_EQ(LastDialogControl(IDC_MODE_VSHIFT_LABEL).text, " -9");
          EXPECT_TRUE(LastDialogControl(IDC_MODE_FIT_CENTER).checked);
          EXPECT_TRUE(LastDialogControl(IDC_MODE_CROP).checked);
        }),
        Click(IDC_MODE_FIT_TOP_LEFT), Click(IDC_MODE_CROP), Click(IDC_MODE_ALIGN),
        Scroll(IDC_MODE_VSHIFT, SB_LEFT), Escape()});
  // The scripted SB_LEFT took the bar to -50, yet the record still holds -9, since only Ok writes
  // the controls back.
  EXPECT_EQ(FramingSettings.VerticalShift, -9);
  EXPECT_EQ(FramingSettings.Fit, FIT_CENTER);
  EXPECT_EQ(FramingSettings.Crop, 1);
  EXPECT_EQ(FramingSettings.Align, 0);

  // Align greys the bar: the found shift takes its place.
  Mode({Click(IDC_MODE_ALIGN), Scroll(IDC_MODE_VSHIFT, SB_PAGERIGHT), Click(IDOK)});
  EXPECT_EQ(FramingSettings.Align, 1);
  // A page right from -9 would have stored 1. The unchanged value shows that the greyed bar
  // ignores the scroll and that Ok keeps the old shift beside Align.
  EXPECT_EQ(FramingSettings.VerticalShift, -9);
}

TEST_F(FramingDialogTest, ShiftBarStepsAndClampsLikeTheOffsetBar) {
  // Each row gives the stored shift, the scroll code, the thumb position sent with it, and the
  // expected position and label. A page is 10 and the range is -50 to 50, so 45 plus a page would
  // be 55 and stops at 50. SB_THUMBTRACK leaves the 7 alone although the thumb is at 30; only
  // SB_THUMBPOSITION takes the thumb's value, and 99 is clamped to 50. Labels are padded to three
  // characters.
  const struct {
    int start, code, thumb, end;
    const char* label;
  } cases[] = {{45, SB_PAGERIGHT, 0, 50, " 50"},     {-45, SB_PAGELEFT, 0, -50, "-50"},
               {7, SB_LEFT, 0, -50, "-50"},          {7, SB_RIGHT, 0, 50, " 50"},
               {7, SB_THUMBTRACK, 30, 7, "  7"},     {7, SB_THUMBPOSITION, -23, -23, "-23"},
               {50, SB_LINERIGHT, 0, 50, " 50"},     {-50, SB_LINELEFT, 0, -50, "-50"},
               {0, SB_THUMBPOSITION, 99, 50, " 50"}, {0, SB_ENDSCROLL, 0, 0, "  0"}};
  for (const auto& c : cases) {
    // Set before the dialog opens, as the bar takes its start from the record.
    FramingSettings.VerticalShift = c.start;
    Mode({Scroll(IDC_MODE_VSHIFT, c.code, c.thumb), Call([&](HWND) {
            EXPECT_EQ(LastDialogControl(IDC_MODE_VSHIFT).position, c.end)
                << c.start << " " << c.code;
            EXPECT_EQ(LastDialogControl(IDC_MODE_VSHIFT_LABEL).text, c.label);
          }),
          Click(IDOK)});
    EXPECT_EQ(FramingSettings.VerticalShift, c.end);
  }
}

TEST_F(FramingDialogTest, GenerateAndTheBatchRunFrameThePictures) {
  // Colour red/cyan: green and blue come from the right picture as they are (WriteTga24: blue
  // x + seed, green y, red seed), so its rows can be followed.
  const std::string left = folder.Path("l.tga"), right = folder.Path("r.tga");
  // The seeds tell the eyes apart: a red of 3 can only be the left picture's, and a blue from 200
  // to 211 only the right one's.
  testsupport::WriteTga24(left, 12, 9, 3);
  testsupport::WriteTga24(right, 12, 9, 200);
  RunProgram([&] {
    headless::ScriptDialog({Click(IDC_MODE_RED_CYAN), Click(IDC_MODE_COLOR),
                            Scroll(IDC_MODE_VSHIFT, SB_THUMBPOSITION, 3), Click(IDC_MODE_CROP),
                            Click(IDOK)});
    Command(IDM_MODE);
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, right);
    Command(IDM_GENERATE);
    // A failed ASSERT inside the lambda ends only the lambda, so the checks after RunProgram still
    // run.
    ASSERT_EQ(MenuState(IDM_SAVE), MF_ENABLED);
    const ImageSlot& a = ImageSlots[SLOT_ANAGLYPH];
    ASSERT_EQ(a.Descriptor.Width, 12);
    ASSERT_EQ(a.Descriptor.Height, 6);  // rows 3..8 have both eyes
    std::vector<std::uint8_t> row(a.Stride);
    // GetRow takes no slot argument and reads from CurrentSlot, so this must come before the loop.
    CurrentSlot = SLOT_ANAGLYPH;
    for (std::uint16_t y = 0; y < 6; ++y) {
      GetRow(row.data(), y);
      for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(row[3 * x], static_cast<std::uint8_t>(x + 200)) << x << "," << y;
        EXPECT_EQ(row[3 * x + 1], y) << x << "," << y;  // right row y, shown at row y + 3
        EXPECT_EQ(row[3 * x + 2], 3) << x << "," << y;
      }
    }
    // The eyes keep their own pictures.
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Height, 9);

    // The batch run uses the record stored by the dialog above, with no framing of its own in the
    // script.
    const std::string l = folder.Sub("L"), r = folder.Sub("R"), o = folder.Sub("A");
    testsupport::WriteTga24(l + "L1.tga", 10, 8, 1);
    testsupport::WriteTga24(r + "R1.tga", 10, 8, 2);
    headless::ScriptDialog({headless::Type(IDC_BATCH_LEFT, l + "*.tga"),
                            headless::Type(IDC_BATCH_RIGHT, r + "*.tga"),
                            headless::Type(IDC_BATCH_ANAGLYPH, o + "G*.tga"), headless::Enter()});
    Command(IDM_BATCH);
  });
  ImageDescriptor written{};
  ASSERT_EQ(ReadTgaInfo(written, (folder.Sub("A") + "G0000.tga").c_str()), IMG_OK);
  EXPECT_EQ(written.Width, 10);
  // Two pictures 8 rows high, shifted by 3 and cropped, share 8 - 3 = 5 rows; without the crop
  // setting the height would not drop to this.
  EXPECT_EQ(written.Height, 5);
}

}  // namespace
