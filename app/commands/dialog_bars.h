// The stepping rule the dialogs' own scroll bars share: a line is 1, a page 10, SB_LEFT (Home)
// goes to the minimum and SB_RIGHT (End) to the maximum, and a dragged thumb counts when it is
// released.
#pragma once

#include <cstdint>

#include "platform/messages.h"
#include "platform/scroll.h"

// The bar's new position for a WM_HSCROLL code, kept within minimum..maximum.
inline int SteppedBarPosition(HWND bar, WPARAM code, LPARAM lParam, int minimum, int maximum) {
  int position = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINELEFT:
      position -= 1;
      break;
    case SB_LINERIGHT:
      position += 1;
      break;
    case SB_PAGELEFT:
      position -= 10;
      break;
    case SB_PAGERIGHT:
      position += 10;
      break;
    case SB_THUMBPOSITION:
      position = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam)));
      break;
    case SB_LEFT:
      position = minimum;
      break;
    case SB_RIGHT:
      position = maximum;
      break;
    default:  // SB_THUMBTRACK, SB_ENDSCROLL: the label follows a drag on release
      break;
  }
  if (position < minimum) position = minimum;
  if (position > maximum) position = maximum;
  return position;
}
