// Scroll bars: the window's own horizontal and vertical bar, and scroll bar controls of dialogs.
// Positions change only when the program sets them: a click or drag becomes a scroll code sent
// as WM_HSCROLL or WM_VSCROLL, and the bar stays where it is until SetScrollPos.
#pragma once

#include "platform/types.h"

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;  // the window is a scroll bar control

// A position outside the range is brought into it. Both answer the previous position or range.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
void SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
void GetScrollRange(HWND window, int bar, int* minimum, int* maximum);
