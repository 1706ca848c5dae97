// Modal dialogs built from the dialog templates of res/, and their controls.
#pragma once

#include "platform/types.h"

// A dialog procedure answers TRUE for a message it completed and FALSE otherwise.
using DialogProcedure = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
using FARPROC = DialogProcedure;

// Control styles of the templates.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;
inline constexpr DWORD DS_MODALFRAME = 0x0080;

// Check states.
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

// The callable instance of a dialog procedure; nullptr when none can be made.
FARPROC MakeProcInstance(FARPROC procedure, HINSTANCE instance);
void FreeProcInstance(FARPROC procedure);

// Runs the modal dialog of the named template, owned by owner: sends WM_INITDIALOG, then lets
// the user work until the procedure calls EndDialog. Enter sends WM_COMMAND with the default
// button's id; Escape and the frame's close send WM_COMMAND IDCANCEL (2). Answers the result
// given to EndDialog, or -1 when the dialog cannot be started.
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, FARPROC procedure);
void EndDialog(HWND dialog, int result);
// A modeless dialog of the named template, shown over owner (which takes no input meanwhile):
// sends WM_INITDIALOG and answers at once. Its controls reach the procedure while the program
// calls PeekMessage; DestroyWindow removes it. nullptr when it cannot be made.
HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, FARPROC procedure);

// The first control of the template with that id (template order decides between equal ids).
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// Copies at most size - 1 characters and a terminator; answers the number copied.
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The field's number; *translated (when given) tells whether the text was a number.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
// Marks check in first..last and clears the others of the range.
void CheckRadioButton(HWND dialog, int first, int last, int check);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Answers the window that had the focus.
HWND SetFocus(HWND window);
