// The main window: class declaration, creation, the message loop and the caption.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"

// The program's window procedure and dialog procedures.
using WindowProcedure = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

inline constexpr int CW_USEDEFAULT = -32768;

// Show states.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
// The platform's own: the window covers the whole screen, without frame or menu bar, until a
// ShowWindow with another state.
inline constexpr int SW_SHOWFULLSCREEN = 0x100;

// System colours; a class background is the brush of colour + 1 (see SysColorBrush).
inline constexpr int COLOR_WINDOW = 5;

struct WNDCLASS {
  UINT style;
  WindowProcedure lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;  // menu resource name, or nullptr
  LPCSTR lpszClassName;
};

// The brush a class background names by a system colour: SysColorBrush(COLOR_WINDOW + 1).
inline HBRUSH SysColorBrush(int colorPlusOne) {
  return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(colorPlusOne));
}

// The program's entry point, called by PlatformMain. previous is always nullptr: every run of
// the program is a process of its own.
using ProgramEntry = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                             int showState);

// The process's main(): sets up the backend, calls entry and returns its exit code.
int PlatformMain(int argc, char** argv, ProgramEntry entry);

BOOL RegisterClass(const WNDCLASS* windowClass);
// Creates a top-level window of a registered class; WM_CREATE reaches the class's procedure
// before this returns. nullptr when the class is unknown or WM_CREATE answered -1.
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL ShowWindow(HWND window, int showState);
void UpdateWindow(HWND window);   // delivers a pending WM_PAINT at once
BOOL DestroyWindow(HWND window);  // sends WM_DESTROY, then removes the window
BOOL IsWindow(HWND window);

// Waits for the next message. FALSE when it is WM_QUIT (msg->wParam holds the exit code).
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
// Lets waiting input through (a modeless dialog's controls reach its procedure) without
// waiting; then answers whether a posted message is waiting, copying it to msg and, with
// PM_REMOVE, taking it from the queue.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Default handling: WM_CLOSE destroys the window; everything else answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure (or a dialog's procedure) and returns its answer.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The new caption shows at once, also in the middle of a long command.
void SetWindowText(HWND window, LPCSTR text);
// Copies at most size - 1 characters and a terminator; returns the length copied.
int GetWindowText(HWND window, LPSTR buffer, int size);
void GetClientRect(HWND window, RECT* rect);
// rect nullptr = the whole client area; erase = fill with the class background when painted.
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL EnableWindow(HWND window, BOOL enable);
