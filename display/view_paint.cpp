/*
 * Draws the visible part of the current slot's picture into a window's device context. A logical
 * palette is built and selected first, then a bitmap header is filled, and the pixels go out one
 * to one as a band of rows or, at any other scale, stretched from the picture rectangle under the
 * client area. Scroll positions must already be within range; ViewPaint clamps them before it
 * calls.
 */
#include <algorithm>
#include <cmath>

#include "display/view.h"
#include "platform/cursor.h"
#include "platform/memory_blocks.h"
#include "platform/paint.h"
#include "platform/window.h"

int PaintImage(HWND window, HDC dc, const std::uint8_t* pixels, std::int16_t scrollX,
               std::int16_t scrollY, const PaletteEntry* palette, int bitsPerPixel) {
  const ImageSlot& slot = ImageSlots[CurrentSlot];
  const int width = slot.Descriptor.Width;
  const int height = slot.Descriptor.Height;

  HCURSOR previousCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  RECT client;
  GetClientRect(window, &client);

  // Without memory for the palette description the band is drawn through the default palette.
  HPALETTE logical = nullptr;
  HPALETTE previousPalette = nullptr;
  if (HLOCAL description = LocalAlloc(LHND, sizeof(LOGPALETTE))) {
    if (auto* lp = static_cast<LOGPALETTE*>(LocalLock(description))) {
      lp->palVersion = LOGPALETTE_VERSION;
      lp->palNumEntries = LOGPALETTE_MAX_ENTRIES;
      for (int i = 0; i < LOGPALETTE_MAX_ENTRIES; ++i) {
        lp->palPalEntry[i] = PALETTEENTRY{palette[i].Red, palette[i].Green, palette[i].Blue, 0};
      }
      logical = CreatePalette(lp);
      LocalUnlock(description);
    }
    LocalFree(description);
  }
  if (logical != nullptr) {
    previousPalette = SelectPalette(dc, logical, FALSE);
    RealizePalette(dc);
  }

  int result = 0;
  if (HLOCAL headerBlock = LocalAlloc(LHND, sizeof(BITMAPINFO))) {
    if (auto* info = static_cast<BITMAPINFO*>(LocalLock(headerBlock))) {
      BITMAPINFOHEADER& h = info->bmiHeader;
      h.biSize = sizeof(BITMAPINFOHEADER);
      h.biWidth = width;
      // A positive height marks the rows as stored bottom-up, which is why both branches below
      // count source rows from the bottom.
      h.biHeight = height;
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(bitsPerPixel);
      h.biCompression = BI_RGB;
      for (int i = 0; i < 256; ++i) {
        info->bmiColors[i] = RGBQUAD{palette[i].Blue, palette[i].Green, palette[i].Red, 0};
      }
      const int clientWidth = client.right - client.left;
      const int clientHeight = client.bottom - client.top;
      const double scale = ViewScale(window);
      if (scale == 1.0) {
        const int lines = std::max(0, std::min(height, clientHeight));
        const int cols = std::max(0, std::min(width, clientWidth));
        // With height 600, 400 lines shown and scrollY 50, the band starts at stored row 150 and
        // ends at 549, which are picture rows 449 up to 50. A scrollY beyond height - lines would
        // wrap this unsigned value.
        const std::uint32_t bandRow = static_cast<std::uint32_t>(height - lines - scrollY);
        const std::uint8_t* band = pixels + bandRow * slot.Stride;
        SetDIBitsToDevice(dc, 1, 0, static_cast<DWORD>(cols), static_cast<DWORD>(lines), scrollX, 0,
                          0, static_cast<UINT>(lines), band, info, DIB_RGB_COLORS);
      } else {
        // The picture columns and rows under the client area, scaled to where they are shown.
        const int shownWidth = static_cast<int>(std::lround(width * scale));
        const int shownHeight = static_cast<int>(std::lround(height * scale));
        const int cols = std::max(0, std::min(shownWidth - scrollX, clientWidth));
        const int lines = std::max(0, std::min(shownHeight - scrollY, clientHeight));
        // Rounding outwards takes in picture pixels that are only partly visible. At scale 3 with
        // scrollX 100 and 200 columns shown, x0 is 33 and x1 is 100, so the stretch covers 99 to
        // 300 and starts at -1 in the window; whole source pixels keep their size while scrolling.
        const int x0 = std::clamp(static_cast<int>(std::floor(scrollX / scale)), 0, width);
        const int x1 = std::clamp(static_cast<int>(std::ceil((scrollX + cols) / scale)), x0, width);
        const int y0 = std::clamp(static_cast<int>(std::floor(scrollY / scale)), 0, height);
        const int y1 =
            std::clamp(static_cast<int>(std::ceil((scrollY + lines) / scale)), y0, height);
        const int left = static_cast<int>(std::lround(x0 * scale));
        const int top = static_cast<int>(std::lround(y0 * scale));
        const int right = static_cast<int>(std::lround(x1 * scale));
        const int bottom = static_cast<int>(std::lround(y1 * scale));
        if (x1 > x0 && y1 > y0) {
          // The source rectangle is measured from the bottom row: picture rows 10 to 60 of 100
          // start at 100 - 60 = 40.
          StretchDIBits(dc, left - scrollX, top - scrollY, right - left, bottom - top, x0,
                        height - y1, x1 - x0, y1 - y0, pixels, info, DIB_RGB_COLORS, SRCCOPY);
        }
      }
      LocalUnlock(headerBlock);
      result = 1;
    }
    LocalFree(headerBlock);
  }

  if (logical != nullptr) {
    // The old palette goes back first, since a palette must not be deleted while it is selected
    // into a device context.
    SelectPalette(dc, previousPalette, FALSE);
    DeleteObject(logical);
  }
  SetCursor(previousCursor);
  return result;
}
