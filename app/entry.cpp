/*
 * Registers the window class, creates the main window and pumps messages until the quit message
 * arrives. WM_CREATE is handled inside CreateWindow, so whatever its handler uses must be ready
 * before that call. MainWindow and ProgramInstance are globals shared with the commands and
 * dialogs.
 */
#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "image/caption.h"
#include "platform/cursor.h"
#include "platform/window.h"

HWND MainWindow = nullptr;
HINSTANCE ProgramInstance = nullptr;

namespace {
// Progress captions of the engine and the codecs go to the main window's title.
void ShowCaption(const char* caption) {
  // Captions that arrive before a window exists are dropped.
  if (MainWindow != nullptr) SetWindowText(MainWindow, caption);
}
}  // namespace

HWND StartProgram(HINSTANCE instance, HINSTANCE previous, int showState) {
  // A previous instance has already registered the class, so only the first one does it.
  if (previous == nullptr) {
    WNDCLASS windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WNDPROC;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIcon(instance, "TELK");
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = SysColorBrush(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = "MainMenu";
    windowClass.lpszClassName = MAIN_CLASS_NAME;
    RegisterClass(&windowClass);
  }
  // Instance and caption hook are set before CreateWindow because the About box already opens
  // during WM_CREATE.
  ProgramInstance = instance;
  SetCaptionHook(ShowCaption);
  MainWindow =
      CreateWindow(MAIN_CLASS_NAME, MAIN_WINDOW_TITLE,
                   WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, CW_USEDEFAULT, CW_USEDEFAULT,
                   CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  ShowWindow(MainWindow, showState);
  UpdateWindow(MainWindow);
  // Without the blocks the GIF codec answers out of memory; nothing else depends on them.
  AllocGifWorkBlocks();
  return MainWindow;
}

int RunMessageLoop() {
  MSG msg{};
  // GetMessage answers 0 for the quit message, whose wParam holds the code given to
  // PostQuitMessage.
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return msg.wParam;
}

int ProgramMain(HINSTANCE instance, HINSTANCE previous, LPSTR /*commandLine*/, int showState) {
  StartProgram(instance, previous, showState);
  return RunMessageLoop();
}
