// Convert > "Glasses Calibration...": the ghost chart of the current glasses over the whole
// screen; a click on the band where the squares vanish, once in each eye's column, sets the
// session's leaks and keeps them for the next start, one entry a kind of glasses.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "anaglyph/ghost.h"
#include "anaglyph/ghost_chart.h"
#include "anaglyph/modes.h"
#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "display/view.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/stored_values.h"
#include "platform/window.h"

namespace {

// Indexed by the GLASSES_ values. The names are part of the stored keys, so renaming or reordering
// them would detach leaks already kept.
constexpr const char* GLASSES_KEYS[GLASSES_COUNT] = {"red-blue", "red-green", "red-cyan",
                                                     "green-magenta", "amber-blue"};

// Glasses out of range share the red-blue key.
std::string KeyOf(std::uint8_t glasses) {
  return std::string("ghost/") + GLASSES_KEYS[glasses < GLASSES_COUNT ? glasses : 0];
}

// The defaults are the idle state: assigning a fresh Calibration ends a session, forgets both
// marks and releases the chart. Index 0 of marked is the left eye, -1 means not clicked yet.
struct Calibration {
  bool active = false;
  std::uint8_t left = 0, right = 0;  // the eyes' channel sets
  int marked[2] = {-1, -1};          // the band clicked in each eye's column
  int width = 0, height = 0;         // of the chart drawn
  std::vector<std::uint8_t> dib;     // bottom-up rows, 4-byte aligned
};
Calibration calibration;

// Draws the chart at the client's size into the DIB; false when it cannot be drawn there.
bool RenderChart(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  std::vector<std::uint8_t> pixels;
  // The sizes are checked before the casts to 16 bits could cut them. On failure the chart drawn
  // before stays in place, with its width and height.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      !RenderCalibrationChart(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                              calibration.left, calibration.right, calibration.marked, pixels)) {
    return false;
  }
  // Rows are padded to a multiple of four bytes, as a DIB needs: a width of 1366 takes 4098 bytes
  // and gets a stride of 4100.
  const std::size_t stride = (3u * width + 3) / 4 * 4;
  calibration.dib.assign(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    std::copy_n(&pixels[3u * width * y], 3u * width,
                &calibration.dib[stride * static_cast<std::size_t>(height - 1 - y)]);
  }
  calibration.width = width;
  calibration.height = height;
  return true;
}

void Redraw(HWND window) {
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = calibration.width;
  // A positive height marks the rows as bottom-up, which is the order RenderChart writes by
  // flipping them.
  info.bmiHeader.biHeight = calibration.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  SetDIBitsToDevice(
      dc, 0, 0, static_cast<DWORD>(calibration.width), static_cast<DWORD>(calibration.height), 0, 0,
      0, static_cast<UINT>(calibration.height), calibration.dib.data(), &info, DIB_RGB_COLORS);
  EndPaint(window, &paint);
}

void Leave(HWND window) {
  // The state is reset before ShowWindow, so that a WM_SIZE sent by it is no longer taken for the
  // chart's.
  calibration = Calibration{};
  ShowWindow(window, SW_SHOWNORMAL);
  // The picture and its scroll bars come back as they were.
  ViewSize(window);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

// Writes the shortest digits that read back as the same double, with a point in any locale, so
// stored leaks survive a round trip.
std::string Percent(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// A click off the bands does nothing. Until both eyes have a mark, a second click in the same
// column replaces the first and the chart is drawn again; the mark that completes the pair ends
// the session.
void Click(HWND window, int x, int y) {
  int eye = 0, band = 0;
  if (!ChartBandAt(static_cast<std::uint16_t>(calibration.width),
                   static_cast<std::uint16_t>(calibration.height), x, y, eye, band)) {
    return;
  }
  calibration.marked[eye] = band;
  if (calibration.marked[0] < 0 || calibration.marked[1] < 0) {
    if (RenderChart(window)) Redraw(window);
    return;
  }
  // The leaks must be taken from the marks here, because Leave clears them.
  GhostSettings = {ChartBandLeak(calibration.marked[0]), ChartBandLeak(calibration.marked[1])};
  StoreGhostLeaks(ModeSettings.Glasses, GhostSettings);
  Leave(window);
  const std::string text = "Ghost compensation: left eye " + Percent(GhostSettings.LeftLeak) +
                           "%, right eye " + Percent(GhostSettings.RightLeak) + "%.";
  MessageBox(window, text.c_str(), "Glasses Calibration", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// Reads the "left,right" text that StoreGhostLeaks writes. leaks changes only when both numbers
// are complete and in range.
bool LoadGhostLeaks(std::uint8_t glasses, GhostSettingsRecord& leaks) {
  std::string value;
  if (!LoadStoredValue(KeyOf(glasses), value)) return false;
  const std::size_t comma = value.find(',');
  if (comma == std::string::npos) return false;
  // With nothing before the comma the end-pointer check still passes, and it is this -1 that fails
  // the range check.
  double left = -1, right = -1;
  const char* text = value.c_str();
  const auto first = std::from_chars(text, text + comma, left);
  const auto second = std::from_chars(text + comma + 1, text + value.size(), right);
  // Both numbers must use up their text, so "1,2,3" is refused. The range test is written as a
  // negation so that a NaN fails it as well.
  if (first.ptr != text + comma || second.ptr != text + value.size() ||
      !(left >= 0 && left <= GHOST_LEAK_LIMIT && right >= 0 && right <= GHOST_LEAK_LIMIT)) {
    return false;
  }
  leaks = {left, right};
  return true;
}

void StoreGhostLeaks(std::uint8_t glasses, const GhostSettingsRecord& leaks) {
  StoreValue(KeyOf(glasses), Percent(leaks.LeftLeak) + "," + Percent(leaks.RightLeak));
}

// Without a usable entry both leaks become 0. ModeSettings.Glasses must be set before the call,
// since it selects the entry.
void RestoreGhostLeaks() {
  GhostSettingsRecord leaks{0, 0};
  LoadGhostLeaks(ModeSettings.Glasses, leaks);
  GhostSettings = leaks;
}

LRESULT CalibrationCommand(HWND window) {
  calibration = Calibration{};
  GhostChannels(calibration.left, calibration.right);
  // Channels and the active flag are set before the window grows, so a WM_SIZE during ShowWindow
  // already draws the chart.
  calibration.active = true;
  ShowWindow(window, SW_SHOWFULLSCREEN);
  if (!RenderChart(window)) {
    Leave(window);
    MessageBox(window,
               "Error - No chart for these channels: the eyes must each have channels of their "
               "own (choose glasses in the Mode dialog).",
               "Error", MB_OK | MB_ICONHAND);
    return 0;
  }
  Redraw(window);
  return 0;
}

// True means the message is used up; false leaves it to the caller's usual handling.
bool CalibrationMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!calibration.active) return false;
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return true;
    case WM_SIZE:
      // Marks are band numbers, not positions, so they stay valid at the new size.
      if (RenderChart(window)) Redraw(window);
      return true;
    case WM_LBUTTONDOWN:
      Click(window, LOWORD(lParam), HIWORD(lParam));
      return true;
    case WM_KEYDOWN:
      // Escape leaves the current and stored leaks as they are; other keys are swallowed.
      if (wParam == VK_ESCAPE) Leave(window);
      return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
      return true;  // the chart fits the screen: nothing to scroll
    case WM_COMMAND:
      // Any other command ends the calibration first, changing nothing.
      Leave(window);
      return false;
    default:
      return false;
  }
}
