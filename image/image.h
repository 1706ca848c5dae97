// A picture as a value: width x height pixels of 24 bits (blue, green, red), owned and move-only.
// Rows are kept bottom-up in one memory block (image/memory.h) with the slots' stride (width * 3
// rounded up to a multiple of 4) and one spare row, so a desktop slot can adopt the block of a
// decoded picture without a copy, and the allocation failure hooks reach every picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/memory.h"
#include "image/outcome.h"

class Image {
 public:
  Image() = default;
  ~Image();
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A black picture; IMG_ERR_NOMEM when the block cannot be had (or either size is 0, or the
  // block would exceed 4 GiB).
  static Result<Image> Make(std::uint32_t width, std::uint32_t height);
  // Takes over a locked-or-not block of (height + 1) * Stride(width) bytes or more, rows
  // bottom-up as a slot keeps them. nullptr or a block too small: an empty Image.
  static Image Adopt(MemHandle block, std::uint32_t width, std::uint32_t height);
  // Gives the block up (unlocked) for a slot; the Image is empty afterwards.
  MemHandle Release();
  // A copy, for the rare step that needs one (IMG_ERR_NOMEM when it cannot be had).
  Result<Image> Clone() const;

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  std::size_t Stride() const { return stride_; }
  bool Empty() const { return data_ == nullptr; }
  // Row y, 0 the top row, Width() pixels of 3 bytes and the stride's padding.
  std::uint8_t* Row(std::uint32_t y) { return data_ + (height_ - 1 - std::size_t{y}) * stride_; }
  const std::uint8_t* Row(std::uint32_t y) const {
    return data_ + (height_ - 1 - std::size_t{y}) * stride_;
  }
  // Bytes the block holds, for the memory budget.
  std::size_t BlockBytes() const { return (std::size_t{height_} + 1) * stride_; }

  static std::size_t StrideFor(std::uint32_t width) {
    return (std::size_t{width} * 3 + 3) & ~std::size_t{3};
  }

 private:
  void Free();
  MemHandle block_ = nullptr;
  std::uint8_t* data_ = nullptr;  // the block, locked while the Image lives
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::size_t stride_ = 0;
};
