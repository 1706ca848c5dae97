// Modal dialogs from the templates of res/ and the operations on their controls.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/dialog_model.h"
#include "platform/core/model.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/scroll.h"
#include "platform/window.h"

using namespace pcore;

namespace pcore {

// Ignores case, so "BUTTON" matches "button". A window without a template item, such as the dialog
// itself, belongs to no class.
bool IsClass(const Window& control, const char* className) {
  return control.item && strcasecmp(control.item->ClassName, className) == 0;
}

int ButtonKind(const Window& control) {
  return IsClass(control, "button") ? static_cast<int>(control.style & 0x0F) : -1;
}

namespace {

// Filters out handles of other window kinds, so the functions below that go through it do nothing
// when given a control or a main window.
Window* DialogOf(HWND hwnd) {
  Window* window = FindWindow(hwnd);
  return window && window->kind == Kind::Dialog ? window : nullptr;
}

// Searches in template order, so when several controls share an id the first one answers.
Window* Control(HWND dialog, int id) {
  Window* d = DialogOf(dialog);
  if (!d) return nullptr;
  for (WORD handle : d->controls) {
    Window* control = FindWindow(handle);
    if (control && control->id == id) return control;
  }
  return nullptr;
}

// The auto radio buttons of control's group: from the nearest WS_GROUP at or before it to the
// next WS_GROUP after it.
void SelectRadio(Window& dialog, Window& chosen) {
  const auto& controls = dialog.controls;
  std::size_t at = 0;
  while (at < controls.size() && controls[at] != chosen.handle) ++at;
  // With WS_GROUP on controls 2 and 5 and a click on 3, first steps back to 2 and last runs from 4
  // to 5, so 2 to 4 are handled. The search for last starts after the chosen button because that
  // button may carry WS_GROUP itself. Without a marker the group reaches the end of the list on
  // that side.
  std::size_t first = at;
  while (first > 0 && !(FindWindow(controls[first])->style & WS_GROUP)) --first;
  std::size_t last = at + 1;
  while (last < controls.size() && !(FindWindow(controls[last])->style & WS_GROUP)) ++last;
  for (std::size_t i = first; i < last; ++i) {
    Window* control = FindWindow(controls[i]);
    // A group may also hold labels or push buttons; their check marks stay as they are.
    if (ButtonKind(*control) != BS_AUTORADIOBUTTON) continue;
    const bool checked = control == &chosen;
    // Only real changes reach the backend, so clicking the selected button again reports none.
    if (control->checked != checked) {
      control->checked = checked;
      BackendControlChanged(*control);
    }
  }
}

}  // namespace

// The check marks change before WM_COMMAND is sent, so the dialog procedure already reads the new
// state through IsDlgButtonChecked. Push buttons and the non-automatic kinds change nothing here
// and only send the message.
void ClickControl(Window& dialog, Window& control) {
  if (control.style & WS_DISABLED) return;
  const int kind = ButtonKind(control);
  if (kind < 0) return;
  if (kind == BS_AUTOCHECKBOX) {
    control.checked = !control.checked;
    BackendControlChanged(control);
  } else if (kind == BS_AUTORADIOBUTTON) {
    SelectRadio(dialog, control);
  } else if (kind == BS_GROUPBOX) {
    return;
  }
  const WORD id = static_cast<WORD>(control.id);
  SendMessage(Handle(dialog), WM_COMMAND, id, MAKELPARAM(control.handle, BN_CLICKED));
}

// The first default push button in template order wins. The message carries 0 where a click
// carries the control's handle and BN_CLICKED.
void PressEnter(Window& dialog) {
  WORD id = IDOK;
  for (WORD handle : dialog.controls) {
    Window* control = FindWindow(handle);
    if (ButtonKind(*control) == BS_DEFPUSHBUTTON) {
      id = static_cast<WORD>(control->id);
      break;
    }
  }
  SendMessage(Handle(dialog), WM_COMMAND, id, 0);
}

void PressCancel(Window& dialog) {
  SendMessage(Handle(dialog), WM_COMMAND, IDCANCEL, 0);
}

void ScrollControl(Window& dialog, Window& control, int code, int position) {
  const UINT message = (control.style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(Handle(dialog), message, static_cast<WPARAM>(code),
              MAKELPARAM(static_cast<WORD>(position), control.handle));
}

void TypeInto(Window& control, const std::string& text) {
  control.text = text;
  BackendControlChanged(control);
}

}  // namespace pcore

// Hands back the procedure itself and only keeps counts. With failProcInstances at 2, the next two
// calls with a procedure answer nullptr and the third succeeds; a null procedure uses up no
// failure.
FARPROC MakeProcInstance(FARPROC procedure, HINSTANCE /*instance*/) {
  if (!procedure) return nullptr;
  if (S().failProcInstances > 0) {
    --S().failProcInstances;
    return nullptr;
  }
  ++S().procInstancesMade;
  return procedure;
}

void FreeProcInstance(FARPROC procedure) {
  if (procedure) ++S().procInstancesFreed;
}

namespace {

// The dialog window and its controls from the template, WM_INITDIALOG sent; 0 when the
// template or the procedure is missing.
WORD StartDialog(LPCSTR templateName, HWND owner, FARPROC procedure, bool modeless) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(templateName);
  // Checked before any window is made, so a refused start leaves nothing to remove.
  if (!dialogTemplate || !procedure) return 0;
  Window& dialog = NewWindow(Kind::Dialog);
  dialog.modeless = modeless;
  const WORD handle = dialog.handle;
  dialog.text = dialogTemplate->Caption;
  dialog.style = dialogTemplate->Style;
  dialog.dialogTemplate = dialogTemplate;
  dialog.dialogProcedure = procedure;
  dialog.owner = WordFromWindow(owner);
  WORD firstTabStop = 0;
  for (int i = 0; i < dialogTemplate->Count; ++i) {
    const DialogItemTemplate& item = dialogTemplate->Items[i];
    Window& control = NewWindow(Kind::Control);
    control.parent = handle;
    control.id = item.Id;
    // Points into the template rather than copying it, so the template must outlive the dialog.
    control.item = &item;
    control.text = item.Text ? item.Text : "";
    control.style = item.Style;
    control.bar = ScrollBar{0, 0, 0};
    if (!firstTabStop && (item.Style & WS_TABSTOP)) firstTabStop = control.handle;
    // Found again by handle, so the loop does not depend on the dialog reference surviving
    // NewWindow.
    FindWindow(handle)->controls.push_back(control.handle);
  }
  // Noted before WM_INITDIALOG, so whatever the procedure notes while initialising comes after it.
  BackendNote(std::string("dialog ") + dialogTemplate->Name);
  // A procedure that answers nonzero asks for the focus on the first control with a tab stop.
  if (SendMessage(WindowFromWord(handle), WM_INITDIALOG, firstTabStop, 0) != 0 && firstTabStop) {
    SetFocus(WindowFromWord(firstTabStop));
  }
  return handle;
}

}  // namespace

namespace pcore {

// The backend is told while the dialog and its controls still exist. The controls go first because
// their list lives in the dialog. The caller must not use the reference afterwards.
void RemoveDialog(Window& dialog) {
  BackendNote(std::string("enddialog ") + dialog.dialogTemplate->Name + " " +
              std::to_string(dialog.result));
  BackendDialogDestroyed(dialog);
  for (WORD control : dialog.controls) RemoveWindow(control);
  RemoveWindow(dialog.handle);
}

}  // namespace pcore

// WM_INITDIALOG has already been handled when the dialog is shown. Unlike DialogBox, this neither
// waits for an end nor removes the window.
HWND CreateDialog(HINSTANCE /*instance*/, LPCSTR templateName, HWND owner, FARPROC procedure) {
  const WORD handle = StartDialog(templateName, owner, procedure, true);
  if (!handle) return nullptr;
  BackendShowModeless(*FindWindow(handle));
  return WindowFromWord(handle);
}

int DialogBox(HINSTANCE /*instance*/, LPCSTR templateName, HWND owner, FARPROC procedure) {
  // Saved before StartDialog, which may move the focus while initialising.
  const WORD previousFocus = S().focus;
  const WORD handle = StartDialog(templateName, owner, procedure, false);
  if (!handle) return -1;
  Window* running = FindWindow(handle);
  // The procedure may call EndDialog during WM_INITDIALOG; the dialog is then never run and its
  // result is used directly.
  if (!running->ended) BackendRunDialog(*running);
  running = FindWindow(handle);
  // Copied out before RemoveDialog takes the window away.
  const int result = running->result;
  RemoveDialog(*running);
  // The window that had the focus may have gone while the dialog ran; the focus is then 0.
  S().focus = FindWindow(previousFocus) ? previousFocus : 0;
  return result;
}

// Only marks the dialog and tells the backend; DialogBox removes the window later. The first
// result stands, as further calls are ignored.
void EndDialog(HWND hwnd, int result) {
  Window* dialog = DialogOf(hwnd);
  if (!dialog || dialog->ended) return;
  dialog->ended = true;
  dialog->result = result;
  BackendEndDialog(*dialog);
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* control = Control(dialog, id);
  return control ? Handle(*control) : nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* window = FindWindow(hwnd);
  return window && window->kind == Kind::Control ? window->id : 0;
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Cleared first, so a missing control leaves an empty string in the buffer.
  buffer[0] = '\0';
  Window* control = Control(dialog, id);
  if (!control) return 0;
  // Leaves room for the terminator: ten characters into a buffer of 8 copy 7 and answer 7.
  const int length = static_cast<int>(std::min<std::size_t>(control->text.size(), size - 1));
  std::memcpy(buffer, control->text.data(), length);
  buffer[length] = '\0';
  return length;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  if (Window* control = Control(dialog, id)) {
    control->text = text ? text : "";
    BackendControlChanged(*control);
  }
}

// Signed output reads the low 16 bits: 65535 is written as "-1" when signed and "65535" when not.
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[8];
  if (isSigned) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(value)));
  } else {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  }
  SetDlgItemText(dialog, id, text);
}

// Accepts blanks around one decimal number: " 42 " gives 42, "12a" gives 0. Since 0 is also a
// valid value, only translated tells failure from a zero; it becomes TRUE on the last step alone.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  Window* control = Control(dialog, id);
  if (!control) return 0;
  const char* p = control->text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (isSigned && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    // Tested after each digit, so a long row of digits is refused before value can overflow.
    if (value > 65535) return 0;
  }
  while (*p == ' ') ++p;
  if (*p != '\0') return 0;
  if (negative) value = -value;
  // The sign is applied first, so "-32768" passes and "32768" does not. A negative value comes
  // back converted to UINT, for the caller to cast back.
  if (isSigned && (value < -32768 || value > 32767)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

// Works by id range, not by WS_GROUP, and sends no WM_COMMAND. A check outside the range clears
// every control in it.
void CheckRadioButton(HWND dialog, int first, int last, int check) {
  Window* d = DialogOf(dialog);
  if (!d) return;
  for (WORD handle : d->controls) {
    Window* control = FindWindow(handle);
    if (control->id < first || control->id > last) continue;
    control->checked = control->id == check;
    BackendControlChanged(*control);
  }
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  if (Window* control = Control(dialog, id)) {
    control->checked = check != 0;
    BackendControlChanged(*control);
  }
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  Window* control = Control(dialog, id);
  return control && control->checked ? BST_CHECKED : BST_UNCHECKED;
}

// An unknown handle leaves the focus alone, yet the current holder is still returned.
HWND SetFocus(HWND hwnd) {
  const WORD previous = S().focus;
  Window* window = FindWindow(hwnd);
  if (!window) return WindowFromWord(previous);
  S().focus = window->handle;
  if (window->kind == Kind::Control) {
    // The dialog also remembers its own focused control, apart from the global focus.
    if (Window* dialog = FindWindow(window->parent)) dialog->focus = window->handle;
  }
  BackendFocus(*window);
  return WindowFromWord(previous);
}
