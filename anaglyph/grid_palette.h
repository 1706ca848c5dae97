// The fixed 16 x 16 palette of 8-bit anaglyphs: the low four bits of an index are the left eye's
// level, the high four bits the right eye's.
#pragma once

#include <cstdint>

#include "image/image_store.h"

void BuildGridPalette(ImageDescriptor& descriptor, std::uint8_t leftMask, std::uint8_t rightMask);
// The 256 entries of that palette (entry 16 i + j: the right eye's level i, the left eye's j).
void GridPaletteEntries(std::uint8_t leftMask, std::uint8_t rightMask, PaletteEntry* palette);
// pixel: blue, green, red bytes.
std::uint8_t GridIndex(const std::uint8_t* pixel, std::uint8_t leftMask, std::uint8_t rightMask);

// Byte offsets within a pixel that GridIndex reads for each eye, or -1 where the eye's bits
// cannot change the colour shown; computed once per picture.
struct GridChannels {
  int Left;
  int Right;
};
GridChannels GridIndexChannels(std::uint8_t leftMask, std::uint8_t rightMask);
// Maps width pixels of row (blue, green, red) to indices.
void GridIndexRow(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width,
                  GridChannels channels);

// GridIndex over a row with the channel offsets fixed at compile time, so the loop vectorizes.
template <int L, int R>
inline void GridIndexRowFixed(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) {
    indices[x] = static_cast<std::uint8_t>((row[3 * x + R] & 0xF0) + (row[3 * x + L] >> 4));
  }
}

// The same as GridIndexRow, faster for the usual channel choices.
inline void GridIndexRowFast(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width,
                             GridChannels channels) {
#define ORVANEL_GRID_CASE(l, r)                        \
  if (channels.Left == (l) && channels.Right == (r)) { \
    GridIndexRowFixed<l, r>(row, indices, width);      \
    return;                                            \
  }
  ORVANEL_GRID_CASE(2, 0)
  ORVANEL_GRID_CASE(0, 2)
  ORVANEL_GRID_CASE(2, 1)
  ORVANEL_GRID_CASE(1, 2)
  ORVANEL_GRID_CASE(1, 0)
  ORVANEL_GRID_CASE(0, 1)
  ORVANEL_GRID_CASE(0, 0)
  ORVANEL_GRID_CASE(1, 1)
  ORVANEL_GRID_CASE(2, 2)
#undef ORVANEL_GRID_CASE
  GridIndexRow(row, indices, width, channels);
}
