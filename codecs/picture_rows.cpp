#include "codecs/picture_rows.h"

#include <cstring>
#include <new>
#include <vector>

#include "codecs/codec.h"

bool PictureBuffer::Obtain(std::uint32_t width, std::uint32_t height) {
  Width = width;
  Height = height;
  Pitch = static_cast<std::size_t>(width) * 3;
  // Room for a row buffer's worth of padding after the last row: sinks copy whole strides.
  Data.reset(new (std::nothrow) std::uint8_t[Pitch * height + 4]);
  return Data != nullptr;
}
