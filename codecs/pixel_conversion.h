// Pixel conversions to 24-bit rows (blue, green, red) shared by the Targa and bitmap loaders:
// palette indices, 5-5-5 words, 24-bit and 32-bit values.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/image_store.h"

enum class PixelFormat : std::uint8_t { Indexed8, Rgb555, Bgr24, Bgrx32 };

// The palette as row bytes: entry i is blue | green << 8 | red << 16.
struct PaletteTable {
  std::uint32_t Entry[PALETTE_ENTRIES];
};

inline void BuildPaletteTable(const ImageDescriptor& descriptor, PaletteTable& table) {
  for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
    const PaletteEntry& e = descriptor.Palette[i];
    table.Entry[i] = static_cast<std::uint32_t>(e.Blue) |
                     (static_cast<std::uint32_t>(e.Green) << 8) |
                     (static_cast<std::uint32_t>(e.Red) << 16);
  }
}

// A little-endian 15/16-bit word: each 5-bit component times 8, bit 15 ignored.
inline void Convert555(std::uint32_t w, std::uint8_t* bgr) {
  bgr[0] = static_cast<std::uint8_t>((w & 31u) << 3);
  bgr[1] = static_cast<std::uint8_t>(((w >> 5) & 31u) << 3);
  bgr[2] = static_cast<std::uint8_t>(((w >> 10) & 31u) << 3);
}

// Converts count values of src into count * 3 bytes of dst; writes nothing past them.
inline void ConvertPixels(PixelFormat format, const std::uint8_t* src, std::uint8_t* dst,
                          std::uint32_t count, const PaletteTable& table) {
  if (count == 0) return;
  switch (format) {
    case PixelFormat::Indexed8: {
      // Four-byte stores for all but the last pixel, whose fourth byte lies past the row.
      for (std::uint32_t i = 0; i + 1 < count; ++i) {
        std::memcpy(dst + 3 * i, &table.Entry[src[i]], 4);
      }
      const std::uint32_t v = table.Entry[src[count - 1]];
      std::uint8_t* last = dst + 3 * (count - 1);
      last[0] = static_cast<std::uint8_t>(v);
      last[1] = static_cast<std::uint8_t>(v >> 8);
      last[2] = static_cast<std::uint8_t>(v >> 16);
      break;
    }
    case PixelFormat::Rgb555:
      for (std::uint32_t i = 0; i < count; ++i) {
        Convert555(static_cast<std::uint32_t>(src[2 * i]) |
                       (static_cast<std::uint32_t>(src[2 * i + 1]) << 8),
                   dst + 3 * i);
      }
      break;
    case PixelFormat::Bgr24:
      std::memcpy(dst, src, static_cast<std::size_t>(count) * 3);
      break;
    case PixelFormat::Bgrx32:
      for (std::uint32_t i = 0; i < count; ++i) {
        dst[3 * i] = src[4 * i];
        dst[3 * i + 1] = src[4 * i + 1];
        dst[3 * i + 2] = src[4 * i + 2];
      }
      break;
  }
}
