// Painting: device contexts of the client area, the screen's depth, logical palettes and
// device-independent bitmap output.
#pragma once

#include "platform/types.h"

// GetDeviceCaps indexes.
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int RASTERCAPS = 38;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int RC_PALETTE = 0x0100;  // RASTERCAPS bit of a palette screen

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// A device context of the window's client area.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
// Erases the invalid part with the class background when it was invalidated with erasing,
// and validates the client area.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

inline constexpr WORD LOGPALETTE_VERSION = 0x300;
inline constexpr int LOGPALETTE_MAX_ENTRIES = 256;

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[LOGPALETTE_MAX_ENTRIES];
};

HPALETTE CreatePalette(const LOGPALETTE* palette);
// Answers the palette selected before (nullptr for the default one).
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
// Answers the number of entries mapped into the system palette.
UINT RealizePalette(HDC dc);
BOOL DeleteObject(HPALETTE palette);

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
  DWORD biSize;  // 40
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up
  WORD biPlanes;
  WORD biBitCount;  // 8 or 24
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

// Draws a bottom-up device-independent bitmap band: scan lines startScan to startScan +
// scanLines - 1 (counted from the bitmap's bottom) are at bits, each row padded to 4 bytes. The
// source rectangle of width x height has its lower-left corner at (srcX, srcY) in bitmap
// coordinates; it lands with its top-left corner at (destX, destY), clipped to the client
// area. Below 24 bits per pixel a palette screen shows each pixel as the nearest entry of the
// realized logical palette. Answers the number of scan lines drawn.
int SetDIBitsToDevice(HDC dc, int destX, int destY, DWORD width, DWORD height, int srcX, int srcY,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT colorUse);

inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Draws the source rectangle of srcWidth x srcHeight pixels, its lower-left corner at (srcX, srcY)
// of the whole bottom-up bitmap at bits (info's width and height), scaled to destWidth x
// destHeight with its top-left corner at (destX, destY), clipped to the client area. The
// backend scales smoothly (Qt's smooth transformation; the headless one takes the nearest
// pixel). Answers the number of destination rows drawn, 0 on a bad request.
int StretchDIBits(HDC dc, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT colorUse, DWORD rop);
