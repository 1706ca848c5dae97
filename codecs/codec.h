// What every codec shares: its operation shapes, limits, progress captions and byte helpers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "image/image_store.h"
#include "image/result.h"

inline constexpr std::uint16_t MAX_IMAGE_WIDTH = 1024;
inline constexpr std::size_t ROW_BUFFER_SIZE = 3072;
inline constexpr std::uint32_t PROGRESS_INTERVAL = 20;
// The widest picture a program may raise the limit to: its rows still fit a 16-bit Stride.
inline constexpr std::uint16_t LARGE_IMAGE_WIDTH = 16383;

// The widest picture the codecs read and write, and so the length of their row buffers
// (3 bytes a pixel). MAX_IMAGE_WIDTH unless a program raises it at start-up.
std::uint16_t ImageWidthLimit();
// Sets the limit; a width of 0 or above LARGE_IMAGE_WIDTH is taken as LARGE_IMAGE_WIDTH.
void SetImageWidthLimit(std::uint16_t width);
// Empty when a picture this wide is read under the current limit; otherwise the message for
// the user, "the picture is 21844 pixels wide; at most 1024 are read". Asked before a pixel
// block is obtained, so that a header's claim costs no memory.
std::string WidthLimitProblem(std::uint32_t width);
// Bytes of a codec's row buffer under the current limit: a slot's Stride at the widest width
// (what PutRow and GetRow copy), and room for the converters' four-byte stores.
std::size_t RowBufferSize();
// A zero-filled buffer of size bytes (so every byte a sink copies is written), or nullptr when
// it cannot be had: the codec then answers IMG_ERR_NOMEM.
using RowBuffer = std::unique_ptr<std::uint8_t[]>;
RowBuffer NewRowBuffer(std::size_t size);

// read-info, load and save all take the descriptor and the path as the caller built it.
using CodecOperation = std::int16_t (*)(ImageDescriptor& descriptor, const char* path);

// "Orvanel - Loading <path>: <n>%" / "Orvanel - Writing <path>: <n>%", shown when count (rows
// done so far) is a multiple of PROGRESS_INTERVAL; the Done forms show 100%.
void ShowLoadProgress(const char* path, std::uint32_t count, std::uint32_t height);
void ShowWriteProgress(const char* path, std::uint32_t count, std::uint32_t height);
void ShowLoadDone(const char* path);
void ShowWriteDone(const char* path);

// 1 at the first differing byte, 0 when all count bytes are equal (or count is 0).
int CompareBytes(const void* first, const void* second, std::size_t count);
void CopyBytes(void* destination, const void* source, std::size_t count);
// Inline: the decoders fill runs with it.
inline void FillBytes(void* destination, std::uint8_t value, std::size_t count) {
  if (count != 0) std::memset(destination, value, count);
}

// Little-endian field access for headers.
inline std::uint16_t ReadLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Eight bytes as a little-endian number, for decoders that take their input a word at a time.
inline std::uint64_t ReadLE64(const std::uint8_t* p) {
  std::uint64_t value;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, 8);
  } else {
    value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  }
  return value;
}
inline void WriteLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// DataSize as every header reader computes it: ceil(width / 8) * bits * height, in 32 bits.
inline std::uint32_t ImageDataSize(std::uint16_t width, std::uint16_t height, std::uint16_t bits) {
  return static_cast<std::uint32_t>((width + 7u) / 8u) * bits * height;
}
