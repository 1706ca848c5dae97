// The "Viewpoint Calculator" dialog: opening values, results, "-: Undefined" and Exit.
#include "app/commands/commands.h"
#include "app/frame.h"
#include "commands_fixture.h"
#include "platform/platform.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

using headless::Call;
using headless::Click;
using headless::DialogAction;
using headless::LastDialogControl;
using headless::Type;

// Walks the control numbers from left X to right Z, so it relies on them being consecutive and in
// the order left X, Y, Z, right X, Y, Z. Tests use that order to index the result: 0 is left X, 3
// is right X.
std::vector<std::string> Labels() {
  std::vector<std::string> labels;
  for (int id = IDC_CALC_LEFT_X; id <= IDC_CALC_RIGHT_Z; ++id)
    labels.push_back(LastDialogControl(id).text);
  return labels;
}

// An undefined result replaces all six labels, axis letters included.
const std::vector<std::string> kUndefined(6, "-: Undefined");

// Runs the calculator once per call to Calculate, from start of the program to end, so that a test
// can try several inputs without one affecting the next.
class CalculatorTest : public CommandsTest {
 protected:
  // Types the fields, presses "Calculate" and answers the six labels.
  std::vector<std::string> Calculate(const std::vector<std::pair<int, std::string>>& fields) {
    std::vector<std::string> labels;
    RunProgram([&] {
      std::vector<DialogAction> actions;
      for (const auto& [id, text] : fields) actions.push_back(Type(id, text));
      actions.push_back(Click(IDOK));
      // Labels are read between "Calculate" and Exit, while the dialog is open and its results are
      // in place. The list is captured by reference and outlives the run.
      actions.push_back(Call([&](HWND) { labels = Labels(); }));
      actions.push_back(Click(IDCANCEL));
      headless::ScriptDialog(std::move(actions));
      EXPECT_EQ(Command(IDM_CALCULATOR), 0);
    });
    // Clears the simulated platform for the next call, as UndefinedInputs runs the program once
    // for each of its cases.
    headless::Reset();
    return labels;
  }
};

// With camera and focus both at the origin there is no direction to look in, so pressing
// "Calculate" on the opening values gives an undefined result.
TEST_F(CalculatorTest, OpensWithOneTwoAndZeros) {
  RunProgram([&] {
    headless::ScriptDialog(
        {Call([](HWND) {
           EXPECT_EQ(LastDialogControl(IDC_CALC_DISTANCE).text, "1");
           EXPECT_EQ(LastDialogControl(IDC_CALC_ANGLE).text, "2");
           for (int id : {IDC_CALC_CAMERA_X, IDC_CALC_CAMERA_Y, IDC_CALC_CAMERA_Z, IDC_CALC_FOCUS_X,
                          IDC_CALC_FOCUS_Y, IDC_CALC_FOCUS_Z}) {
             EXPECT_EQ(LastDialogControl(id).text, "0") << id;
           }
           EXPECT_EQ(Labels(), (std::vector<std::string>{"X:", "Y:", "Z:", "X:", "Y:", "Z:"}));
         }),
         Click(IDOK), Call([](HWND) { EXPECT_EQ(Labels(), kUndefined); }), Click(IDCANCEL)});
    Mark();
    Command(IDM_CALCULATOR);
    EXPECT_THAT(Since("enddialog"), testing::ElementsAre("enddialog CalcDlgBox 0"));
    // The dialog touches no menu item, and an undefined result appears in the labels rather than
    // in a message box.
    EXPECT_THAT(Since("menu"), testing::ElementsAre());
    EXPECT_THAT(Since("messagebox"), testing::ElementsAre());
  });
}

// Only focus Z is typed; distance 1 and angle 2 are the opening values. Each eye is 100 * tan(2 *
// 3.14159 / 360) = 1.746 from the camera.
TEST_F(CalculatorTest, FocusStraightAhead) {
  EXPECT_EQ(Calculate({{IDC_CALC_FOCUS_Z, "100"}}),
            (std::vector<std::string>{"X:   -1.746  ", "Y:    0.000  ", "Z:    0.000  ",
                                      "X:    1.746  ", "Y:    0.000  ", "Z:    0.000  "}));
}

// The focus lies 10 along X, doubled to 20 by the distance, so the eyes part along Z by 20 *
// tan(10 * 3.14159 / 360) = 1.750. The blank before the 2 is skipped when the field is read.
TEST_F(CalculatorTest, CameraHeightAndFocusYPlayTheirParts) {
  // Focus Y is never read; the eyes stand at the camera's height.
  EXPECT_EQ(Calculate({{IDC_CALC_CAMERA_Y, "2.5"},
                       {IDC_CALC_FOCUS_Y, "999"},
                       {IDC_CALC_FOCUS_X, "10"},
                       {IDC_CALC_DISTANCE, " 2"},
                       {IDC_CALC_ANGLE, "10"}}),
            (std::vector<std::string>{"X:    0.000  ", "Y:    2.500  ", "Z:    1.750  ",
                                      "X:    0.000  ", "Y:    2.500  ", "Z:   -1.750  "}));
}

TEST_F(CalculatorTest, UndefinedInputs) {
  // Each case changes as little as possible from a valid input, so that one cause alone makes it
  // undefined. The last has 15 zeros before its 1; the cut leaves 0, which puts the focus back on
  // the camera.
  const std::vector<std::vector<std::pair<int, std::string>>> cases = {
      {{IDC_CALC_FOCUS_Y, "100"}},                              // focus differs only in Y
      {{IDC_CALC_FOCUS_Z, "100"}, {IDC_CALC_DISTANCE, "999"}},  // the limits themselves
      {{IDC_CALC_FOCUS_Z, "100"}, {IDC_CALC_ANGLE, "45"}},      //
      {{IDC_CALC_FOCUS_Z, "100"}, {IDC_CALC_DISTANCE, "0"}},    // zero and below
      {{IDC_CALC_FOCUS_Z, "100"}, {IDC_CALC_ANGLE, "-1"}},      //
      {{IDC_CALC_FOCUS_Z, "100"}, {IDC_CALC_DISTANCE, "abc"}},  // no number reads as 0
      {{IDC_CALC_FOCUS_Z, "100"}, {IDC_CALC_ANGLE, "x2"}},      //
      {{IDC_CALC_FOCUS_Z, "0000000000000001"}},                 // only 15 characters are read
  };
  for (const auto& fields : cases) {
    // The last field of a case is printed on failure, since it is the one that makes the case
    // undefined.
    EXPECT_EQ(Calculate(fields), kUndefined) << fields.back().first << " " << fields.back().second;
  }
}

// Typing alone changes no label: after the distance becomes 0 the old -1.746 is still shown, and
// only the next click replaces it. "1e0xyz" then reads as 1, which brings the first result back
// and shows that an undefined result does not block later ones.
TEST_F(CalculatorTest, LastResultStaysUntilTheNextCalculation) {
  RunProgram([&] {
    headless::ScriptDialog(
        {Type(IDC_CALC_FOCUS_Z, "100"), Click(IDOK), Type(IDC_CALC_DISTANCE, "0"),
         Call([](HWND) { EXPECT_EQ(Labels()[0], "X:   -1.746  "); }), Click(IDOK),
         Call([](HWND) { EXPECT_EQ(Labels(), kUndefined); }), Type(IDC_CALC_DISTANCE, "1e0xyz"),
         Click(IDOK), Call([](HWND) { EXPECT_EQ(Labels()[3], "X:    1.746  "); }),
         headless::Escape(), Click(IDCANCEL)});
    Mark();
    Command(IDM_CALCULATOR);
    // However the script closes the dialog, the log must hold one opening and one end with result
    // 0.
    EXPECT_THAT(Since("dialog"), testing::ElementsAre("dialog CalcDlgBox"));
    EXPECT_THAT(Since("enddialog"), testing::ElementsAre("enddialog CalcDlgBox 0"));
  });
}

}  // namespace
