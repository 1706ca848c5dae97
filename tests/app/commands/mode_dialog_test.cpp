// The "Anaglyph Mode" dialog: what it shows and greys, what Ok and Cancel leave in the records,
// and that Generate follows the mode.
#include <cstring>
#include <string>

#include "anaglyph/modes.h"
#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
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

bool Checked(int id) {
  return LastDialogControl(id).checked;
}

class ModeDialogTest : public CommandsTest {
 protected:
  void Mode(std::vector<headless::DialogAction> actions) {
    RunProgram([&] {
      headless::ScriptDialog(std::move(actions));
      Mark();
      EXPECT_EQ(Command(IDM_MODE), 0);
      EXPECT_THAT(Since("dialog"), testing::ElementsAre("dialog ModeDlgBox"));
    });
  }
};

TEST_F(ModeDialogTest, OpensOnGreyWithTheGlassesOfTheMasksAndGreysWhatTheyLack) {
  // Red/blue glasses have only Grey: a click on a greyed mode does nothing.
  Mode({Call([](HWND) {
          EXPECT_TRUE(Checked(IDC_MODE_GRAY));
          EXPECT_TRUE(Checked(IDC_MODE_RED_BLUE));
          EXPECT_TRUE(LastDialogControl(IDOK).focused);
        }),
        Click(IDC_MODE_DUBOIS), Click(IDC_MODE_HALF_COLOR), Click(IDC_MODE_COLOR), Call([](HWND) {
          EXPECT_TRUE(Checked(IDC_MODE_GRAY));
          EXPECT_FALSE(Checked(IDC_MODE_DUBOIS));
        }),
        Click(IDOK)});
  EXPECT_EQ(ModeSettings.Mode, MODE_GRAY);

  // Masks of green/magenta glasses show those glasses.
  ConversionSettings.LeftMask = CHANNEL_GREEN;
  ConversionSettings.RightMask = CHANNEL_RED | CHANNEL_BLUE;
  headless::Reset();
  Mode({Call([](HWND) { EXPECT_TRUE(Checked(IDC_MODE_GREEN_MAGENTA)); }), Escape()});
}

TEST_F(ModeDialogTest, OkStoresModeAndGlasses) {
  Mode({Click(IDC_MODE_AMBER_BLUE), Click(IDC_MODE_DUBOIS), Click(IDOK)});
  EXPECT_EQ(ModeSettings.Mode, MODE_DUBOIS);
  EXPECT_EQ(ModeSettings.Glasses, GLASSES_AMBER_BLUE);
  // The grey rule's masks stay for the next time Grey is chosen.
  EXPECT_EQ(ConversionSettings.LeftMask, CHANNEL_RED);
  EXPECT_EQ(ConversionSettings.RightMask, CHANNEL_BLUE);

  // Glasses without the chosen mode turn it back to Grey; Grey takes their masks.
  headless::Reset();
  Mode({Call([](HWND) {
          EXPECT_TRUE(Checked(IDC_MODE_DUBOIS));
          EXPECT_TRUE(Checked(IDC_MODE_AMBER_BLUE));
        }),
        Click(IDC_MODE_RED_GREEN), Call([](HWND) {
          EXPECT_TRUE(Checked(IDC_MODE_GRAY));
          EXPECT_FALSE(Checked(IDC_MODE_DUBOIS));
        }),
        Click(IDOK)});
  EXPECT_EQ(ModeSettings.Mode, MODE_GRAY);
  EXPECT_EQ(ConversionSettings.LeftMask, CHANNEL_RED);
  EXPECT_EQ(ConversionSettings.RightMask, CHANNEL_GREEN);
}

TEST_F(ModeDialogTest, MasksOfNoGlassesStayUnlessGlassesAreChosen) {
  ConversionSettings.LeftMask = CHANNEL_GREEN | CHANNEL_BLUE;
  ConversionSettings.RightMask = 0;
  Mode({Click(IDC_MODE_COLOR), Click(IDC_MODE_GRAY), Click(IDOK)});
  EXPECT_EQ(ConversionSettings.LeftMask, CHANNEL_GREEN | CHANNEL_BLUE);
  EXPECT_EQ(ConversionSettings.RightMask, 0);

  headless::Reset();
  Mode({Click(IDC_MODE_RED_CYAN), Click(IDC_MODE_COLOR), Escape()});
  EXPECT_EQ(ModeSettings.Mode, MODE_GRAY);
  EXPECT_EQ(ConversionSettings.LeftMask, CHANNEL_GREEN | CHANNEL_BLUE);

  headless::Reset();
  Mode({Click(IDC_MODE_RED_CYAN), Click(IDOK)});
  EXPECT_EQ(ConversionSettings.LeftMask, CHANNEL_RED);
  EXPECT_EQ(ConversionSettings.RightMask, CHANNEL_GREEN | CHANNEL_BLUE);
}

TEST_F(ModeDialogTest, GenerateFollowsTheMode) {
  // Colour red/cyan: red from the left picture, green and blue from the right one.
  const std::string left = folder.Path("l.tga"), right = folder.Path("r.tga");
  testsupport::WriteTga24(left, 12, 9, 3);
  testsupport::WriteTga24(right, 12, 9, 200);
  RunProgram([&] {
    headless::ScriptDialog({Click(IDC_MODE_RED_CYAN), Click(IDC_MODE_COLOR), Click(IDOK)});
    Command(IDM_MODE);
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, right);
    Command(IDM_GENERATE);
    ASSERT_EQ(MenuState(IDM_SAVE), MF_ENABLED);
    std::vector<std::uint8_t> row(ImageSlots[SLOT_ANAGLYPH].Stride);
    CurrentSlot = SLOT_ANAGLYPH;
    for (std::uint16_t y = 0; y < 9; ++y) {
      GetRow(row.data(), y);
      for (int x = 0; x < 12; ++x) {
        // WriteTga24: blue x + seed, green y, red seed.
        EXPECT_EQ(row[3 * x], static_cast<std::uint8_t>(x + 200)) << x << "," << y;
        EXPECT_EQ(row[3 * x + 1], y) << x << "," << y;
        EXPECT_EQ(row[3 * x + 2], 3) << x << "," << y;
      }
    }
  });
}

}  // namespace

namespace {

using headless::Type;

// Every code of ffmpeg's stereo3d filter that orvanel-cli's --mode takes, typed in the code
// field, is the mode orvanel-cli makes of it; the field shows it again, a button replaces it.
TEST_F(ModeDialogTest, EveryModeCodeOfTheCommandLineCanBeTyped) {
  for (const ModeCode& code : ModeCodes) {
    SCOPED_TRACE(code.Code);
    ResetModeSettings();
    std::string upper = code.Code;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    Mode({Type(IDC_MODE_CODE, " " + upper), Click(IDOK)});
    EXPECT_EQ(ModeSettings.Mode, MODE_MATRIX);
    EXPECT_EQ(ModeSettings.Glasses, code.Glasses);
    EXPECT_EQ(std::memcmp(&ModeSettings.Matrix, &code.Matrix, sizeof code.Matrix), 0);
    Mode({Call([&](HWND) {
            EXPECT_EQ(LastDialogControl(IDC_MODE_CODE).text, code.Code);
            EXPECT_FALSE(Checked(IDC_MODE_GRAY));
          }),
          Escape()});
  }
  // A button chosen empties the field and is the mode.
  Mode({Click(IDC_MODE_DUBOIS),
        Call([](HWND) { EXPECT_EQ(LastDialogControl(IDC_MODE_CODE).text, ""); }), Click(IDOK)});
  EXPECT_EQ(ModeSettings.Mode, MODE_DUBOIS);
  // What is no code keeps the dialog open and says which codes there are.
  Mode({Type(IDC_MODE_CODE, "arxx"), Click(IDOK), Escape()});
  EXPECT_EQ(ModeSettings.Mode, MODE_DUBOIS);
  const std::vector<std::string> boxes = headless::TranscriptOf("messagebox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("arxx is no mode code; the codes are arbg argg"), std::string::npos)
      << boxes[0];
}

}  // namespace
