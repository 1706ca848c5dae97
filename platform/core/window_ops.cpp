// Windows and the message loop.
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/core/window_size.h"
#include "platform/menu.h"
#include "platform/paint.h"
#include "platform/window.h"

using namespace pcore;

namespace pcore {

// CreateWindow takes the client size from here and ignores its own width and height arguments.
int gDefaultClientWidth = 640;
int gDefaultClientHeight = 480;

void SetDefaultClientSize(int width, int height) {
  gDefaultClientWidth = width;
  gDefaultClientHeight = height;
}

void ClientResized(Window& window, int width, int height) {
  if (width == window.clientWidth && height == window.clientHeight) return;
  ResizeClient(window, width, height);
  // Either style bit marks the whole client area for repainting, whichever dimension changed.
  if (window.classStyle & (CS_HREDRAW | CS_VREDRAW)) {
    window.invalid = true;
    window.erase = true;
  }
  // Sent last, so the procedure runs with the framebuffer already resized. The width goes in the
  // low word and the height in the high word.
  SendMessage(Handle(window), WM_SIZE, 0,
              MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

}  // namespace pcore

BOOL RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return FALSE;
  // A name already taken is refused, so the first registration stays in force.
  if (S().classes.count(windowClass->lpszClassName)) return FALSE;
  // The menu name gets its own string, so CreateWindow can load the menu without relying on the
  // caller's pointer. Empty means the class has no menu.
  WindowClass entry{*windowClass, windowClass->lpszMenuName ? windowClass->lpszMenuName : ""};
  S().classes[windowClass->lpszClassName] = entry;
  return TRUE;
}

HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int /*x*/, int /*y*/, int /*width*/,
                  int /*height*/, HWND /*parent*/, HMENU menu, HINSTANCE instance,
                  void* /*param*/) {
  if (!className) return nullptr;
  auto found = S().classes.find(className);
  if (found == S().classes.end()) return nullptr;
  const WindowClass& windowClass = found->second;
  Window& window = NewWindow(Kind::Main);
  window.text = title ? title : "";
  window.style = style;
  window.procedure = windowClass.info.lpfnWndProc;
  window.classStyle = windowClass.info.style;
  window.icon = windowClass.info.hIcon;
  window.menu = menu;
  // A menu passed by the caller wins over the one named by the class.
  if (!window.menu && !windowClass.menuName.empty()) {
    window.menu = LoadMenu(instance, windowClass.menuName.c_str());
  }
  window.clientWidth = gDefaultClientWidth;
  window.clientHeight = gDefaultClientHeight;
  EraseClient(window);
  window.invalid = true;
  window.erase = true;
  BackendMainCreated(window);
  // The procedure may destroy the window while it handles WM_CREATE, which would leave the
  // reference dangling. From here on the window is looked up again by its handle.
  const WORD handle = window.handle;
  // An answer of -1 refuses the creation; the window then goes through DestroyWindow, so its
  // procedure still gets WM_DESTROY.
  if (SendMessage(Handle(window), WM_CREATE, 0, 0) == -1) {
    DestroyWindow(WindowFromWord(handle));
    return nullptr;
  }
  return FindWindow(handle) ? WindowFromWord(handle) : nullptr;
}

// The answer is the visibility before the call, not success. Every state except SW_HIDE sets
// WS_VISIBLE.
BOOL ShowWindow(HWND hwnd, int showState) {
  Window* window = FindWindow(hwnd);
  if (!window) return FALSE;
  const BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
  if (showState == SW_HIDE) {
    window->style &= ~WS_VISIBLE;
  } else {
    window->style |= WS_VISIBLE;
  }
  BackendShow(*window, showState);
  return wasVisible;
}

void UpdateWindow(HWND hwnd) {
  Window* window = FindWindow(hwnd);
  if (window && window->kind == Kind::Main && window->invalid) {
    // Calls the procedure directly, so the paint handler has run before this returns, ahead of
    // messages still in the queue.
    SendMessage(hwnd, WM_PAINT, 0, 0);
  }
}

// Modeless dialogs and main windows can be destroyed here; controls and modal dialogs answer
// FALSE.
BOOL DestroyWindow(HWND hwnd) {
  Window* window = FindWindow(hwnd);
  if (window && window->kind == Kind::Dialog && window->modeless) {
    RemoveDialog(*window);
    return TRUE;
  }
  if (!window || window->kind != Kind::Main) return FALSE;
  const WORD handle = window->handle;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // The WM_DESTROY handler may already have removed the window, so it is looked up again. The
  // backend is told while the window still exists.
  if (Window* still = FindWindow(handle)) {
    BackendMainDestroyed(*still);
    RemoveWindow(handle);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  return FindWindow(hwnd) ? TRUE : FALSE;
}

// Sources are tried in a fixed order: posted messages, quit, a held size change, painting, then
// backend input. A message posted before or after PostQuitMessage is therefore still delivered
// ahead of WM_QUIT.
BOOL GetMessage(MSG* msg, HWND /*window*/, UINT /*first*/, UINT /*last*/) {
  State& s = S();
  for (;;) {
    if (!s.posted.empty()) {
      *msg = s.posted.front();
      s.posted.pop_front();
      return TRUE;
    }
    if (s.quit) {
      // Cleared on delivery, so a later message loop does not end at once.
      s.quit = false;
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.exitCode), 0};
      return FALSE;
    }
    // A size change held back while a command ran comes before painting.
    if (Window* main = MainWindow(); main && main->pendingWidth >= 0) {
      const int width = main->pendingWidth, height = main->pendingHeight;
      // Reset to -1, meaning none held, before the call: WM_SIZE runs inside it, and a handler
      // that pumps messages would otherwise apply the same size again.
      main->pendingWidth = main->pendingHeight = -1;
      ClientResized(*main, width, height);
      // Starting over lets messages posted by the WM_SIZE handler go before painting.
      continue;
    }
    for (auto& [handle, window] : s.windows) {
      // Nothing here clears the flag, so WM_PAINT comes back on each pass that gets this far until
      // the window stops being invalid, and backend input waits.
      if (window->kind == Kind::Main && window->invalid) {
        *msg = MSG{WindowFromWord(handle), WM_PAINT, 0, 0};
        return TRUE;
      }
    }
    bool ended = false;
    // False without ended means the backend gave no message but may have posted one or changed the
    // window, so the loop checks all sources again.
    if (BackendNextInput(msg, &ended)) return TRUE;
    if (ended) {
      BackendNote("input ended");
      *msg = MSG{nullptr, WM_QUIT, 0, 0};
      return FALSE;
    }
  }
}

// Sees posted messages only; WM_QUIT and WM_PAINT come from GetMessage. The backend runs first so
// that whatever it posts is found by this same call.
BOOL PeekMessage(MSG* msg, HWND /*window*/, UINT /*first*/, UINT /*last*/, UINT remove) {
  BackendPeekInput();
  State& s = S();
  if (s.posted.empty()) return FALSE;
  if (msg) *msg = s.posted.front();
  if (remove & PM_REMOVE) s.posted.pop_front();
  return TRUE;
}

BOOL TranslateMessage(const MSG* /*msg*/) {
  return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return 0;
  }
}

// Only records the request; GetMessage turns it into WM_QUIT once the queue is empty. A second
// call before that replaces the exit code.
void PostQuitMessage(int exitCode) {
  S().quit = true;
  S().exitCode = exitCode;
  BackendNote("quit " + std::to_string(exitCode));
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is accepted and queued, but DispatchMessage drops such a message, so the loop
  // itself must handle it.
  if (hwnd && !FindWindow(hwnd)) return FALSE;
  S().posted.push_back(MSG{hwnd, message, wParam, lParam});
  return TRUE;
}

// Runs the procedure at once and returns its answer. Controls have none to call here and answer 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = FindWindow(hwnd);
  if (!window) return 0;
  switch (window->kind) {
    case Kind::Main:
      return window->procedure ? window->procedure(hwnd, message, wParam, lParam) : 0;
    case Kind::Dialog:
      return window->dialogProcedure ? window->dialogProcedure(hwnd, message, wParam, lParam) : 0;
    case Kind::Control:
      return 0;
  }
  return 0;
}

void SetWindowText(HWND hwnd, LPCSTR text) {
  Window* window = FindWindow(hwnd);
  if (!window) return;
  window->text = text ? text : "";
  if (window->kind == Kind::Control) {
    BackendControlChanged(*window);
    return;
  }
  if (window->kind == Kind::Main) BackendNote("caption " + window->text);
  BackendCaption(*window);
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  Window* window = FindWindow(hwnd);
  if (!buffer || size <= 0) return 0;
  // Emptied before the window is checked, so a missing window still leaves a valid empty string.
  buffer[0] = '\0';
  if (!window) return 0;
  // One byte is kept for the terminator: "caption" with size 4 copies "cap" and answers 3.
  const int length = static_cast<int>(std::min<std::size_t>(window->text.size(), size - 1));
  std::memcpy(buffer, window->text.data(), length);
  buffer[length] = '\0';
  return length;
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (Window* window = FindWindow(hwnd)) {
    rect->right = window->clientWidth;
    rect->bottom = window->clientHeight;
  }
}

void InvalidateRect(HWND hwnd, const RECT* /*rect*/, BOOL erase) {
  Window* window = FindWindow(hwnd);
  if (!window || window->kind != Kind::Main) return;
  // The whole client area is repainted: every caller invalidates all of it.
  window->invalid = true;
  // A pending erase stays set when a later call passes FALSE.
  if (erase) window->erase = true;
}

// Answers whether the window was disabled before the call, not whether the change worked.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* window = FindWindow(hwnd);
  if (!window) return FALSE;
  const BOOL wasDisabled = (window->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable) {
    window->style &= ~WS_DISABLED;
  } else {
    window->style |= WS_DISABLED;
  }
  if (window->kind == Kind::Control) BackendControlChanged(*window);
  return wasDisabled;
}
