// The test side of the headless backend.
#include "platform/headless/script.h"

#include "platform/core/window_size.h"
#include "platform/headless/headless_state.h"
#include "platform/scroll.h"
#include "platform/window.h"

namespace headless {

// Gives tests the setters and readers of the one HeadlessState that H() creates on first use.
// Answers, dialog actions and user input are only queued here; the backend consumes them later,
// while the program runs its dialogs and message loop. Readers of the main window look at the
// core's live window and answer zeros or a default state when there is none. Reset has to come
// before a test's own setup, because it discards everything queued.
HeadlessState& H() {
  static HeadlessState state;
  return state;
}

// The result is a copy, so it can still be read after the control is destroyed.
ControlState StateOf(const pcore::Window& control) {
  ControlState state;
  state.exists = true;
  state.text = control.text;
  state.checked = control.checked;
  state.position = control.bar.position;
  state.minimum = control.bar.minimum;
  state.maximum = control.bar.maximum;
  state.focused = pcore::S().focus == control.handle;
  return state;
}

// Stored values are cleared too, so a test that imitates an earlier run must call SetStoredValue
// afterwards.
void Reset() {
  pcore::ResetState();
  H() = HeadlessState{};
  pcore::SetDefaultClientSize(640, 480);
}

void SetScreenDepth(int bitsPerPixel, int planes) {
  H().bits = bitsPerPixel;
  H().planes = planes;
}

// The default covers windows created later. An existing main window is resized during this call,
// whereas UserResize waits its turn in the input queue.
void SetClientSize(int width, int height) {
  pcore::SetDefaultClientSize(width, height);
  if (pcore::Window* main = pcore::MainWindow()) pcore::ClientResized(*main, width, height);
}

void AnswerMessageBox(int answer) {
  H().messageBoxAnswers.push_back(answer);
}
void AnswerFileDialog(const std::string& path, int filterIndex) {
  H().fileAnswers.push_back(FileAnswer{path, filterIndex});
}
// The empty optional takes a place in the queue, so a cancel can be scripted between two paths.
void CancelFileDialog() {
  H().fileAnswers.push_back(std::nullopt);
}

DialogAction Type(int id, const std::string& text) {
  return {DialogAction::Kind::Type, id, text, 0, 0, {}};
}
DialogAction Click(int id) {
  return {DialogAction::Kind::Click, id, {}, 0, 0, {}};
}
DialogAction Scroll(int id, int code, int position) {
  return {DialogAction::Kind::Scroll, id, {}, code, position, {}};
}
DialogAction Enter() {
  return {DialogAction::Kind::Enter, 0, {}, 0, 0, {}};
}
DialogAction Escape() {
  return {DialogAction::Kind::Escape, 0, {}, 0, 0, {}};
}
DialogAction Close() {
  return {DialogAction::Kind::Close, 0, {}, 0, 0, {}};
}
DialogAction Call(std::function<void(HWND dialog)> call) {
  return {DialogAction::Kind::Call, 0, {}, 0, 0, std::move(call)};
}

void ScriptDialog(std::vector<DialogAction> actions) {
  H().dialogScripts.push_back(std::move(actions));
}
// Sets the count instead of adding to it: a second call replaces what was left of the first.
void FailProcInstances(int n) {
  pcore::S().failProcInstances = n;
}

void UserCommand(int id) {
  H().input.push_back({UserInput::Kind::Command, id});
}
void UserScroll(int bar, int code, int position) {
  H().input.push_back({UserInput::Kind::Scroll, bar == SB_VERT ? 1 : 0, code, position});
}
void UserResize(int width, int height) {
  H().input.push_back({UserInput::Kind::Resize, width, height});
}
void UserDropFiles(const std::vector<std::string>& paths) {
  headless::UserInput input{UserInput::Kind::Drop};
  input.paths = paths;
  H().input.push_back(input);
}
void UserClose() {
  H().input.push_back({UserInput::Kind::Close});
}
void UserSysColorChange() {
  H().input.push_back({UserInput::Kind::SysColorChange});
}
void UserClick(int x, int y) {
  H().input.push_back({UserInput::Kind::Click, x, y});
}
void UserKey(int key) {
  H().input.push_back({UserInput::Kind::Key, key});
}

// Unlike BackendStoreValue it adds no transcript line, so a test's setup does not look like a save
// by the program.
void SetStoredValue(const std::string& key, const std::string& value) {
  H().storedValues[key] = value;
}
std::string StoredValue(const std::string& key) {
  const auto found = H().storedValues.find(key);
  return found == H().storedValues.end() ? std::string() : found->second;
}
int MainShowState() {
  return H().showState;
}

// Refers to the live list: later notes appear in it, and ClearTranscript or Reset empties it.
const std::vector<std::string>& Transcript() {
  return H().transcript;
}
void ClearTranscript() {
  H().transcript.clear();
}

std::vector<std::string> TranscriptOf(const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : H().transcript) {
    // Compares characters, not words: the prefix "menu 1" also finds "menu 12 checked".
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

int ClientWidth() {
  const pcore::Window* main = pcore::MainWindow();
  return main ? main->clientWidth : 0;
}

int ClientHeight() {
  const pcore::Window* main = pcore::MainWindow();
  return main ? main->clientHeight : 0;
}

Pixel PixelAt(int x, int y) {
  const pcore::Window* main = pcore::MainWindow();
  // Outside the client area the answer is 0, 0, 0, the same as a black pixel.
  if (!main || x < 0 || y < 0 || x >= main->clientWidth || y >= main->clientHeight) return {};
  // Rows follow each other without padding: at width 640 the point (3, 2) is element 2 * 640 + 3 =
  // 1283.
  const pcore::Rgb c = main->pixels[static_cast<std::size_t>(y) * main->clientWidth + x];
  return Pixel{c.red, c.green, c.blue};
}

Pixel WindowColor() {
  return Pixel{pcore::WINDOW_COLOR.red, pcore::WINDOW_COLOR.green, pcore::WINDOW_COLOR.blue};
}

ControlState LastDialogControl(int id) {
  // An open dialog answers first.
  for (auto& [handle, window] : pcore::S().windows) {
    if (window->kind != pcore::Kind::Dialog) continue;
    for (WORD c : window->controls) {
      const pcore::Window* control = pcore::FindWindow(c);
      if (control->id == id) return StateOf(*control);
    }
  }
  // Also reached when a dialog is open but has no such id, so the state may come from the dialog
  // destroyed last.
  auto found = H().lastDialog.find(id);
  return found == H().lastDialog.end() ? ControlState{} : found->second;
}

int ProcInstancesMade() {
  return pcore::S().procInstancesMade;
}
int ProcInstancesFreed() {
  return pcore::S().procInstancesFreed;
}

ControlState WindowScrollBar(int bar) {
  ControlState state;
  const pcore::Window* main = pcore::MainWindow();
  if (!main) return state;
  const pcore::ScrollBar& b = bar == SB_VERT ? main->vertical : main->horizontal;
  // Tells that there is a main window, not that the bar is visible; text, checked and focused keep
  // their defaults.
  state.exists = true;
  state.position = b.position;
  state.minimum = b.minimum;
  state.maximum = b.maximum;
  return state;
}

bool HelpOpen() {
  return H().helpOpen;
}

}  // namespace headless
