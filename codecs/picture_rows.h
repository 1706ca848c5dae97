// Row traffic of the codecs whose libraries work on whole pictures (JPEG, WebP, interlaced PNG):
// a decoded picture handed to the descriptor's Sink row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/image_store.h"

// A picture of width x height, 3 bytes a pixel (blue, green, red), rows top first, pitch bytes
// apart. Uninitialised when obtained.
struct PictureBuffer {
  std::unique_ptr<std::uint8_t[]> Data;
  std::uint32_t Width = 0, Height = 0;
  std::size_t Pitch = 0;
  // False when the memory cannot be had.
  bool Obtain(std::uint32_t width, std::uint32_t height);
  std::uint8_t* Row(std::uint32_t y) const { return Data.get() + y * Pitch; }
};

// Hands rows 0 to height - 1 of picture to descriptor.Sink with load progress captions.
// IMG_OK, IMG_ABORTED when the sink stops, IMG_ERR_NOMEM when no row buffer can be had.
std::int16_t DeliverRows(const ImageDescriptor& descriptor, const char* path,
                         const PictureBuffer& picture);
