// A picture in a buffer of its own, for the libraries that work on whole pictures top row first
// (JPEG turned by its EXIF orientation, WebP animations and encoding).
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
