// Small image files for tests of the batch run and the commands: 24-bit Targa files with a
// known pattern, a 4-bit bitmap.
#pragma once

#include <cstdint>
#include <string>

#include "support/bytes.h"
#include "support/temp_dir.h"

namespace testsupport {

// Uncompressed 24-bit Targa, top row first; pixel (x, y) has blue x + seed, green y, red seed.
inline void WriteTga24(const std::string& path, std::uint16_t width, std::uint16_t height,
                       std::uint8_t seed = 0) {
  Bytes b{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, width);
  Put16(b, height);
  b.push_back(24);
  b.push_back(0x20);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      b.push_back(static_cast<std::uint8_t>(x + seed));
      b.push_back(static_cast<std::uint8_t>(y));
      b.push_back(seed);
    }
  }
  WriteFileBytes(path, b);
}

// Uncompressed 24-bit bitmap, bottom row first in the file; the same pixels as WriteTga24.
inline void WriteBmp24(const std::string& path, std::uint16_t width, std::uint16_t height,
                       std::uint8_t seed = 0) {
  const std::uint32_t rowSize = ((width * 24u + 31u) / 32u) * 4u;
  Bytes b{'B', 'M'};
  Put32(b, 54 + rowSize * height);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, width);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, rowSize * height);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (std::uint32_t y = height; y-- > 0;) {
    for (std::uint32_t x = 0; x < width; ++x) {
      b.push_back(static_cast<std::uint8_t>(x + seed));
      b.push_back(static_cast<std::uint8_t>(y));
      b.push_back(seed);
    }
    b.insert(b.end(), rowSize - width * 3u, 0);
  }
  WriteFileBytes(path, b);
}

// A 4-bit bitmap (16 colours): its header reads, its depth is refused.
inline void WriteBmp4(const std::string& path, std::uint16_t width, std::uint16_t height) {
  const std::uint32_t rowSize = ((width * 4u + 31u) / 32u) * 4u;
  const std::uint32_t offset = 14 + 40 + 16 * 4;
  Bytes b{'B', 'M'};
  Put32(b, offset + rowSize * height);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, width);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, 4);
  Put32(b, 0);
  Put32(b, rowSize * height);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 16);
  Put32(b, 0);
  for (int i = 0; i < 16; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 17);
    b.insert(b.end(), {v, v, v, 0});
  }
  b.insert(b.end(), static_cast<std::size_t>(rowSize) * height, 0x12);
  WriteFileBytes(path, b);
}

// The bits-per-pixel field of a Targa (byte 16) or bitmap (bytes 28, 29) file.
inline int FileDepth(const std::string& path) {
  const Bytes b = ReadFileBytes(path);
  if (b.size() >= 30 && b[0] == 'B' && b[1] == 'M') return b[28] | (b[29] << 8);
  if (b.size() >= 18) return b[16];
  return -1;
}

}  // namespace testsupport
