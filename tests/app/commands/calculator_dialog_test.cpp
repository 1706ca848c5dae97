// The "Viewpoint Calculator" dialog: opening values, results, "-: Undefined" and Exit.
#include "app/commands/commands.h"
#include "app/frame.h"
#include "commands_fixture.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

namespace {

using headless::Call;
using headless::Click;
using headless::DialogAction;
using headless::LastDialogControl;
using headless::Type;

std::vector<std::string> Labels() {
  std::vector<std::string> labels;
  for (int id = 110; id <= 115; ++id) labels.push_back(LastDialogControl(id).text);
  return labels;
}

const std::vector<std::string> kUndefined(6, "-: Undefined");

class CalculatorTest : public CommandsTest {
 protected:
  // Types the fields, presses "Calculate" and answers the six labels.
  std::vector<std::string> Calculate(const std::vector<std::pair<int, std::string>>& fields) {
    std::vector<std::string> labels;
    RunProgram([&] {
      std::vector<DialogAction> actions;
      for (const auto& [id, text] : fields) actions.push_back(Type(id, text));
      actions.push_back(Click(1));
      actions.push_back(Call([&](HWND) { labels = Labels(); }));
      actions.push_back(Click(2));
      headless::ScriptDialog(std::move(actions));
      EXPECT_EQ(Command(IDM_CALCULATOR), 0);
    });
    headless::Reset();
    return labels;
  }
};

TEST_F(CalculatorTest, OpensWithOneTwoAndZeros) {
  RunProgram([&] {
    headless::ScriptDialog(
        {Call([](HWND) {
           EXPECT_EQ(LastDialogControl(101).text, "1");
           EXPECT_EQ(LastDialogControl(102).text, "2");
           for (int id : {103, 104, 105, 106, 107, 109}) {
             EXPECT_EQ(LastDialogControl(id).text, "0") << id;
           }
           EXPECT_EQ(Labels(), (std::vector<std::string>{"X:", "Y:", "Z:", "X:", "Y:", "Z:"}));
         }),
         Click(1), Call([](HWND) { EXPECT_EQ(Labels(), kUndefined); }), Click(2)});
    Mark();
    Command(IDM_CALCULATOR);
    EXPECT_THAT(Since("enddialog"), testing::ElementsAre("enddialog CalcDlgBox 0"));
    EXPECT_THAT(Since("menu"), testing::ElementsAre());
    EXPECT_THAT(Since("messagebox"), testing::ElementsAre());
  });
}

TEST_F(CalculatorTest, FocusStraightAhead) {
  EXPECT_EQ(Calculate({{109, "100"}}),
            (std::vector<std::string>{"X:   -1.746  ", "Y:    0.000  ", "Z:    0.000  ",
                                      "X:    1.746  ", "Y:    0.000  ", "Z:    0.000  "}));
}

TEST_F(CalculatorTest, CameraHeightAndFocusYPlayTheirParts) {
  // Focus Y (107) is never read; the eyes stand at the camera's height.
  EXPECT_EQ(Calculate({{104, "2.5"}, {107, "999"}, {106, "10"}, {101, " 2"}, {102, "10"}}),
            (std::vector<std::string>{"X:    0.000  ", "Y:    2.500  ", "Z:    1.750  ",
                                      "X:    0.000  ", "Y:    2.500  ", "Z:   -1.750  "}));
}

TEST_F(CalculatorTest, UndefinedInputs) {
  const std::vector<std::vector<std::pair<int, std::string>>> cases = {
      {{107, "100"}},                // focus differs only in Y
      {{109, "100"}, {101, "999"}},  // the limits themselves
      {{109, "100"}, {102, "45"}},   //
      {{109, "100"}, {101, "0"}},    // zero and below
      {{109, "100"}, {102, "-1"}},   //
      {{109, "100"}, {101, "abc"}},  // no number reads as 0
      {{109, "100"}, {102, "x2"}},   //
      {{109, "0000000000000001"}},   // only 15 characters are read
  };
  for (const auto& fields : cases) {
    EXPECT_EQ(Calculate(fields), kUndefined) << fields.back().first << " " << fields.back().second;
  }
}

TEST_F(CalculatorTest, LastResultStaysUntilTheNextCalculation) {
  RunProgram([&] {
    headless::ScriptDialog({Type(109, "100"), Click(1), Type(101, "0"),
                            Call([](HWND) { EXPECT_EQ(Labels()[0], "X:   -1.746  "); }), Click(1),
                            Call([](HWND) { EXPECT_EQ(Labels(), kUndefined); }),
                            Type(101, "1e0xyz"), Click(1),
                            Call([](HWND) { EXPECT_EQ(Labels()[3], "X:    1.746  "); }),
                            headless::Escape(), Click(2)});
    Mark();
    Command(IDM_CALCULATOR);
    EXPECT_THAT(Since("dialog"), testing::ElementsAre("dialog CalcDlgBox"));
    EXPECT_THAT(Since("enddialog"), testing::ElementsAre("enddialog CalcDlgBox 0"));
  });
}

}  // namespace
