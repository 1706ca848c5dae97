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

std::int16_t DeliverRows(const ImageDescriptor& descriptor, const char* path,
                         const PictureBuffer& picture) {
  const RowSink sink = descriptor.Sink;
  const std::uint32_t height = picture.Height;
  std::vector<std::uint8_t> row;
  try {
    row.assign(picture.Pitch + 4, 0);
  } catch (const std::bad_alloc&) {
    return IMG_ERR_NOMEM;
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    ShowLoadProgress(path, y, height);
    if (sink == nullptr) continue;
    std::memcpy(row.data(), picture.Row(y), picture.Pitch);
    if (sink(row.data(), static_cast<std::uint16_t>(y)) != 0) return IMG_ABORTED;
  }
  ShowLoadDone(path);
  return IMG_OK;
}
