// Windows bitmap codec: reads uncompressed files with the 40-byte information header
// (or a longer one) or the 12-byte core header, of 8, 16 (5-5-5), 24 and 32 bits per pixel, into
// 24-bit rows; writes uncompressed files of 24 bits, or of 8 bits with a 256-entry colour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "image/image_store.h"

inline constexpr std::size_t BMP_HEADER_READ_SIZE = 54;  // first bytes read by read-info and load
inline constexpr std::uint32_t BMP_CORE_HEADER_SIZE = 12;

// What the first 54 bytes of a bitmap file say.
struct BmpHeader {
  std::uint32_t FileSize;
  std::uint32_t PixelOffset;  // offset 10: where the rows start
  std::uint32_t HeaderSize;   // 12: core variant
  std::uint32_t Compression;  // 0 for the core variant
  std::uint32_t ColorTableOffset;
  std::uint32_t Width;   // as stored (32 bits; 16 for the core variant)
  std::uint32_t Height;  // magnitude of the stored height
  bool TopFirst;         // the stored height was negative: rows top first
  std::uint16_t BitsPerPixel;
  bool Core;
};

// Parses 54 bytes that start with "BM". IMG_OK, or IMG_ERR_FORMAT for a compression field other
// than 0, a bit count other than 1, 2, 4, 8, 16, 24 and 32, or a width or height that does not
// fit 16 bits.
std::int16_t ParseBmpHeader(const std::uint8_t* bytes, BmpHeader& header);
// Bytes a stored row takes: pixel bytes rounded up to a multiple of 4.
std::uint32_t BmpRowSize(std::uint32_t width, std::uint16_t bitsPerPixel);

// The 54 header bytes SaveBmp writes (a 40-byte information header, rows bottom first), for
// 24 bits or for 8 bits with a 256-entry colour table that follows them.
void FormatBmpSaveHeader(std::uint16_t width, std::uint16_t height, bool indexed,
                         std::uint8_t* bytes);

std::int16_t ReadBmpInfo(ImageDescriptor& descriptor, const char* path);
// ReadBmpInfo on an open file positioned at its start.
std::int16_t ReadBmpHeaderFrom(InputFile* in, ImageDescriptor& descriptor, BmpHeader& header);
std::int16_t LoadBmp(ImageDescriptor& descriptor, const char* path);
// Defined by the desktop's layer (app/engine/descriptor_savers.cpp): its 8-bit pictures take the
// grid indices of the desktop's settings.
std::int16_t SaveBmp(ImageDescriptor& descriptor, const char* path);
