// The "Conversion Settings" dialog: what it shows, its scroll bars, and what Ok, Defaults and
// Cancel leave in the record.
#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "app/frame.h"
#include "commands_fixture.h"
#include "image/image_store.h"
#include "platform/platform.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

using headless::Call;
using headless::Click;
using headless::DialogAction;
using headless::Enter;
using headless::Escape;
using headless::LastDialogControl;
using headless::Scroll;

// What one scroll bar and its label should show. The text is compared exactly, with its padding:
// numbers are right-aligned to three places, so 5 is "  5%" and -5 is " -5".
struct Shown {
  int bar;
  int label;
  int position;
  const char* text;
};

// Checks a bar and its label together, because the label is separate text that the dialog has to
// keep in step with the bar. The ids in the messages tell which row failed.
void ExpectShown(const std::vector<Shown>& rows) {
  for (const Shown& row : rows) {
    EXPECT_EQ(LastDialogControl(row.bar).position, row.position) << "bar " << row.bar;
    EXPECT_EQ(LastDialogControl(row.label).text, row.text) << "label " << row.label;
  }
}

bool Checked(int id) {
  return LastDialogControl(id).checked;
}

// Drives the settings dialog by script and then looks at the record. Values that a test puts into
// ConversionSettings before calling Settings are still there when the dialog opens, and several
// tests rely on that. Each script ends with an action that closes the dialog, such as Escape, Ok
// or Cancel.
class SettingsTest : public CommandsTest {
 protected:
  // Runs the settings command with the actions; the record as it is afterwards.
  void Settings(std::vector<DialogAction> actions) {
    RunProgram([&] {
      // Queued before the command, which runs the dialog to its end before it returns. Checks on
      // the open dialog therefore have to be Call actions inside the script.
      headless::ScriptDialog(std::move(actions));
      // Marked inside the program, so Since in a test sees the settings command and not the start
      // of the program.
      Mark();
      EXPECT_EQ(Command(IDM_SETTINGS), 0);
    });
  }
};

// The expected values are the defaults: both intensities 100, offset 0, and weights 30, 59 and 11,
// which add up to 100.
TEST_F(SettingsTest, OpensWithTheRecord) {
  Settings({Call([](HWND) {
              ExpectShown(
                  {{IDC_SETTINGS_LEFT_INTENSITY, IDC_SETTINGS_LEFT_INTENSITY_LABEL, 100, "100%"},
                   {IDC_SETTINGS_RIGHT_INTENSITY, IDC_SETTINGS_RIGHT_INTENSITY_LABEL, 100, "100%"},
                   {IDC_SETTINGS_RED, IDC_SETTINGS_RED_LABEL, 30, " 30%"},
                   {IDC_SETTINGS_GREEN, IDC_SETTINGS_GREEN_LABEL, 59, " 59%"},
                   {IDC_SETTINGS_BLUE, IDC_SETTINGS_BLUE_LABEL, 11, " 11%"},
                   {IDC_SETTINGS_OFFSET, IDC_SETTINGS_OFFSET_LABEL, 0, "  0"}});
              EXPECT_FALSE(Checked(IDC_SETTINGS_256_COLORS));
              EXPECT_TRUE(Checked(IDC_SETTINGS_16M_COLORS));
              EXPECT_TRUE(Checked(IDC_SETTINGS_LEFT_RED));
              EXPECT_FALSE(Checked(IDC_SETTINGS_LEFT_GREEN));
              EXPECT_FALSE(Checked(IDC_SETTINGS_LEFT_BLUE));
              EXPECT_FALSE(Checked(IDC_SETTINGS_RIGHT_RED));
              EXPECT_FALSE(Checked(IDC_SETTINGS_RIGHT_GREEN));
              EXPECT_TRUE(Checked(IDC_SETTINGS_RIGHT_BLUE));
              EXPECT_TRUE(LastDialogControl(IDOK).focused);
              // The offset bar's id is also the "Defaults" button's, which comes after it.
              EXPECT_EQ(LastDialogControl(IDC_SETTINGS_OFFSET).minimum, -50);
              EXPECT_EQ(LastDialogControl(IDC_SETTINGS_OFFSET).maximum, 50);
              // The intensities go up to 200 and can brighten a picture, while the colour weights
              // stop at 100.
              EXPECT_EQ(LastDialogControl(IDC_SETTINGS_LEFT_INTENSITY).maximum, 200);
              EXPECT_EQ(LastDialogControl(IDC_SETTINGS_BLUE).maximum, 100);
            }),
            Escape()});
  EXPECT_THAT(Since("dialog"), testing::ElementsAre("dialog SettingsDlgBox"));
  // Escape leaves the menu alone: not one item is enabled, greyed or checked.
  EXPECT_THAT(Since("menu"), testing::ElementsAre());
}

TEST_F(SettingsTest, OpensWithOtherValues) {
  // The values go in by position, in the order of the record's fields. The left mask comes first,
  // red 5 and green 100 are third and fourth, the left intensity 200 is sixth and the offset -5 is
  // last. A field added in the middle would shift the ones after it.
  ConversionSettings = {CHANNEL_GREEN | CHANNEL_BLUE, 0, 5, 100, 0, 200, 0, 0, -5};
  Settings({Call([](HWND) {
              ExpectShown(
                  {{IDC_SETTINGS_LEFT_INTENSITY, IDC_SETTINGS_LEFT_INTENSITY_LABEL, 200, "200%"},
                   {IDC_SETTINGS_RIGHT_INTENSITY, IDC_SETTINGS_RIGHT_INTENSITY_LABEL, 0, "  0%"},
                   {IDC_SETTINGS_RED, IDC_SETTINGS_RED_LABEL, 5, "  5%"},
                   {IDC_SETTINGS_GREEN, IDC_SETTINGS_GREEN_LABEL, 100, "100%"},
                   {IDC_SETTINGS_BLUE, IDC_SETTINGS_BLUE_LABEL, 0, "  0%"},
                   {IDC_SETTINGS_OFFSET, IDC_SETTINGS_OFFSET_LABEL, -5, " -5"}});
              EXPECT_TRUE(Checked(IDC_SETTINGS_256_COLORS));
              EXPECT_FALSE(Checked(IDC_SETTINGS_16M_COLORS));
              EXPECT_FALSE(Checked(IDC_SETTINGS_LEFT_RED));
              EXPECT_TRUE(Checked(IDC_SETTINGS_LEFT_GREEN));
              EXPECT_TRUE(Checked(IDC_SETTINGS_LEFT_BLUE));
              // A mask of 0 is a valid state and shows as three empty boxes.
              for (int id :
                   {IDC_SETTINGS_RIGHT_RED, IDC_SETTINGS_RIGHT_GREEN, IDC_SETTINGS_RIGHT_BLUE}) {
                EXPECT_FALSE(Checked(id));
              }
            }),
            Escape()});
}

TEST_F(SettingsTest, ScrollCodesAndClamps) {
  // One scroll message: the bar's value before it, the code and thumb position sent, and the value
  // and label expected after it. The thumb counts for SB_THUMBPOSITION alone and is 0 in the other
  // rows.
  struct Case {
    int bar;
    int start;
    int code;
    int thumb;
    int position;
    const char* label;
  };
  // A line step is 1 and a page step 10, and the result is held within the bar's range. A page
  // right from 195 would be 205 and stops at 200; a page left from -45 would be -55 and stops at
  // -50. Thumb positions are clamped too: 250 becomes 100 on the red bar and -80 becomes -50 on
  // the offset bar.
  const Case cases[] = {
      {IDC_SETTINGS_LEFT_INTENSITY, 100, SB_LINELEFT, 0, 99, " 99%"},
      {IDC_SETTINGS_LEFT_INTENSITY, 100, SB_LINERIGHT, 0, 101, "101%"},
      {IDC_SETTINGS_LEFT_INTENSITY, 100, SB_PAGELEFT, 0, 90, " 90%"},
      {IDC_SETTINGS_LEFT_INTENSITY, 195, SB_PAGERIGHT, 0, 200, "200%"},
      {IDC_SETTINGS_LEFT_INTENSITY, 0, SB_LINELEFT, 0, 0, "  0%"},
      {IDC_SETTINGS_LEFT_INTENSITY, 100, SB_THUMBPOSITION, 150, 150, "150%"},
      {IDC_SETTINGS_LEFT_INTENSITY, 100, SB_LEFT, 0, 0, "  0%"},
      {IDC_SETTINGS_RED, 95, SB_PAGERIGHT, 0, 100, "100%"},
      {IDC_SETTINGS_RED, 30, SB_THUMBPOSITION, 250, 100, "100%"},
      {IDC_SETTINGS_OFFSET, -45, SB_PAGELEFT, 0, -50, "-50"},
      {IDC_SETTINGS_OFFSET, 0, SB_LEFT, 0, -50, "-50"},
      {IDC_SETTINGS_OFFSET, 0, SB_THUMBPOSITION, -7, -7, " -7"},
      {IDC_SETTINGS_OFFSET, 50, SB_LINERIGHT, 0, 50, " 50"},
      {IDC_SETTINGS_OFFSET, 0, SB_THUMBPOSITION, -80, -50, "-50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.bar << " code " << c.code);
    // Every case starts from the defaults, so the value left by the case before cannot leak into
    // this one.
    ResetConversionSettings();
    // The start value goes into the record, from which the dialog sets its bars on opening. The
    // intensities and weights are unsigned bytes, which hold the full 0 to 200; the offset needs a
    // signed type for its negative half.
    if (c.bar == IDC_SETTINGS_LEFT_INTENSITY)
      ConversionSettings.LeftIntensity = static_cast<std::uint8_t>(c.start);
    if (c.bar == IDC_SETTINGS_RED) ConversionSettings.RedScale = static_cast<std::uint8_t>(c.start);
    if (c.bar == IDC_SETTINGS_OFFSET)
      ConversionSettings.ImageOffset = static_cast<std::int16_t>(c.start);
    // The table uses three bars, so whatever is neither the left intensity nor red is the offset.
    // A case for another bar needs a branch here and a start value above.
    const int label = c.bar == IDC_SETTINGS_LEFT_INTENSITY ? IDC_SETTINGS_LEFT_INTENSITY_LABEL
                      : c.bar == IDC_SETTINGS_RED          ? IDC_SETTINGS_RED_LABEL
                                                           : IDC_SETTINGS_OFFSET_LABEL;
    Settings({Scroll(c.bar, c.code, c.thumb), Call([&](HWND) {
                ExpectShown({{c.bar, label, c.position, c.label}});
              }),
              Escape()});
    // Each case runs the program again, so the headless platform is cleared between them.
    headless::Reset();
  }
}

TEST_F(SettingsTest, TrackAndEndScrollChangeNothingAndEndGoesToTheMaximum) {
  // 10 differs from the default, from both ends of the bar and from the thumb's 30, so any
  // reaction to the two ignored codes would show.
  ConversionSettings.ImageOffset = 10;
  Settings({Scroll(IDC_SETTINGS_OFFSET, SB_THUMBTRACK, 30),
            Scroll(IDC_SETTINGS_OFFSET, SB_ENDSCROLL), Call([](HWND) {
              ExpectShown({{IDC_SETTINGS_OFFSET, IDC_SETTINGS_OFFSET_LABEL, 10, " 10"}});
            }),
            // End takes the bar to its end as Home takes it to its start.
            Scroll(IDC_SETTINGS_OFFSET, SB_RIGHT), Call([](HWND) {
              ExpectShown({{IDC_SETTINGS_OFFSET, IDC_SETTINGS_OFFSET_LABEL, 50, " 50"}});
            }),
            Scroll(IDC_SETTINGS_RED, SB_RIGHT), Call([](HWND) {
              ExpectShown({{IDC_SETTINGS_RED, IDC_SETTINGS_RED_LABEL, 100, "100%"}});
            }),
            Escape()});
}

TEST_F(SettingsTest, OkStoresTheControls) {
  // A click toggles a check box, so the result depends on the defaults. The left eye starts with
  // red: red goes off and green on, which leaves green. The right eye starts with blue and ends
  // with red. The left intensity goes one page down, from 100 to 90.
  Settings({Click(IDC_SETTINGS_256_COLORS), Click(IDC_SETTINGS_LEFT_RED),
            Click(IDC_SETTINGS_LEFT_GREEN), Click(IDC_SETTINGS_RIGHT_RED),
            Click(IDC_SETTINGS_RIGHT_BLUE), Scroll(IDC_SETTINGS_LEFT_INTENSITY, SB_PAGELEFT),
            Scroll(IDC_SETTINGS_RIGHT_INTENSITY, SB_THUMBPOSITION, 170),
            Scroll(IDC_SETTINGS_RED, SB_LEFT), Scroll(IDC_SETTINGS_GREEN, SB_LEFT),
            Scroll(IDC_SETTINGS_BLUE, SB_LEFT), Scroll(IDC_SETTINGS_OFFSET, SB_THUMBPOSITION, 25),
            Click(IDOK)});
  const ConversionSettingsRecord& s = ConversionSettings;
  EXPECT_EQ(s.TrueColorOutput, 0);
  EXPECT_EQ(s.LeftMask, CHANNEL_GREEN);
  EXPECT_EQ(s.RightMask, CHANNEL_RED);
  EXPECT_EQ(s.LeftIntensity, 90);
  EXPECT_EQ(s.RightIntensity, 170);
  // All three weights at 0 are accepted as they are.
  EXPECT_EQ(s.RedScale, 0);
  EXPECT_EQ(s.GreenScale, 0);
  EXPECT_EQ(s.BlueScale, 0);
  EXPECT_EQ(s.ImageOffset, 25);
  // The dialog ends once, with result 0.
  EXPECT_THAT(Since("enddialog"), testing::ElementsAre("enddialog SettingsDlgBox 0"));
}

// Each eye starts with a single colour, so one click per eye empties its mask. Ok takes the empty
// masks without complaint.
TEST_F(SettingsTest, UncheckingAnEyeStoresAnEmptyMask) {
  Settings({Click(IDC_SETTINGS_LEFT_RED), Click(IDC_SETTINGS_RIGHT_BLUE), Click(IDOK)});
  EXPECT_EQ(ConversionSettings.LeftMask, 0);
  EXPECT_EQ(ConversionSettings.RightMask, 0);
}

// Both controls really move before Cancel, the offset to -50, so the unchanged 1 and 0 show that
// the record is written on Ok and not with each change.
TEST_F(SettingsTest, CancelKeepsTheRecord) {
  Settings({Click(IDC_SETTINGS_256_COLORS), Scroll(IDC_SETTINGS_OFFSET, SB_LEFT), Click(IDCANCEL)});
  EXPECT_EQ(ConversionSettings.TrueColorOutput, 1);
  EXPECT_EQ(ConversionSettings.ImageOffset, 0);
}

TEST_F(SettingsTest, DefaultsThenCancelKeepsTheDefaults) {
  // Each field differs from its default, so one that "Defaults" missed would be caught below.
  ConversionSettings = {7, 7, 1, 2, 3, 4, 5, 0, 33};
  // The scroll moves the left intensity from 4 to 5 first: "Defaults" must also replace a change
  // that was not stored yet.
  Settings({Scroll(IDC_SETTINGS_LEFT_INTENSITY, SB_LINERIGHT), Click(IDC_SETTINGS_DEFAULTS),
            Call([](HWND) {
              ExpectShown(
                  {{IDC_SETTINGS_LEFT_INTENSITY, IDC_SETTINGS_LEFT_INTENSITY_LABEL, 100, "100%"},
                   {IDC_SETTINGS_RED, IDC_SETTINGS_RED_LABEL, 30, " 30%"},
                   {IDC_SETTINGS_BLUE, IDC_SETTINGS_BLUE_LABEL, 11, " 11%"},
                   {IDC_SETTINGS_OFFSET, IDC_SETTINGS_OFFSET_LABEL, 0, "  0"}});
              EXPECT_TRUE(Checked(IDC_SETTINGS_16M_COLORS));
              EXPECT_TRUE(Checked(IDC_SETTINGS_LEFT_RED));
              EXPECT_FALSE(Checked(IDC_SETTINGS_LEFT_GREEN));
              EXPECT_TRUE(Checked(IDC_SETTINGS_RIGHT_BLUE));
              EXPECT_FALSE(Checked(IDC_SETTINGS_RIGHT_GREEN));
            }),
            Escape()});
  // Escape does not undo "Defaults": the button writes the record at once, unlike the other
  // controls, which wait for Ok.
  const ConversionSettingsRecord& s = ConversionSettings;
  EXPECT_EQ(s.LeftMask, 1);
  EXPECT_EQ(s.RightMask, 4);
  EXPECT_EQ(s.RedScale, 30);
  EXPECT_EQ(s.GreenScale, 59);
  EXPECT_EQ(s.BlueScale, 11);
  EXPECT_EQ(s.LeftIntensity, 100);
  EXPECT_EQ(s.RightIntensity, 100);
  EXPECT_EQ(s.TrueColorOutput, 1);
  EXPECT_EQ(s.ImageOffset, 0);
}

TEST_F(SettingsTest, NoProcedureInstanceNoDialog) {
  RunProgram([&] {
    // Makes the next procedure instance fail. The command must then return 0 as usual, without
    // opening the dialog.
    headless::FailProcInstances(1);
    Mark();
    EXPECT_EQ(Command(IDM_SETTINGS), 0);
    EXPECT_THAT(Since("dialog"), testing::ElementsAre());
  });
  // Compared after the program has ended, when each instance made must have been freed, on the
  // failing path too.
  EXPECT_EQ(headless::ProcInstancesMade(), headless::ProcInstancesFreed());
}

}  // namespace

namespace {

// View > Live Preview: the main window shows the anaglyph of the dialog's values while it is
// open; Cancel leaves the records and the window as they were, Ok generates the full anaglyph.
TEST_F(CommandsTest, LivePreviewShowsTheDialogsValuesAndOkGeneratesTheFullAnaglyph) {
  const std::string left = folder.Path("left.tga"), right = folder.Path("right.tga");
  testsupport::WriteTga24(left, 200, 100, 90);  // red 90: the left eye's grey is not 0
  testsupport::WriteTga24(right, 200, 100, 40);
  headless::SetClientSize(100, 80);
  RunProgram([&] {
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, right);
    // Off: the dialog's changes show nothing.
    const headless::Pixel before = headless::PixelAt(10, 10);
    headless::ScriptDialog({Scroll(IDC_SETTINGS_LEFT_INTENSITY, SB_LEFT),
                            Call([&](HWND) { EXPECT_EQ(headless::PixelAt(10, 10), before); }),
                            Escape()});
    Command(IDM_SETTINGS);
    Command(IDM_LIVE_PREVIEW);
    EXPECT_EQ(MenuState(IDM_LIVE_PREVIEW), MF_CHECKED);
    // -1 is no colour value, so both checks below also fail if a scripted step did not run.
    int redWith = -1, redWithout = -1;
    // The first scroll changes the right eye only. It brings up a preview in which the left eye
    // still counts in full; the second scroll then takes the left eye to 0%.
    headless::ScriptDialog({Scroll(IDC_SETTINGS_RIGHT_INTENSITY, SB_PAGELEFT),
                            Call([&](HWND) { redWith = headless::PixelAt(10, 10).red; }),
                            Scroll(IDC_SETTINGS_LEFT_INTENSITY, SB_LEFT), Call([&](HWND) {
                              redWithout = headless::PixelAt(10, 10).red;
                              // The records wait for Ok.
                              EXPECT_EQ(ConversionSettings.LeftIntensity, 100);
                            }),
                            Escape()});
    Command(IDM_SETTINGS);
    EXPECT_GT(redWith, 0);     // the left eye feeds red
    EXPECT_EQ(redWithout, 0);  // at 0% it feeds nothing
    EXPECT_EQ(ConversionSettings.LeftIntensity, 100);
    EXPECT_EQ(headless::PixelAt(10, 10), before);  // Cancel: the preview is gone
    // A preview is no generated anaglyph, so there is still nothing to save.
    EXPECT_EQ(MenuState(IDM_SAVE), MF_GRAYED);
    // Ok: the full anaglyph, shown.
    headless::ScriptDialog({Scroll(IDC_SETTINGS_LEFT_INTENSITY, SB_LEFT), Enter()});
    Command(IDM_SETTINGS);
    EXPECT_EQ(ConversionSettings.LeftIntensity, 0);
    EXPECT_EQ(MenuState(IDM_SAVE), MF_ENABLED);
    EXPECT_EQ(MenuState(IDM_VIEW_ANAGLYPH), MF_CHECKED);
    // The full width of the pictures, although the window is just 100 wide.
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.Width, 200);
    // The Mode dialog previews too: green/magenta colours, the right eye's red in red (the grey
    // rule had the left eye's, now at 0%).
    ASSERT_EQ(headless::PixelAt(10, 10).red, 0);
    int red = -1;
    headless::ScriptDialog({headless::Type(IDC_MODE_CODE, "agmc"), Click(IDC_MODE_CROP),
                            Call([&](HWND) { red = headless::PixelAt(10, 10).red; }), Escape()});
    Command(IDM_MODE);
    EXPECT_GT(red, 0);
  });
}

}  // namespace
