// Pictures held in memory for the tests, and the netpbm files that outside tools read and write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace testsupport {

// Rows of blue, green, red bytes, row 0 on top (or rows of indices, one byte a pixel).
struct Picture {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<Bytes> Rows;
  bool operator==(const Picture& other) const = default;
};

// Noise: no writer can compress it much.
Picture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);
// Only values whose 8-bit grid index maps to themselves (channels of level 16k + 8, green 0).
Picture MakeGridPicture(std::uint32_t width, std::uint32_t height);
// Pixel (blue, green, red) whose grid index with the default masks (left red, right blue) is
// index: red = low nibble * 16, blue = high nibble * 16.
void GridPixel(std::uint8_t index, std::uint8_t* pixel);
// A picture whose grid indices are the given index rows.
Picture GridPictureOf(const Picture& indices);

// A binary PPM (P6) or PGM (P5) file, maxval up to 255 (widened to 255), comments allowed.
bool ReadPnm(const std::string& path, Picture& picture);
void WritePnm(const std::string& path, const Picture& picture, bool grey);

}  // namespace testsupport
