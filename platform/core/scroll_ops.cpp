// Scroll bar positions and ranges: they change only through these calls.
#include <algorithm>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/scroll.h"

using namespace pcore;

namespace {

// Answers nullptr for a missing window and for a bar its kind lacks: SB_CTL fits only a control,
// SB_HORZ and SB_VERT only a main window. Callers test just this result, which also tells them the
// window pointer can be dereferenced.
ScrollBar* BarOf(Window* window, int bar) {
  if (!window) return nullptr;
  if (bar == SB_CTL) return window->kind == Kind::Control ? &window->bar : nullptr;
  if (window->kind != Kind::Main) return nullptr;
  if (bar == SB_HORZ) return &window->horizontal;
  if (bar == SB_VERT) return &window->vertical;
  return nullptr;
}

// The limits are ordered first because std::clamp is undefined when low exceeds high. With minimum
// 10 and maximum 0, position 15 becomes 10.
int Clamp(const ScrollBar& bar, int position) {
  const int low = std::min(bar.minimum, bar.maximum);
  const int high = std::max(bar.minimum, bar.maximum);
  return std::clamp(position, low, high);
}

}  // namespace

int SetScrollPos(HWND hwnd, int bar, int position, BOOL /*redraw*/) {
  Window* window = FindWindow(hwnd);
  ScrollBar* state = BarOf(window, bar);
  if (!state) return 0;
  const int previous = state->position;
  state->position = Clamp(*state, position);
  BackendScrollChanged(*window, bar);
  return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
  ScrollBar* state = BarOf(FindWindow(hwnd), bar);
  return state ? state->position : 0;
}

void SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, BOOL /*redraw*/) {
  Window* window = FindWindow(hwnd);
  ScrollBar* state = BarOf(window, bar);
  if (!state) return;
  state->minimum = minimum;
  state->maximum = maximum;
  // The old position may lie outside the new range: 80 under a range of 0 to 50 becomes 50.
  state->position = Clamp(*state, state->position);
  BackendScrollChanged(*window, bar);
}

void GetScrollRange(HWND hwnd, int bar, int* minimum, int* maximum) {
  ScrollBar* state = BarOf(FindWindow(hwnd), bar);
  if (minimum) *minimum = state ? state->minimum : 0;
  if (maximum) *maximum = state ? state->maximum : 0;
}
