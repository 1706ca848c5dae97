// Test side of the headless backend: set up the screen, script the user's answers and input,
// and read back what the program showed. Only tests include this header.
//
// Transcript lines, in the order they happened:
//   "caption <text>"                                 SetWindowText of a top-level window
//   "messagebox <caption>|<text>|<icon>|<buttons> -> <answer>"
//        icon: error, information, question, exclamation or none; buttons: OK, OK+Cancel,
//        Yes+No or Yes+No+Cancel;
//        answer: 1 (IDOK) or 2 (IDCANCEL)
//   "menu <id> enabled" / "menu <id> grayed" / "menu <id> disabled"   EnableMenuItem
//   "menu <id> checked" / "menu <id> unchecked"                        CheckMenuItem
//   "cursor <name>"                                  SetCursor (IDC_ARROW, IDC_WAIT, none)
//   "help index <file>" / "help quit <file>"         WinHelp
//   "dialog <template>" / "enddialog <template> <result>"
//   "open <title> -> <path>" / "open <title> -> cancel"   (and "save ..." likewise)
//   "quit <code>"                                    PostQuitMessage
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace headless {

// Back to a fresh screen: no windows or classes, empty scripts and transcript, depth 24 with one
// plane, client area 640 x 480, arrow cursor.
void Reset();

// The screen's colour depth as GetDeviceCaps reports it (BITSPIXEL and PLANES).
void SetScreenDepth(int bitsPerPixel, int planes = 1);
// Client size of windows created from now on, and of the main window now (sends WM_SIZE).
void SetClientSize(int width, int height);

// Answers of the next message boxes, in order. Without one the box answers IDOK (IDYES for
// Yes/No; IDNO for Yes/No/Cancel, whose question is about something beyond the usual flow).
void AnswerMessageBox(int answer);
// Answers of the next Open or Save dialogs, in order: a full path, or a cancel. Without one the
// dialog is cancelled. The path goes through the dialog's own rules (default extension,
// buffer size, "file must exist").
// filterIndex (1-based) is the file type the user chose there; 0 keeps the one the request shows.
void AnswerFileDialog(const std::string& path, int filterIndex = 0);
void CancelFileDialog();

// What the user does in one dialog.
struct DialogAction {
  enum class Kind {
    Type,    // replace the text of control id with text
    Click,   // click button id: toggles an auto check box, selects an auto radio button,
             // and sends WM_COMMAND id (BN_CLICKED), as a push button click does
    Scroll,  // WM_HSCROLL (or WM_VSCROLL for a vertical bar) with code and position to the
             // dialog procedure, from scroll bar id
    Enter,   // WM_COMMAND with the default push button's id (IDOK when there is none)
    Escape,  // WM_COMMAND IDCANCEL
    Close,   // the frame's close: WM_COMMAND IDCANCEL
    Call,    // run call(dialog) to look at or change the controls
  };
  Kind kind;
  int id = 0;
  std::string text;
  int code = 0;
  int position = 0;
  std::function<void(HWND dialog)> call;
};

DialogAction Type(int id, const std::string& text);
DialogAction Click(int id);
DialogAction Scroll(int id, int code, int position = 0);
DialogAction Enter();
DialogAction Escape();
DialogAction Close();
DialogAction Call(std::function<void(HWND dialog)> call);

// The actions of the next DialogBox calls, one list per dialog, in order. After each action the
// dialog ends when the procedure called EndDialog. A dialog without a list gets {Enter()}; a
// list that runs out before EndDialog ends the dialog with -1 and the transcript line
// "dialog <template> left open".
void ScriptDialog(std::vector<DialogAction> actions);
// Makes the next n MakeProcInstance calls fail.
void FailProcInstances(int n);

// Input that the message loop delivers once the posted messages and pending paints are done,
// in order. When it runs out GetMessage answers FALSE as if WM_QUIT with code 0 had arrived, and
// the transcript says "input ended".
void UserCommand(int id);                              // a menu choice: WM_COMMAND id
void UserScroll(int bar, int code, int position = 0);  // SB_HORZ or SB_VERT of the main window
void UserResize(int width, int height);                // WM_SIZE after the client area changed
void UserClose();                                      // the frame's close: WM_CLOSE
// Files dropped on the main window: WM_DROPFILES when it accepts them, nothing otherwise.
void UserDropFiles(const std::vector<std::string>& paths);
void UserSysColorChange();     // the desktop colours changed: WM_SYSCOLORCHANGE
void UserClick(int x, int y);  // the left mouse button in the client area: WM_LBUTTONDOWN
void UserKey(int key);         // a key pressed in the client area: WM_KEYDOWN
// The values the program keeps between runs ("store <key> = <value>" in the transcript).
void SetStoredValue(const std::string& key, const std::string& value);
std::string StoredValue(const std::string& key);  // empty when none
// The main window's last show state (SW_SHOWFULLSCREEN, SW_SHOWNORMAL, ...).
int MainShowState();

// Everything so far; ClearTranscript starts afresh.
const std::vector<std::string>& Transcript();
void ClearTranscript();
// The lines starting with prefix (for example "messagebox").
std::vector<std::string> TranscriptOf(const std::string& prefix);

// The main window's client area as it was last painted: 24-bit, top row first, red, green, blue.
struct Pixel {
  std::uint8_t red, green, blue;
  bool operator==(const Pixel&) const = default;
};
int ClientWidth();
int ClientHeight();
Pixel PixelAt(int x, int y);
// The colour of the class background COLOR_WINDOW + 1 (white).
Pixel WindowColor();

// The state of a control (the first with that id) of the dialog that is open or, once it ended,
// of the last dialog as its procedure left it.
struct ControlState {
  bool exists = false;
  std::string text;
  bool checked = false;
  int position = 0, minimum = 0, maximum = 0;
  bool focused = false;
};
ControlState LastDialogControl(int id);
// Counts of MakeProcInstance and FreeProcInstance calls since Reset.
int ProcInstancesMade();
int ProcInstancesFreed();
// The main window's scroll bar (SB_HORZ or SB_VERT).
ControlState WindowScrollBar(int bar);
// Help viewer: whether it shows a document now.
bool HelpOpen();

}  // namespace headless
