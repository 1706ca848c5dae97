// The fixed 16 x 16 palette of 8-bit anaglyphs: the low four bits of an index are the left eye's
// level, the high four bits the right eye's.
#pragma once

#include <cstdint>

#include "image/image_store.h"

void BuildGridPalette(ImageDescriptor& descriptor, std::uint8_t leftMask, std::uint8_t rightMask);
// pixel: blue, green, red bytes.
std::uint8_t GridIndex(const std::uint8_t* pixel, std::uint8_t leftMask, std::uint8_t rightMask);

// Byte offsets within a pixel that GridIndex reads for each eye, or -1 where the eye's bits
// cannot change the colour shown. Writers compute them once per file.
struct GridChannels {
  int Left;
  int Right;
};
GridChannels GridIndexChannels(std::uint8_t leftMask, std::uint8_t rightMask);
// Maps width pixels of row (blue, green, red) to indices.
void GridIndexRow(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width,
                  GridChannels channels);
