// Modal dialogs from the templates, driven by scripted user actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/platform.h"

namespace {

using headless::Call;
using headless::Click;
using headless::Enter;
using headless::Escape;
using headless::Scroll;
using headless::Type;

// Holds the messages the procedure received, in order and as text. SetUp empties it, so a test can
// compare the whole list.
std::vector<std::string> gSeen;
// What the procedure does with WM_COMMAND: end on these ids.
std::vector<int> gEndOn;

// Logs the message, then ends the dialog only on ids listed in gEndOn, with 40 + id as the result.
// A result of 41 therefore means IDOK (1) closed it and 42 means IDCANCEL (2), which a test can
// tell apart from the -1 of a dialog that did not end this way.
BOOL RECORDINGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      gSeen.push_back("init");
      return FALSE;
    case WM_COMMAND:
      gSeen.push_back("command " + std::to_string(wParam));
      for (int id : gEndOn) {
        if (id == wParam) {
          EndDialog(dialog, 40 + id);
          return TRUE;
        }
      }
      return FALSE;
    case WM_HSCROLL: {
      // The bar travels as a 16-bit word in the high half of lParam and must be turned back into a
      // window. The low half is the position, cast to a signed 16-bit value so that -45 is not
      // logged as 65491.
      HWND bar = WindowFromWord(HIWORD(lParam));
      gSeen.push_back("hscroll " + std::to_string(GetDlgCtrlID(bar)) + " " +
                      std::to_string(wParam) + " " +
                      std::to_string(static_cast<std::int16_t>(LOWORD(lParam))));
      return FALSE;
    }
    default:
      return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    gSeen.clear();
    gEndOn = {IDOK, IDCANCEL};
  }
  // Runs a template modally and returns what EndDialog passed. The instance is freed only after
  // DialogBox returns, because the dialog calls through it until then.
  int Run(const char* name) {
    FARPROC proc = MakeProcInstance(RECORDINGPROC, nullptr);
    const int result = DialogBox(nullptr, name, nullptr, proc);
    FreeProcInstance(proc);
    return result;
  }
};

TEST_F(DialogTest, ReturnsOnlyAfterEndDialogAndRunsNoActionAfterIt) {
  // Clicks on 103 and 120 only send commands. Escape arrives as command 2, which is in gEndOn, so
  // the result is 40 + 2 = 42. Click(104) is still in the script at that point and must not appear
  // in gSeen.
  headless::ScriptDialog({Click(103), Click(120), Escape(), Click(104)});
  EXPECT_EQ(Run("SettingsDlgBox"), 42);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"init", "command 103", "command 120", "command 2"}));
  EXPECT_EQ(headless::ProcInstancesMade(), 1);
  EXPECT_EQ(headless::ProcInstancesFreed(), 1);
  EXPECT_EQ(headless::TranscriptOf("dialog"), std::vector<std::string>{"dialog SettingsDlgBox"});
  EXPECT_EQ(headless::TranscriptOf("enddialog"),
            std::vector<std::string>{"enddialog SettingsDlgBox 42"});
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndIsTheDefaultScript) {
  // Only the default button's id may end the dialog here, so 41 proves that Enter pressed button
  // 1.
  gEndOn = {1};
  EXPECT_EQ(Run("CalcDlgBox"), 41);  // no script: Enter
  headless::ScriptDialog({Enter()});
  EXPECT_EQ(Run("BatchDlgBox"), 41);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"init", "command 1", "init", "command 1"}));
}

TEST_F(DialogTest, DialogLeftOpenByTheScriptEndsWithMinusOne) {
  gEndOn = {1};
  // Escape and Close both arrive as command 2. With that id missing from gEndOn neither ends the
  // dialog, the script runs out, and DialogBox gives -1 instead of waiting.
  headless::ScriptDialog({Escape(), headless::Close()});
  EXPECT_EQ(Run("AboutDlgBox"), -1);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"init", "command 2", "command 2"}));
  EXPECT_EQ(headless::TranscriptOf("dialog AboutDlgBox left open").size(), 1u);
}

TEST_F(DialogTest, UnknownTemplateOrNoProcedureCannotStart) {
  EXPECT_EQ(DialogBox(nullptr, "NoSuchDlgBox", nullptr, RECORDINGPROC), -1);
  EXPECT_EQ(DialogBox(nullptr, "AboutDlgBox", nullptr, nullptr), -1);
  // The argument counts failures: the next call returns null and the one after it works again.
  headless::FailProcInstances(1);
  EXPECT_EQ(MakeProcInstance(RECORDINGPROC, nullptr), nullptr);
  EXPECT_NE(MakeProcInstance(RECORDINGPROC, nullptr), nullptr);
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(DialogTest, SharedIdFindsTheScrollBarWhileTheButtonStillCommands) {
  // A scroll bar and a button share id 120. GetDlgItem must return the bar, since range and
  // position are set through it, while Click(120) must still reach the button and send its
  // command.
  headless::ScriptDialog({Call([](HWND dialog) {
                            HWND bar = GetDlgItem(dialog, 120);
                            ASSERT_NE(bar, nullptr);
                            EXPECT_EQ(GetDlgCtrlID(bar), 120);
                            SetScrollRange(bar, SB_CTL, -50, 50, FALSE);
                            SetScrollPos(bar, SB_CTL, -7, TRUE);
                            EXPECT_EQ(GetScrollPos(bar, SB_CTL), -7);
                          }),
                          Scroll(120, SB_THUMBPOSITION, -45), Scroll(111, SB_PAGERIGHT), Click(120),
                          Escape()});
  Run("SettingsDlgBox");
  // The fields are control id, scroll code and position. SB_THUMBPOSITION is 4 and carries -45;
  // SB_PAGERIGHT is 3 and has no position, so 0 is logged.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"init", "hscroll 120 4 -45", "hscroll 111 3 0",
                                             "command 120", "command 2"}));
  // The scroll code did not move the bar; only the program does.
  EXPECT_EQ(headless::LastDialogControl(120).position, -7);
  EXPECT_EQ(headless::LastDialogControl(120).minimum, -50);
}

TEST_F(DialogTest, AutoButtonsToggleAndRadioButtonsExcludeEachOther) {
  // Starts with radio button 102 and check box 103 set. Click(101) moves the radio mark, one click
  // clears 103, two clicks bring 104 back to unchecked, and one click sets 105.
  headless::ScriptDialog({Call([](HWND dialog) {
                            CheckRadioButton(dialog, 101, 102, 102);
                            CheckDlgButton(dialog, 103, BST_CHECKED);
                          }),
                          Click(101), Click(103), Click(104), Click(104), Click(105),
                          Call([](HWND dialog) {
                            EXPECT_EQ(IsDlgButtonChecked(dialog, 101), BST_CHECKED);
                            EXPECT_EQ(IsDlgButtonChecked(dialog, 102), BST_UNCHECKED);
                            EXPECT_EQ(IsDlgButtonChecked(dialog, 103), BST_UNCHECKED);
                            EXPECT_EQ(IsDlgButtonChecked(dialog, 104), BST_UNCHECKED);
                            EXPECT_EQ(IsDlgButtonChecked(dialog, 105), BST_CHECKED);
                          }),
                          Enter()});
  Run("SettingsDlgBox");
  // The control states stay readable after the dialog has ended, so the outcome can be checked
  // outside the script.
  EXPECT_TRUE(headless::LastDialogControl(105).checked);
  EXPECT_FALSE(headless::LastDialogControl(102).checked);
}

TEST_F(DialogTest, TextsAreCutToTheBufferAndNumbersFormatted) {
  headless::ScriptDialog(
      {Type(101, "C:/LEFT*.TGA"), Call([](HWND dialog) {
         // Five bytes hold four characters and the terminator, so the text is cut to "C:/L" and
         // the returned count, 4, leaves out the terminator.
         char buffer[5];
         EXPECT_EQ(GetDlgItemText(dialog, 101, buffer, sizeof buffer), 4);
         EXPECT_STREQ(buffer, "C:/L");
         char empty[16];
         EXPECT_EQ(GetDlgItemText(dialog, 102, empty, sizeof empty), 0);
         EXPECT_STREQ(empty, "");
         // The value is passed unsigned; TRUE asks for signed formatting, which gives "-12".
         // Reading it back needs the same flag, and the 16-bit cast restores the sign.
         SetDlgItemInt(dialog, 103, static_cast<UINT>(-12), TRUE);
         BOOL ok = FALSE;
         EXPECT_EQ(static_cast<std::int16_t>(GetDlgItemInt(dialog, 103, &ok, TRUE)), -12);
         EXPECT_TRUE(ok);
         // Trailing letters make the text no number, which is reported through ok and not through
         // the returned value.
         SetDlgItemText(dialog, 102, "12x");
         GetDlgItemInt(dialog, 102, &ok, FALSE);
         EXPECT_FALSE(ok);
         EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
       }),
       Enter()});
  Run("BatchDlgBox");
  EXPECT_EQ(headless::LastDialogControl(101).text, "C:/LEFT*.TGA");
  EXPECT_EQ(headless::LastDialogControl(103).text, "-12");
}

TEST_F(DialogTest, FocusFollowsSetFocus) {
  headless::ScriptDialog({Call([](HWND dialog) { SetFocus(GetDlgItem(dialog, 1)); }), Enter()});
  Run("SettingsDlgBox");
  EXPECT_TRUE(headless::LastDialogControl(1).focused);
}

}  // namespace
