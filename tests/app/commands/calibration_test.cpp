// Glasses Calibration: the chart over the whole screen, a click a column, the leaks kept per kind
// of glasses; the Mode dialog's leak fields; the leaks of the last run at start.
#include "anaglyph/ghost.h"
#include "anaglyph/ghost_chart.h"
#include "anaglyph/modes.h"
#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "commands_fixture.h"
#include "platform/platform.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

using headless::Click;
using headless::LastDialogControl;
using headless::Type;

class CalibrationTest : public CommandsTest {
 protected:
  // A point of band's row in eye's column of the chart on the client.
  static std::pair<int, int> BandPoint(int eye, int band) {
    const int w = headless::ClientWidth(), h = headless::ClientHeight();
    const int x = eye == 0 ? w / 4 : 3 * w / 4;
    for (int y = 0; y < h; ++y) {
      int e = -1, b = -1;
      if (ChartBandAt(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), x, y, e, b) &&
          e == eye && b == band) {
        return {x, y};
      }
    }
    ADD_FAILURE() << "no band " << band << " for eye " << eye;
    return {0, 0};
  }
};

TEST_F(CalibrationTest, AClickInEachColumnSetsAndKeepsTheLeaksOfTheGlasses) {
  ModeSettings.Glasses = GLASSES_RED_CYAN;
  ConversionSettings.RightMask = CHANNEL_GREEN | CHANNEL_BLUE;
  RunProgram([&] {
    Mark();
    EXPECT_EQ(Command(IDM_CALIBRATE), 0);
    EXPECT_EQ(headless::MainShowState(), SW_SHOWFULLSCREEN);
    // The chart fills the client: its ground, and the squares of the right eye's channels.
    EXPECT_EQ(headless::PixelAt(headless::ClientWidth() - 2, headless::ClientHeight() - 2),
              (headless::Pixel{CHART_GROUND, CHART_GROUND, CHART_GROUND}));
    const auto [x3, y3] = BandPoint(0, 3);
    const auto [x5, y5] = BandPoint(1, 5);
    headless::UserClick(x3, y3);
    // A click beside the bands changes nothing.
    headless::UserClick(2, 2);
    headless::UserClick(x5, y5);
  });
  EXPECT_EQ(GhostSettings.LeftLeak, 6);
  EXPECT_EQ(GhostSettings.RightLeak, 10);
  EXPECT_EQ(headless::StoredValue("ghost/red-cyan"), "6,10");
  EXPECT_EQ(headless::StoredValue("ghost/red-blue"), "");
  EXPECT_EQ(headless::MainShowState(), SW_SHOWNORMAL);
  EXPECT_THAT(
      Since("messagebox"),
      testing::ElementsAre(Box("Glasses Calibration",
                               "Ghost compensation: left eye 6%, right eye 10%.", "information")));
}

TEST_F(CalibrationTest, EscapeOrAnotherCommandLeavesTheLeaksAlone) {
  for (bool escape : {true, false}) {
    headless::Reset();
    RunProgram([&] {
      // The start took the leaks kept (none); these stand for the session's.
      GhostSettings = {3, 4};
      Command(IDM_CALIBRATE);
      const auto [x, y] = BandPoint(0, 7);
      headless::UserClick(x, y);
      if (escape) {
        headless::UserKey(VK_ESCAPE);
      } else {
        headless::UserCommand(IDM_ABOUT);
      }
    });
    EXPECT_EQ(GhostSettings.LeftLeak, 3);
    EXPECT_EQ(GhostSettings.RightLeak, 4);
    EXPECT_EQ(headless::StoredValue("ghost/red-blue"), "");
    EXPECT_EQ(headless::MainShowState(), SW_SHOWNORMAL);
  }
}

TEST_F(CalibrationTest, StartTakesTheKeptLeaksOfTheGlasses) {
  headless::SetStoredValue("ghost/red-blue", "4.5,12");
  headless::SetStoredValue("ghost/red-cyan", "1,2");
  RunProgram();
  EXPECT_EQ(GhostSettings.LeftLeak, 4.5);
  EXPECT_EQ(GhostSettings.RightLeak, 12);
  // A damaged entry counts as none.
  headless::Reset();
  headless::SetStoredValue("ghost/red-blue", "4.5;x");
  RunProgram();
  EXPECT_EQ(GhostSettings.LeftLeak, 0);
  EXPECT_EQ(GhostSettings.RightLeak, 0);
}

TEST_F(CalibrationTest, ModeDialogShowsAndEditsTheLeaksOfTheChosenGlasses) {
  headless::SetStoredValue("ghost/amber-blue", "2.5,7");
  RunProgram([&] {
    GhostSettings = {1, 2};
    headless::ScriptDialog({headless::Call([](HWND) {
                              EXPECT_EQ(LastDialogControl(IDC_MODE_GHOST_LEFT).text, "1");
                              EXPECT_EQ(LastDialogControl(IDC_MODE_GHOST_RIGHT).text, "2");
                            }),
                            Click(IDC_MODE_AMBER_BLUE), headless::Call([](HWND) {
                              EXPECT_EQ(LastDialogControl(IDC_MODE_GHOST_LEFT).text, "2.5");
                              EXPECT_EQ(LastDialogControl(IDC_MODE_GHOST_RIGHT).text, "7");
                            }),
                            // Out of range: a message, and the dialog stays.
                            Type(IDC_MODE_GHOST_RIGHT, "50.5"), Click(IDOK),
                            Type(IDC_MODE_GHOST_RIGHT, " 8.25 "), Click(IDOK)});
    Mark();
    Command(IDM_MODE);
    EXPECT_THAT(Since("messagebox"),
                testing::ElementsAre(
                    Box("Anaglyph Mode", "The leaks are percentages of 0 to 50.", "exclamation")));
  });
  EXPECT_EQ(ModeSettings.Glasses, GLASSES_AMBER_BLUE);
  EXPECT_EQ(GhostSettings.LeftLeak, 2.5);
  EXPECT_EQ(GhostSettings.RightLeak, 8.25);
  EXPECT_EQ(headless::StoredValue("ghost/amber-blue"), "2.5,8.25");
  EXPECT_EQ(headless::StoredValue("ghost/red-blue"), "");
}

}  // namespace
