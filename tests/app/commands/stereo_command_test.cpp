// File > Open Stereo File...: the layout dialog, both slots filled as two opens fill them, and a
// picture that cannot be split.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/commands/commands.h"
#include "commands_fixture.h"
#include "image/image_store.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

using testsupport::WriteTga24;

// Blue of the slot's top-left pixel: x + seed in WriteTga24's pattern.
int FirstBlue(std::uint8_t slot) {
  // GetRow reads from the current slot, so the slot is selected first, and it stays selected after
  // the call.
  CurrentSlot = slot;
  // The buffer takes a full stored row, whose stride may be more than width times three. Blue is
  // the first byte of a 24-bit pixel.
  std::vector<std::uint8_t> row(ImageSlots[slot].Stride);
  GetRow(row.data(), 0);
  return row[0];
}

// Looks for the complete line at any place; the order of the lines is not checked.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(CommandsTest, StereoPictureFillsBothSlotsInTheChosenLayout) {
  const std::string both = folder.Path("both.tga");
  WriteTga24(both, 40, 10, 0);
  RunProgram([&] {
    struct Case {
      int Button;  // 0: the preselected one
      int LeftBlue, RightBlue, Width, Height;
    };
    // The picture is 40 by 10 with seed 0, so blue equals x. Side by side, the views start at x 0
    // and 20, and the two layouts swap these values. One above the other, both views start at x 0
    // and blue cannot tell them apart; there the size of 40 by 5 shows the split.
    for (const Case& c : {Case{0, 0, 20, 20, 10}, Case{IDC_STEREO_SBSR, 20, 0, 20, 10},
                          Case{IDC_STEREO_ABL, 0, 0, 40, 5}}) {
      SCOPED_TRACE(c.Button);
      Mark();
      headless::AnswerFileDialog(both);
      bool preselected = false;
      // Has to be the first action, before a click changes the choice.
      std::vector<headless::DialogAction> actions{headless::Call([&](HWND dialog) {
        preselected = IsDlgButtonChecked(dialog, IDC_STEREO_SBSL) == BST_CHECKED;
      })};
      if (c.Button != 0) actions.push_back(headless::Click(c.Button));
      actions.push_back(headless::Enter());
      headless::ScriptDialog(actions);
      Command(IDM_OPEN_STEREO);
      // Holds in each round, also in the one after SBSR was chosen: the last choice is not
      // remembered.
      EXPECT_TRUE(preselected);
      const std::vector<std::string> lines = Since();
      EXPECT_EQ(lines.front(), "open Open Stereo File -> " + both);
      EXPECT_TRUE(Has(lines, "dialog StereoLayoutDlgBox"));
      EXPECT_TRUE(Has(lines, Box("Open Image", "Image read successfully", "information")));
      EXPECT_EQ(lines.back(), "caption Orvanel");
      for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
        EXPECT_TRUE(ImageSlots[slot].Loaded);
        // Both slots carry the path of the one file they came from.
        EXPECT_STREQ(ImageSlots[slot].Path, both.c_str());
        EXPECT_EQ(ImageSlots[slot].Descriptor.Width, c.Width);
        EXPECT_EQ(ImageSlots[slot].Descriptor.Height, c.Height);
      }
      EXPECT_EQ(FirstBlue(SLOT_LEFT), c.LeftBlue);
      EXPECT_EQ(FirstBlue(SLOT_RIGHT), c.RightBlue);
      for (UINT item : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_GENERATE}) {
        EXPECT_EQ(MenuState(item), MF_ENABLED) << item;
      }
      // The opened pair has no anaglyph yet, so Save stays grey, while Generate is ready.
      EXPECT_EQ(MenuState(IDM_SAVE), MF_GRAYED);
    }
  });
}

TEST_F(CommandsTest, MpoOpensBothPicturesWithoutTheLayoutDialog) {
  // The test has the file made by Pillow and is skipped, not failed, where that is missing.
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  }
  const std::string mpo = folder.Path("pair.mpo");
  // The script is put in double quotes for the shell, so its own strings use single quotes. The
  // two pictures differ in size, 24 by 16 and 20 by 12, so the widths below tell which one went to
  // which slot.
  const std::string script =
      "from PIL import Image; Image.new('RGB', (24, 16), (250, 0, 0)).save('" + mpo +
      "', 'MPO', save_all=True, append_images=[Image.new('RGB', (20, 12), (0, 0, 250))])";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
  RunProgram([&] {
    Mark();
    headless::AnswerFileDialog(mpo);
    Command(IDM_OPEN_STEREO);
    const std::vector<std::string> lines = Since();
    EXPECT_FALSE(Has(lines, "dialog StereoLayoutDlgBox"));
    EXPECT_TRUE(Has(lines, Box("Open Image", "Image read successfully", "information")));
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.Width, 24);
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Width, 20);
    EXPECT_EQ(MenuState(IDM_GENERATE), MF_ENABLED);
  });
}

TEST(StereoLayoutChoice, AJpsStartsWithTheRightEyesViewOnTheLeft) {
  // Upper case counts as well, and a plain .jpg is not treated like a .jps.
  EXPECT_EQ(PreselectedStereoLayout("/p/both.JPS"), StereoLayout::SideBySideRight);
  EXPECT_EQ(PreselectedStereoLayout("/p/both.tga"), StereoLayout::SideBySideLeft);
  EXPECT_EQ(PreselectedStereoLayout("/p/both.jpg"), StereoLayout::SideBySideLeft);
}

TEST_F(CommandsTest, StereoOpenCancelledOrFailedLeavesNoHalfPair) {
  const std::string narrow = folder.Path("narrow.tga"), pair = folder.Path("pair.tga");
  // One column, halved, leaves no column for a view.
  WriteTga24(narrow, 1, 10, 0);
  WriteTga24(pair, 20, 10, 0);
  RunProgram([&] {
    headless::AnswerFileDialog(pair);
    Command(IDM_OPEN_STEREO);
    // The pair has to be in place first, or the checks that it stays would mean nothing.
    ASSERT_EQ(MenuState(IDM_GENERATE), MF_ENABLED);
    // Cancel in the layout dialog: the pair stays.
    headless::AnswerFileDialog(narrow);
    headless::ScriptDialog({headless::Escape()});
    Command(IDM_OPEN_STEREO);
    EXPECT_EQ(MenuState(IDM_GENERATE), MF_ENABLED);
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, pair.c_str());
    // One column holds no two views: the pair stays, as after any failed open.
    Mark();
    headless::AnswerFileDialog(narrow);
    Command(IDM_OPEN_STEREO);
    const std::vector<std::string> lines = Since();
    // Only the start of the line is compared, so what the box records after the message is left
    // open. The lines are printed on failure.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("messagebox Error|Error - The picture is too small to hold two views!",
                        0) == 0;
    })) << testing::PrintToString(lines);
    for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
      EXPECT_TRUE(ImageSlots[slot].Loaded);
      EXPECT_STREQ(ImageSlots[slot].Path, pair.c_str());
    }
    for (UINT item : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_GENERATE}) {
      EXPECT_EQ(MenuState(item), MF_ENABLED) << item;
    }
  });
}

}  // namespace
