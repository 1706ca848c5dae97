// Headless presentation: nothing is shown; the script answers and the transcript records.
#include "platform/core/backend.h"

#include "platform/core/dialog_model.h"
#include "platform/core/window_size.h"
#include "platform/headless/headless_state.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/window.h"

using namespace pcore;
using headless::H;

namespace pcore {

// Feeds the window core from the state behind H(): each scripted answer or action is taken from
// the front of its queue and used once, with a fallback when the queue is empty. BackendNextInput
// turns queued user input into messages. Dialog scripts go through Perform, run in one go by
// BackendRunDialog for modal dialogs or one action at a time by BackendPeekInput for modeless
// ones. Stored values, the show state and the controls of a destroyed dialog are written to the
// same state for tests to read.
void BackendNote(const std::string& line) {
  H().transcript.push_back(line);
}
int BackendScreenBits() {
  return H().bits;
}
int BackendScreenPlanes() {
  return H().planes;
}

void BackendMainCreated(Window&) {}
void BackendMainDestroyed(Window&) {}
// Records top-level windows only, so showing a child window does not change what MainShowState
// answers.
void BackendShow(Window& window, int showState) {
  if (window.parent == 0) H().showState = showState;
}

// Leaves value untouched when the key is absent, so a default the caller put there survives.
bool BackendLoadValue(const std::string& key, std::string& value) {
  const auto found = H().storedValues.find(key);
  if (found == H().storedValues.end()) return false;
  value = found->second;
  return true;
}

void BackendStoreValue(const std::string& key, const std::string& value) {
  H().storedValues[key] = value;
  BackendNote("store " + key + " = " + value);
}
void BackendCaption(Window&) {}
void BackendMenuItemChanged(Window&, MenuItem&) {}
void BackendMenuBarChanged(Window&) {}
void BackendScrollChanged(Window&, int) {}
void BackendControlChanged(Window&) {}
void BackendFocus(Window&) {}
void BackendPresent(Window&) {}
void BackendCursor(HCURSOR) {}

// False with *ended set means the script has run out; false alone means an entry was consumed
// without yielding a message. *ended is written only in the first case, so the caller must clear
// it beforehand.
bool BackendNextInput(MSG* message, bool* ended) {
  auto& input = H().input;
  if (input.empty()) {
    *ended = true;
    return false;
  }
  // Copied and popped before it is acted on, because ClientResized sends WM_SIZE into program
  // code, which must not find the same entry still at the front.
  const headless::UserInput next = input.front();
  input.pop_front();
  Window* main = MainWindow();
  // The entry is already popped here, so without a main window it is dropped, not kept for a later
  // one.
  if (!main) return false;
  const HWND window = Handle(*main);
  switch (next.kind) {
    case headless::UserInput::Kind::Command:
      *message = MSG{window, WM_COMMAND, static_cast<WPARAM>(next.a), 0};
      return true;
    case headless::UserInput::Kind::Scroll:
      *message = MSG{window, static_cast<UINT>(next.a == 1 ? WM_VSCROLL : WM_HSCROLL),
                     static_cast<WPARAM>(next.b), MAKELPARAM(static_cast<WORD>(next.c), 0)};
      return true;
    case headless::UserInput::Kind::Resize:
      ClientResized(*main, next.a, next.b);
      return false;
    case headless::UserInput::Kind::Close:
      *message = MSG{window, WM_CLOSE, 0, 0};
      return true;
    case headless::UserInput::Kind::SysColorChange:
      *message = MSG{window, WM_SYSCOLORCHANGE, 0, 0};
      return true;
    case headless::UserInput::Kind::Drop:
      DropFiles(*main, next.paths);  // posted
      return false;
    // x goes in the low word and y in the high word: 10, 20 gives 20 * 65536 + 10 = 1310730.
    case headless::UserInput::Kind::Click:
      *message = MSG{window, WM_LBUTTONDOWN, 0,
                     MAKELPARAM(static_cast<WORD>(next.a), static_cast<WORD>(next.b))};
      return true;
    case headless::UserInput::Kind::Key:
      *message = MSG{window, WM_KEYDOWN, static_cast<WPARAM>(next.a), 0};
      return true;
  }
  return false;
}

namespace {

// One user action in the dialog d.
void Perform(Window& dialog, const headless::DialogAction& action) {
  Window* d = &dialog;
  // Only Type uses this match, the first control with the id whatever its class. For an unknown id
  // it stays null and Type does nothing.
  Window* control = nullptr;
  for (WORD c : d->controls) {
    Window* w = FindWindow(c);
    if (w->id == action.id) {
      control = w;
      break;
    }
  }
  using Kind = headless::DialogAction::Kind;
  switch (action.kind) {
    case Kind::Type:
      if (control) TypeInto(*control, action.text);
      break;
    case Kind::Click:
      // A shared id: the button is the one that is clicked.
      for (WORD c : d->controls) {
        Window* w = FindWindow(c);
        if (w->id == action.id && IsClass(*w, "button")) {
          // The click can run the dialog procedure, so the loop over d->controls is left right
          // after it.
          ClickControl(*d, *w);
          break;
        }
      }
      break;
    case Kind::Scroll:
      // The bar id may be shared with a button: the scroll bar is the one that scrolls.
      for (WORD c : d->controls) {
        Window* w = FindWindow(c);
        if (w->id == action.id && IsClass(*w, "scrollbar")) {
          ScrollControl(*d, *w, action.code, action.position);
          break;
        }
      }
      break;
    case Kind::Enter:
      PressEnter(*d);
      break;
    case Kind::Escape:
    case Kind::Close:
      PressCancel(*d);
      break;
    case Kind::Call:
      if (action.call) action.call(Handle(*d));
      break;
  }
}

}  // namespace

void BackendRunDialog(Window& dialog) {
  const WORD handle = dialog.handle;
  const std::string name = dialog.dialogTemplate->Name;
  std::vector<headless::DialogAction> actions{headless::Enter()};
  if (!H().dialogScripts.empty()) {
    // Taken off the queue before any action runs, so a dialog opened by one of the actions gets
    // the next list.
    actions = std::move(H().dialogScripts.front());
    H().dialogScripts.pop_front();
  }
  for (const headless::DialogAction& action : actions) {
    // Looked up afresh each time, since the previous action may have destroyed the window or ended
    // the dialog; the remaining actions are then skipped.
    Window* d = FindWindow(handle);
    if (!d || d->ended) break;
    Perform(*d, action);
  }
  Window* d = FindWindow(handle);
  if (d && !d->ended) {
    BackendNote("dialog " + name + " left open");
    d->ended = true;
    d->result = -1;
  }
}

void BackendEndDialog(Window&) {}

void BackendShowModeless(Window& dialog) {
  // Its script runs one action each time the program lets input through.
  if (!H().dialogScripts.empty()) {
    H().modelessActions[dialog.handle] = std::move(H().dialogScripts.front());
    H().dialogScripts.pop_front();
  }
}

// Performs at most one action per call, from the first dialog in handle order that has one left. A
// list emptied by its last action is removed on a later call, which then moves on to the next
// dialog.
void BackendPeekInput() {
  for (auto it = H().modelessActions.begin(); it != H().modelessActions.end();) {
    Window* dialog = FindWindow(it->first);
    if (!dialog || it->second.empty()) {
      it = H().modelessActions.erase(it);
      continue;
    }
    // Copied and erased before Perform, which can reach program code that peeks again; the same
    // action must not run twice.
    const headless::DialogAction action = it->second.front();
    it->second.erase(it->second.begin());
    Perform(*dialog, action);
    return;
  }
}

void BackendDialogDestroyed(Window& dialog) {
  H().lastDialog.clear();
  for (WORD c : dialog.controls) {
    const Window* control = FindWindow(c);
    // Of two controls with the same id the first is kept, as in LastDialogControl's search of an
    // open dialog.
    if (!H().lastDialog.count(control->id)) {
      H().lastDialog[control->id] = headless::StateOf(*control);
    }
  }
}

int BackendMessageBox(Window*, const std::string&, const std::string&, UINT type) {
  int answer = IDOK;
  // The low four bits select the button set; the icon bits above them do not affect the answer.
  const UINT buttons = type & 0x0F;
  if (!H().messageBoxAnswers.empty()) {
    answer = H().messageBoxAnswers.front();
    H().messageBoxAnswers.pop_front();
  } else if (buttons == MB_YESNOCANCEL) {
    return IDNO;  // the question of something extra: an unscripted run goes on as before
  }
  if (buttons == MB_YESNOCANCEL) return answer == IDYES || answer == IDNO ? answer : IDCANCEL;
  // A scripted answer is fitted to the buttons shown: IDOK is neither IDNO nor IDCANCEL, so here
  // it becomes IDYES.
  if (buttons == MB_YESNO) return answer == IDNO || answer == IDCANCEL ? IDNO : IDYES;
  if (buttons != MB_OKCANCEL) answer = IDOK;
  return answer;
}

// An empty queue and a queued nullopt both cancel, leaving request and path as they were.
bool BackendFileDialog(bool, OPENFILENAME& request, std::string* path, bool*) {
  if (H().fileAnswers.empty()) return false;
  const std::optional<headless::FileAnswer> answer = H().fileAnswers.front();
  H().fileAnswers.pop_front();
  if (!answer) return false;
  *path = answer->path;
  if (answer->filterIndex > 0) request.nFilterIndex = static_cast<DWORD>(answer->filterIndex);
  return true;
}

// target must already hold targetWidth * targetHeight pixels, as they are assigned by index. Going
// from 4 columns to 6, x = 0 to 5 reads columns 0, 0, 1, 2, 2, 3.
void BackendScale(const std::vector<Rgb>& source, int sourceWidth, int sourceHeight,
                  std::vector<Rgb>& target, int targetWidth, int targetHeight) {
  // The nearest pixel: deterministic, and easy for a test to predict.
  for (int y = 0; y < targetHeight; ++y) {
    // The wider type keeps the product from overflowing int, and y < targetHeight keeps sy below
    // sourceHeight.
    const int sy = static_cast<int>((static_cast<long long>(y) * sourceHeight) / targetHeight);
    for (int x = 0; x < targetWidth; ++x) {
      const int sx = static_cast<int>((static_cast<long long>(x) * sourceWidth) / targetWidth);
      target[static_cast<std::size_t>(y) * targetWidth + x] =
          source[static_cast<std::size_t>(sy) * sourceWidth + sx];
    }
  }
}

bool BackendHelp(Window*, UINT command, const std::string& path) {
  if (command == HELP_QUIT) {
    H().helpOpen = false;
    return true;
  }
  H().helpOpen = !path.empty();
  return H().helpOpen;
}

}  // namespace pcore
