/*
 * Keeps each picture in one memory block that stays locked from adoption until it is freed or
 * released. Make sizes and allocates the block, then Adopt locks it and fills in the fields; Clone
 * goes through Make too. A move passes the block on and leaves the source empty, so a single
 * object unlocks and frees it.
 */
#include "image/image.h"

#include <cstring>
#include <limits>
#include <utility>

Image::~Image() {
  Free();
}

Image::Image(Image&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)) {}

Image& Image::operator=(Image&& other) noexcept {
  // Without this test, assigning a picture to itself would free its own block first.
  if (this != &other) {
    Free();
    block_ = std::exchange(other.block_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
  }
  return *this;
}

void Image::Free() {
  if (block_ != nullptr) {
    MemUnlock(block_);
    MemFree(block_);
  }
  block_ = nullptr;
  data_ = nullptr;
  width_ = height_ = 0;
  stride_ = 0;
}

Result<Image> Image::Make(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return MakeError(IMG_ERR_NOMEM, {}, "the picture is empty");
  const std::size_t bytes = (std::size_t{height} + 1) * StrideFor(width);
  // MemAlloc takes a 32-bit size, so a larger one is refused before the cast could cut it down.
  if (bytes > std::numeric_limits<std::uint32_t>::max()) {
    return MakeError(IMG_ERR_NOMEM, {}, "the picture needs more than 4 GiB");
  }
  MemHandle block = MemAlloc(static_cast<std::uint32_t>(bytes));
  if (block == nullptr) return MakeError(IMG_ERR_NOMEM, {}, "not enough memory");
  Image image = Adopt(block, width, height);
  // Empty here means the lock failed, and Adopt has already freed the block.
  if (image.Empty()) return MakeError(IMG_ERR_NOMEM, {}, "not enough memory");
  return image;
}

Image Image::Adopt(MemHandle block, std::uint32_t width, std::uint32_t height) {
  Image image;
  if (block == nullptr || width == 0 || height == 0) return image;
  const std::size_t stride = StrideFor(width);
  if (MemSize(block) < (std::size_t{height} + 1) * stride) return image;
  std::uint8_t* data = MemLock(block);
  if (data == nullptr) {
    MemFree(block);
    return image;
  }
  image.block_ = block;
  image.data_ = data;
  image.width_ = width;
  image.height_ = height;
  image.stride_ = stride;
  return image;
}

MemHandle Image::Release() {
  MemHandle block = block_;
  // Undoes the lock from Adopt; freeing the block is now up to the caller.
  if (block != nullptr) MemUnlock(block);
  block_ = nullptr;
  data_ = nullptr;
  width_ = height_ = 0;
  stride_ = 0;
  return block;
}

Result<Image> Image::Clone() const {
  if (Empty()) return Image{};
  Result<Image> copy = Make(width_, height_);
  if (!copy) return copy;
  // Equal sizes give equal layouts, so one copy covers the padding and the spare row too.
  std::memcpy(copy.Value().data_, data_, BlockBytes());
  return copy;
}
