// The image view: the current slot's picture in the main window's client area, drawn through a
// logical palette and scrolled by the window's own scroll bars.
#pragma once

#include <cstdint>

#include "image/image_store.h"
#include "platform/types.h"

// The screen's colour depth as the program counts it (8 or 24 in practice), set at start-up.
extern std::int16_t DisplayBits;
// First image column and row shown at the client area's left and top edge.
extern std::int16_t ScrollPosX;
extern std::int16_t ScrollPosY;

// The view's scale: 1 shows each pixel once. With ViewFit the whole picture fits the client
// area, the scale following its size. Scroll positions count shown (scaled) pixels.
extern double ViewZoom;
extern bool ViewFit;
// The scale the current slot's picture is shown at now.
double ViewScale(HWND window);
// IDM_ZOOM_IN, IDM_ZOOM_OUT, IDM_ACTUAL_SIZE or IDM_FIT_WINDOW: the new scale, the point at the
// centre of the client area kept there.
LRESULT ViewZoomCommand(HWND window, WPARAM command);
// Each pixel once again, as at start.
void ResetViewScale();
// The scale for a client area of width x height (ViewZoom unless ViewFit).
double ViewScaleFor(int clientWidth, int clientHeight);
// After the scale or the client area changed: the picture point that was at the centre of the
// shown part (under oldScale, in a client area of oldWidth x oldHeight) is at the centre again.
void KeepViewCentre(HWND window, double oldScale, int oldWidth, int oldHeight);

// When set, paints the client area in place of the current slot (a preview); false: the slot
// is painted as usual.
extern bool (*ViewOverlay)(HWND window, HDC dc);

// Colours to ask the reduction for on this screen: 1 << DisplayBits, at most 256.
std::int16_t DisplayColorRequest();

// Draws the visible band of the current slot; 1 when drawn, 0 when the bitmap header could not
// be had. pixels is the locked pixel block of the current slot.
int PaintImage(HWND window, HDC dc, const std::uint8_t* pixels, std::int16_t scrollX,
               std::int16_t scrollY, const PaletteEntry* palette, int bitsPerPixel);
// Both scroll ranges for the current slot's image (0 to 1 when it fits).
void SetViewScrollRanges(HWND window);
// Brings ScrollPosX and ScrollPosY into the current image's ranges.
void ClampViewScroll(HWND window);

// The messages and commands of the main window that the view carries out.
LRESULT ViewPaint(HWND window);
LRESULT ViewSize(HWND window);
LRESULT ViewScroll(HWND window, UINT message, WPARAM code, LPARAM lParam);
LRESULT ViewSysColorChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// IDM_VIEW_LEFT, IDM_VIEW_RIGHT or IDM_VIEW_ANAGLYPH.
LRESULT ViewCommand(HWND window, UINT message, WPARAM command, LPARAM lParam);
