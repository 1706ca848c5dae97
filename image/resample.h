// Resampling of a slot's picture (stb_image_resize): area averaging along a side that shrinks,
// an interpolating cubic along one that grows.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/outcome.h"

// Replaces the current slot's pixel block by one of width x height holding the picture
// resampled, and sets the slot's and its descriptor's sizes. 0 on success (also when the size
// is already that); 4 (out of memory, the codecs' IMG_ERR_NOMEM) when the new block or the
// resampler's work memory cannot be had, or when the slot holds no picture or either size is 0;
// the slot is then unchanged.
std::int16_t ResampleSlot(std::uint16_t width, std::uint16_t height);

// The same filters on a picture as a value: a new picture of width x height. IMG_ERR_NOMEM (with
// the cause) when either size is 0, the picture is empty, or memory cannot be had.
Result<Image> ResampleImage(const Image& image, std::uint32_t width, std::uint32_t height);
