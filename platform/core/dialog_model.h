// What a user does in a dialog, as both backends deliver it to the dialog procedure.
#pragma once

#include "platform/core/model.h"

namespace pcore {

// BS_* kind of a button control (the low four style bits), -1 for other classes.
int ButtonKind(const Window& control);
bool IsClass(const Window& control, const char* className);

// A click: an auto check box toggles, an auto radio button is selected (the others of its group
// cleared), then WM_COMMAND id with BN_CLICKED goes to the dialog procedure.
void ClickControl(Window& dialog, Window& control);
// Enter: WM_COMMAND with the default push button's id (IDOK when there is none).
void PressEnter(Window& dialog);
// Escape and the frame's close: WM_COMMAND IDCANCEL.
void PressCancel(Window& dialog);
// A scroll bar control's action: WM_HSCROLL (WM_VSCROLL for SBS_VERT) with the code, the thumb
// position in the low word and the bar's window in the high word.
void ScrollControl(Window& dialog, Window& control, int code, int position);
// The user's edit of a field (no message, as the dialogs here do not listen for edits).
void TypeInto(Window& control, const std::string& text);

}  // namespace pcore
