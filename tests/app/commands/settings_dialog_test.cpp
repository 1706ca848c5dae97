// The "Conversion Settings" dialog: what it shows, its scroll bars, and what Ok, Defaults and
// Cancel leave in the record.
#include "anaglyph/settings.h"
#include "app/commands/commands.h"
#include "app/frame.h"
#include "commands_fixture.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

namespace {

using headless::Call;
using headless::Click;
using headless::DialogAction;
using headless::Escape;
using headless::LastDialogControl;
using headless::Scroll;

struct Shown {
  int bar;
  int label;
  int position;
  const char* text;
};

void ExpectShown(const std::vector<Shown>& rows) {
  for (const Shown& row : rows) {
    EXPECT_EQ(LastDialogControl(row.bar).position, row.position) << "bar " << row.bar;
    EXPECT_EQ(LastDialogControl(row.label).text, row.text) << "label " << row.label;
  }
}

bool Checked(int id) {
  return LastDialogControl(id).checked;
}

class SettingsTest : public CommandsTest {
 protected:
  // Runs the settings command with the actions; the record as it is afterwards.
  void Settings(std::vector<DialogAction> actions) {
    RunProgram([&] {
      headless::ScriptDialog(std::move(actions));
      Mark();
      EXPECT_EQ(Command(IDM_SETTINGS), 0);
    });
  }
};

TEST_F(SettingsTest, OpensWithTheRecord) {
  Settings({Call([](HWND) {
              ExpectShown({{111, 109, 100, "100%"},
                           {112, 110, 100, "100%"},
                           {116, 113, 30, " 30%"},
                           {117, 114, 59, " 59%"},
                           {118, 115, 11, " 11%"},
                           {120, 119, 0, "  0"}});
              EXPECT_FALSE(Checked(101));
              EXPECT_TRUE(Checked(102));
              EXPECT_TRUE(Checked(103));
              EXPECT_FALSE(Checked(104));
              EXPECT_FALSE(Checked(105));
              EXPECT_FALSE(Checked(106));
              EXPECT_FALSE(Checked(107));
              EXPECT_TRUE(Checked(108));
              EXPECT_TRUE(LastDialogControl(1).focused);
              // Id 120 names the offset bar; the "Defaults" button comes after it.
              EXPECT_EQ(LastDialogControl(120).minimum, -50);
              EXPECT_EQ(LastDialogControl(120).maximum, 50);
              EXPECT_EQ(LastDialogControl(111).maximum, 200);
              EXPECT_EQ(LastDialogControl(118).maximum, 100);
            }),
            Escape()});
  EXPECT_THAT(Since("dialog"), testing::ElementsAre("dialog SettingsDlgBox"));
  EXPECT_THAT(Since("menu"), testing::ElementsAre());
}

TEST_F(SettingsTest, OpensWithOtherValues) {
  ConversionSettings = {CHANNEL_GREEN | CHANNEL_BLUE, 0, 5, 100, 0, 200, 0, 0, -5};
  Settings({Call([](HWND) {
              ExpectShown({{111, 109, 200, "200%"},
                           {112, 110, 0, "  0%"},
                           {116, 113, 5, "  5%"},
                           {117, 114, 100, "100%"},
                           {118, 115, 0, "  0%"},
                           {120, 119, -5, " -5"}});
              EXPECT_TRUE(Checked(101));
              EXPECT_FALSE(Checked(102));
              EXPECT_FALSE(Checked(103));
              EXPECT_TRUE(Checked(104));
              EXPECT_TRUE(Checked(105));
              for (int id : {106, 107, 108}) EXPECT_FALSE(Checked(id));
            }),
            Escape()});
}

TEST_F(SettingsTest, ScrollCodesAndClamps) {
  struct Case {
    int bar;
    int start;
    int code;
    int thumb;
    int position;
    const char* label;
  };
  // Labels: 109 for 111, 113 for 116, 119 for 120.
  const Case cases[] = {
      {111, 100, SB_LINELEFT, 0, 99, " 99%"},
      {111, 100, SB_LINERIGHT, 0, 101, "101%"},
      {111, 100, SB_PAGELEFT, 0, 90, " 90%"},
      {111, 195, SB_PAGERIGHT, 0, 200, "200%"},
      {111, 0, SB_LINELEFT, 0, 0, "  0%"},
      {111, 100, SB_THUMBPOSITION, 150, 150, "150%"},
      {111, 100, SB_LEFT, 0, 0, "  0%"},
      {116, 95, SB_PAGERIGHT, 0, 100, "100%"},
      {116, 30, SB_THUMBPOSITION, 250, 100, "100%"},
      {120, -45, SB_PAGELEFT, 0, -50, "-50"},
      {120, 0, SB_LEFT, 0, -50, "-50"},
      {120, 0, SB_THUMBPOSITION, -7, -7, " -7"},
      {120, 50, SB_LINERIGHT, 0, 50, " 50"},
      {120, 0, SB_THUMBPOSITION, -80, -50, "-50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.bar << " code " << c.code);
    ResetConversionSettings();
    if (c.bar == 111) ConversionSettings.LeftIntensity = static_cast<std::uint8_t>(c.start);
    if (c.bar == 116) ConversionSettings.RedScale = static_cast<std::uint8_t>(c.start);
    if (c.bar == 120) ConversionSettings.ImageOffset = static_cast<std::int16_t>(c.start);
    const int label = c.bar == 111 ? 109 : c.bar == 116 ? 113 : 119;
    Settings({Scroll(c.bar, c.code, c.thumb), Call([&](HWND) {
                ExpectShown({{c.bar, label, c.position, c.label}});
              }),
              Escape()});
    headless::Reset();
  }
}

TEST_F(SettingsTest, TrackRightAndEndChangeNothing) {
  ConversionSettings.ImageOffset = 10;
  Settings({Scroll(120, SB_THUMBTRACK, 30), Scroll(120, SB_RIGHT), Scroll(120, SB_ENDSCROLL),
            Call([](HWND) {
              ExpectShown({{120, 119, 10, " 10"}});
            }),
            Escape()});
}

TEST_F(SettingsTest, OkStoresTheControls) {
  Settings({Click(101), Click(103), Click(104), Click(106), Click(108), Scroll(111, SB_PAGELEFT),
            Scroll(112, SB_THUMBPOSITION, 170), Scroll(116, SB_LEFT), Scroll(117, SB_LEFT),
            Scroll(118, SB_LEFT), Scroll(120, SB_THUMBPOSITION, 25), Click(1)});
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
  EXPECT_THAT(Since("enddialog"), testing::ElementsAre("enddialog SettingsDlgBox 0"));
}

TEST_F(SettingsTest, UncheckingAnEyeStoresAnEmptyMask) {
  Settings({Click(103), Click(108), Click(1)});
  EXPECT_EQ(ConversionSettings.LeftMask, 0);
  EXPECT_EQ(ConversionSettings.RightMask, 0);
}

TEST_F(SettingsTest, CancelKeepsTheRecord) {
  Settings({Click(101), Scroll(120, SB_LEFT), Click(2)});
  EXPECT_EQ(ConversionSettings.TrueColorOutput, 1);
  EXPECT_EQ(ConversionSettings.ImageOffset, 0);
}

TEST_F(SettingsTest, DefaultsThenCancelKeepsTheDefaults) {
  ConversionSettings = {7, 7, 1, 2, 3, 4, 5, 0, 33};
  Settings({Scroll(111, SB_LINERIGHT), Click(120), Call([](HWND) {
              ExpectShown({{111, 109, 100, "100%"},
                           {116, 113, 30, " 30%"},
                           {118, 115, 11, " 11%"},
                           {120, 119, 0, "  0"}});
              EXPECT_TRUE(Checked(102));
              EXPECT_TRUE(Checked(103));
              EXPECT_FALSE(Checked(104));
              EXPECT_TRUE(Checked(108));
              EXPECT_FALSE(Checked(107));
            }),
            Escape()});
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
    headless::FailProcInstances(1);
    Mark();
    EXPECT_EQ(Command(IDM_SETTINGS), 0);
    EXPECT_THAT(Since("dialog"), testing::ElementsAre());
  });
  EXPECT_EQ(headless::ProcInstancesMade(), headless::ProcInstancesFreed());
}

}  // namespace
