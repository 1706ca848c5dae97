#include <cstring>
#include <new>

#include "codecs/picture_internal.h"

namespace picture_internal {

StoredRowsReader::~StoredRowsReader() {
  CloseInput(in_);
}

Error StoredRowsReader::ReadFailure() const {
  return MakeError(IMG_ERR_READ, path_, "the file ends before its last row (or cannot be read)");
}

Result<void> StoredRowsReader::ReadRowsAt(std::uint32_t first, RowBlock rows, std::uint32_t count) {
  if (!unreadable_.empty()) return MakeError(IMG_ERR_FORMAT, path_, unreadable_);
  if (rawOffset_ == 0) return PictureReader::ReadRowsAt(first, rows, count);
  const std::uint32_t height = info_.Height;
  if (first > height || count > height - first) {
    return MakeError(IMG_ERR_READ, path_, "rows past the picture's end were asked for");
  }
  if (count == 0) return {};
  const std::size_t bytes = std::size_t{info_.Width} * 3;
  // The rows asked for lie one after another in the file: one read for all of them, straight
  // into the rows when they are laid out as the file keeps them.
  const std::uint64_t firstStored = bottomUp_ ? height - (first + count) : first;
  const std::uint64_t offset = rawOffset_ + firstStored * rawRowBytes_;
  const std::size_t total = static_cast<std::size_t>(count * rawRowBytes_);
  const auto pitch = static_cast<std::ptrdiff_t>(rawRowBytes_);
  if (rows.Pitch == (bottomUp_ ? -pitch : pitch)) {
    // Up to the last row's pixels: its padding may lie past the caller's block.
    std::uint8_t* lowest = bottomUp_ ? rows.Row(count - 1) : rows.First;
    if (!ReadInputAt(in_, offset, lowest, total - (rawRowBytes_ - bytes))) return ReadFailure();
    return {};
  }
  try {
    if (chunk_.size() < total) chunk_.resize(total);
  } catch (const std::bad_alloc&) {
    return MakeError(IMG_ERR_NOMEM, path_);
  }
  if (!ReadInputAt(in_, offset, chunk_.data(), total)) return ReadFailure();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t k = bottomUp_ ? count - 1 - i : i;
    std::memcpy(rows.Row(i), chunk_.data() + std::size_t{k} * rawRowBytes_, bytes);
  }
  return {};
}

Result<void> StoredRowsReader::ReadRows(RowBlock rows, std::uint32_t count) {
  if (!unreadable_.empty()) return MakeError(IMG_ERR_FORMAT, path_, unreadable_);
  const std::uint32_t height = info_.Height;
  if (rowsRead_ > height || count > height - rowsRead_) {
    return MakeError(IMG_ERR_READ, path_, "rows past the picture's end were asked for");
  }
  if (!bottomUp_) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (DecodeStoredRow(rows.Row(i)) != IMG_OK) return ReadFailure();
      ++storedDone_;
      ++rowsRead_;
    }
    return {};
  }
  if (rawOffset_ != 0) {
    Result<void> done = ReadRowsAt(rowsRead_, rows, count);
    if (done) rowsRead_ += count;
    return done;
  }
  if (whole_.Empty()) {
    Result<Image> made = Image::Make(info_.Width, height);
    if (!made) return MakeError(IMG_ERR_NOMEM, path_, made.Failure().Cause);
    whole_ = std::move(made).Value();
    for (std::uint32_t k = storedDone_; k < height; ++k) {
      if (DecodeStoredRow(whole_.Row(height - 1 - k)) != IMG_OK) return ReadFailure();
      ++storedDone_;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(rows.Row(i), whole_.Row(rowsRead_ + i), std::size_t{info_.Width} * 3);
  }
  rowsRead_ += count;
  return {};
}

Result<void> StoredRowsReader::ReadAll(RowBlock rows, const RowsArrived& arrived) {
  if (!unreadable_.empty()) return MakeError(IMG_ERR_FORMAT, path_, unreadable_);
  const std::uint32_t height = info_.Height;
  if (!bottomUp_ || rowsRead_ != 0 || rawOffset_ != 0 || storedDone_ != 0) {
    return PictureReader::ReadAll(rows, arrived);
  }
  // Straight into the rows, in the file's order.
  for (std::uint32_t k = 0; k < height; ++k) {
    if (DecodeStoredRow(rows.Row(height - 1 - k)) != IMG_OK) return ReadFailure();
    ++storedDone_;
  }
  rowsRead_ = height;
  if (arrived) arrived(0, height);
  return {};
}

}  // namespace picture_internal
