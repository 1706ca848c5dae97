#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/view.h"
#include "platform/messages.h"
#include "platform/scroll.h"
#include "platform/window.h"

std::int16_t DisplayBits = 0;
std::int16_t ScrollPosX = 0;
std::int16_t ScrollPosY = 0;

std::int16_t DisplayColorRequest() {
  // Depths of 9 to 15 would ask for more colours than a logical palette holds.
  if (DisplayBits < 0) return 1;
  if (DisplayBits >= 8) return 256;
  return static_cast<std::int16_t>(1 << DisplayBits);
}

namespace {

struct Extents {
  int clientWidth, clientHeight;
  int imageWidth, imageHeight;
};

// Shown pixels of a picture side at scale (1: the side itself).
int Scaled(int side, double scale) {
  return scale == 1.0 ? side : static_cast<int>(std::lround(side * scale));
}

Extents ViewExtents(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  const ImageDescriptor& d = ImageSlots[CurrentSlot].Descriptor;
  const double scale = ViewScale(window);
  return {client.right - client.left, client.bottom - client.top, Scaled(d.Width, scale),
          Scaled(d.Height, scale)};
}

// A line of the arrows and the bars' arrow buttons, in shown pixels.
constexpr int LINE_STEP = 16;

// The client size at the last WM_SIZE: the centre kept across a resize is that of this area.
int lastClientWidth = 0, lastClientHeight = 0;

// Below 0, or an image smaller than the client area: 0; past the end: image - client. Positions
// are 16-bit, so a band start beyond that is not reachable.
int ClampPosition(int position, int image, int client) {
  if (position < 0 || image < client) return 0;
  // With image 1000 and client 300, position 800 becomes 700; equal sizes give 0.
  return std::min({position, image - client, int{INT16_MAX}});
}

}  // namespace

void SetViewScrollRanges(HWND window) {
  const Extents e = ViewExtents(window);
  // A range with equal ends would hide the bar, so a picture that fits gets 0 to 1 while clamping
  // holds its position at 0.
  SetScrollRange(window, SB_VERT, 0,
                 e.imageHeight > e.clientHeight ? e.imageHeight - e.clientHeight : 1, TRUE);
  SetScrollRange(window, SB_HORZ, 0,
                 e.imageWidth > e.clientWidth ? e.imageWidth - e.clientWidth : 1, TRUE);
}

void ClampViewScroll(HWND window) {
  const Extents e = ViewExtents(window);
  ScrollPosX = static_cast<std::int16_t>(ClampPosition(ScrollPosX, e.imageWidth, e.clientWidth));
  ScrollPosY = static_cast<std::int16_t>(ClampPosition(ScrollPosY, e.imageHeight, e.clientHeight));
  // ViewPaint calls this in the middle of painting, so the bars are moved without invalidating the
  // window.
  if (GetScrollPos(window, SB_HORZ) != ScrollPosX) SetScrollPos(window, SB_HORZ, ScrollPosX, TRUE);
  if (GetScrollPos(window, SB_VERT) != ScrollPosY) SetScrollPos(window, SB_VERT, ScrollPosY, TRUE);
}

LRESULT ViewScroll(HWND window, UINT message, WPARAM code, LPARAM lParam) {
  if (ImageSlots[CurrentSlot].Pixels == nullptr) return 0;
  const bool vertical = message == WM_VSCROLL;
  const Extents e = ViewExtents(window);
  const int client = vertical ? e.clientHeight : e.clientWidth;
  const int image = vertical ? e.imageHeight : e.imageWidth;
  std::int16_t& stored = vertical ? ScrollPosY : ScrollPosX;
  const int page = client / 4;

  int position = stored;
  switch (code) {
    case SB_LINEUP:
      position -= LINE_STEP;
      break;
    case SB_LINEDOWN:
      position += LINE_STEP;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBTRACK:  // the picture follows the dragged thumb
    case SB_THUMBPOSITION:
      position = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam)));
      break;
    case SB_TOP:
      position = 0;
      break;
    default:  // SB_BOTTOM, SB_ENDSCROLL
      break;
  }
  stored = static_cast<std::int16_t>(ClampPosition(position, image, client));

  const int bar = vertical ? SB_VERT : SB_HORZ;
  if (GetScrollPos(window, bar) != stored) {
    SetScrollPos(window, bar, stored, TRUE);
    InvalidateRect(window, nullptr, FALSE);
  }
  return 0;
}

void ResetViewScale() {
  ViewZoom = 1.0;
  ViewFit = false;
  lastClientWidth = lastClientHeight = 0;
}

LRESULT ViewSize(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  const int oldWidth = lastClientWidth, oldHeight = lastClientHeight;
  lastClientWidth = client.right;
  lastClientHeight = client.bottom;
  if (oldWidth > 0 && oldHeight > 0 && ImageSlots[CurrentSlot].Pixels != nullptr) {
    // The picture's centre stays where it was.
    KeepViewCentre(window, ViewScaleFor(oldWidth, oldHeight), oldWidth, oldHeight);
    InvalidateRect(window, nullptr, TRUE);
    return ViewPaint(window);
  }
  SetViewScrollRanges(window);
  SendMessage(window, WM_VSCROLL, SB_TOP, 0);
  SendMessage(window, WM_HSCROLL, SB_TOP, 0);
  return ViewPaint(window);
}
