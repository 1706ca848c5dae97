// Basic types of the windowing layer: integer widths of the 16-bit program, opaque handles,
// rectangles, points and the message record.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = std::int16_t;  // answers of dialog procedures and most operations
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint16_t;    // message numbers, ids, flags
using WPARAM = std::uint16_t;  // the 16-bit message parameter
using LPARAM = std::int32_t;   // the 32-bit message parameter
using LRESULT = std::int32_t;  // the answer of a window procedure
using LPSTR = char*;
using LPCSTR = const char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque. Window handles are small numbers (1 to 65535) so that one fits into a word
// of a message parameter, as WM_HSCROLL and WM_COMMAND carry them; never dereference a handle.
struct PlatformWindow;
struct PlatformMenu;
struct PlatformInstance;
struct PlatformDC;
struct PlatformPalette;
struct PlatformCursor;
struct PlatformIcon;
struct PlatformBrush;
using HWND = PlatformWindow*;
using HMENU = PlatformMenu*;
using HINSTANCE = PlatformInstance*;
using HDC = PlatformDC*;
using HPALETTE = PlatformPalette*;
using HCURSOR = PlatformCursor*;
using HICON = PlatformIcon*;
using HBRUSH = PlatformBrush*;

inline constexpr WORD LOWORD(DWORD value) {
  return static_cast<WORD>(value & 0xFFFFu);
}
inline constexpr WORD HIWORD(DWORD value) {
  return static_cast<WORD>((value >> 16) & 0xFFFFu);
}
inline constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return MAKELONG(low, high);
}

// A window handle as the word a message parameter carries, and back.
inline WORD WordFromWindow(HWND window) {
  return static_cast<WORD>(reinterpret_cast<std::uintptr_t>(window) & 0xFFFFu);
}
inline HWND WindowFromWord(WORD word) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(word));
}

struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};

struct POINT {
  int x;
  int y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
