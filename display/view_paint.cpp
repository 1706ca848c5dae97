/*
 * Draws the part of the current picture that the client area shows, straight from its stored rows.
 * The palette serves twice, as a logical palette realized on the device context and as the colour
 * table behind the bitmap header. Both descriptions live in temporary blocks that are released
 * before the return.
 */
#include <algorithm>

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
      // LHND memory starts zeroed, so header fields not set here are 0, which BI_RGB accepts.
      h.biSize = sizeof(BITMAPINFOHEADER);
      h.biWidth = width;
      h.biHeight = height;
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(bitsPerPixel);
      h.biCompression = BI_RGB;
      for (int i = 0; i < 256; ++i) {
        info->bmiColors[i] = RGBQUAD{palette[i].Blue, palette[i].Green, palette[i].Red, 0};
      }
      const int clientWidth = client.right - client.left;
      const int clientHeight = client.bottom - client.top;
      const int lines = std::max(0, std::min(height, clientHeight));
      const int cols = std::max(0, std::min(width, clientWidth));
      // Rows are stored bottom-up, so the band begins at the lowest visible one. With height 400,
      // a client height of 300 and scrollY 20, it starts at stored row 80 and ends at 379, which
      // is picture row 20 from the top. scrollY must not exceed height - lines, or the unsigned
      // row number wraps.
      const std::uint32_t bandRow = static_cast<std::uint32_t>(height - lines - scrollY);
      const std::uint8_t* band = pixels + bandRow * slot.Stride;
      SetDIBitsToDevice(dc, 1, 0, static_cast<DWORD>(cols), static_cast<DWORD>(lines), scrollX, 0,
                        0, static_cast<UINT>(lines), band, info, DIB_RGB_COLORS);
      LocalUnlock(headerBlock);
      result = 1;
    }
    LocalFree(headerBlock);
  }

  if (logical != nullptr) {
    // GDI does not delete a palette that is still selected, so the previous one goes back first.
    SelectPalette(dc, previousPalette, FALSE);
    DeleteObject(logical);
  }
  SetCursor(previousCursor);
  return result;
}
