// The view's scale: the zoom steps, fitting the window, and keeping the picture's centre where
// it was when the scale or the client area changes.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "display/view.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/scroll.h"
#include "platform/window.h"

double ViewZoom = 1.0;
bool ViewFit = false;

namespace {

constexpr WPARAM ZOOM_IN = 211, ZOOM_OUT = 212, ACTUAL_SIZE = 213, FIT_WINDOW = 214;
// Must stay ascending: zooming in takes the first larger step, zooming out the last smaller one,
// and the two ends bound the fitted scale.
constexpr double ZOOM_STEPS[] = {0.125, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 1, 1.5, 2, 3, 4, 6, 8};

}  // namespace

double ViewScaleFor(int clientWidth, int clientHeight) {
  if (!ViewFit) return ViewZoom;
  const ImageDescriptor& d = ImageSlots[CurrentSlot].Descriptor;
  // Without a picture or a client area there is no ratio to form, and a zero side would divide by
  // zero.
  if (d.Width == 0 || d.Height == 0 || clientWidth <= 0 || clientHeight <= 0) return 1.0;
  // The tighter side decides: a 1000 x 500 picture in a 500 x 400 area gives min(0.5, 0.8) = 0.5.
  const double scale = std::min(static_cast<double>(clientWidth) / d.Width,
                                static_cast<double>(clientHeight) / d.Height);
  return std::clamp(scale, ZOOM_STEPS[0], ZOOM_STEPS[std::size(ZOOM_STEPS) - 1]);
}

double ViewScale(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return ViewScaleFor(client.right, client.bottom);
}

// Expects ViewZoom and ViewFit to be new already but the scroll positions still old. Scroll 100 in
// a 400 wide area at scale 1 has its centre at picture column 300; at scale 2 the position becomes
// 600 - 200 = 400.
void KeepViewCentre(HWND window, double oldScale, int oldWidth, int oldHeight) {
  const ImageDescriptor& d = ImageSlots[CurrentSlot].Descriptor;
  const double scale = ViewScale(window);
  RECT client;
  GetClientRect(window, &client);
  // The picture point at the centre of what was shown, in picture pixels.
  const double centreX =
      (ScrollPosX + std::min<double>(oldWidth, d.Width * oldScale) / 2) / oldScale;
  const double centreY =
      (ScrollPosY + std::min<double>(oldHeight, d.Height * oldScale) / 2) / oldScale;
  const auto position = [](double centre, double scale, int client) {
    return static_cast<std::int16_t>(
        std::clamp(std::lround(centre * scale - client / 2.0), 0L, long{INT16_MAX}));
  };
  ScrollPosX = position(centreX, scale, client.right);
  ScrollPosY = position(centreY, scale, client.bottom);
  // The ranges go first, because SetScrollPos holds a position to the bar's current range.
  SetViewScrollRanges(window);
  ClampViewScroll(window);
}

LRESULT ViewZoomCommand(HWND window, WPARAM command) {
  // Taken before ViewZoom or ViewFit changes, as KeepViewCentre needs the old scale.
  const double before = ViewScale(window);
  RECT client;
  GetClientRect(window, &client);
  switch (command) {
    case ZOOM_IN:
    case ZOOM_OUT: {
      double next = before;
      if (command == ZOOM_IN) {
        for (double step : ZOOM_STEPS) {
          // The small margin keeps rounding from choosing the current scale again. From a fitted
          // 0.8, zooming in gives 1 and out gives 2/3; at either end next stays as it was.
          if (step > before + 1e-9) {
            next = step;
            break;
          }
        }
      } else {
        for (double step : ZOOM_STEPS) {
          if (step < before - 1e-9) next = step;
        }
      }
      ViewZoom = next;
      ViewFit = false;
      break;
    }
    case ACTUAL_SIZE:
      ViewZoom = 1.0;
      ViewFit = false;
      break;
    case FIT_WINDOW:
      ViewFit = true;
      break;
    default:
      return 0;
  }
  CheckMenuItem(GetMenu(window), FIT_WINDOW, MF_BYCOMMAND | (ViewFit ? MF_CHECKED : MF_UNCHECKED));
  KeepViewCentre(window, before, client.right, client.bottom);
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
  return 0;
}
