/*
 * Hands out a picture's rows top first from a file that may store them bottom first, and writes
 * uncompressed 24-bit rows to a new one. Where rawOffset_ is nonzero, ReadRowsAt computes a row's
 * place and reads any range directly; otherwise DecodeStoredRow yields rows strictly in file
 * order. storedDone_ counts rows decoded in that order, rowsRead_ those handed out, and ReadRows
 * and ReadAll both rely on them. A writer sends its header at creation, then its rows, and needs
 * Finish to keep the file.
 */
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
  // Subtracting instead of testing first + count keeps a huge count from wrapping past the check.
  if (first > height || count > height - first) {
    return MakeError(IMG_ERR_READ, path_, "rows past the picture's end were asked for");
  }
  if (count == 0) return {};
  const std::size_t bytes = std::size_t{info_.Width} * 3;
  // The rows asked for lie one after another in the file: one read for all of them, straight
  // into the rows when they are laid out as the file keeps them.
  const std::uint64_t firstStored = bottomUp_ ? height - (first + count) : first;
  // Bottom first with height 10, first 2 and count 3, firstStored is 5: stored rows 5 to 7 hold
  // picture rows 4, 3 and 2.
  const std::uint64_t offset = rawOffset_ + firstStored * rawRowBytes_;
  const std::size_t total = static_cast<std::size_t>(count * rawRowBytes_);
  const auto pitch = static_cast<std::ptrdiff_t>(rawRowBytes_);
  // With a negative pitch the last row asked for has the lowest address, so the read starts there.
  if (rows.Pitch == (bottomUp_ ? -pitch : pitch)) {
    // Up to the last row's pixels: its padding may lie past the caller's block.
    std::uint8_t* lowest = bottomUp_ ? rows.Row(count - 1) : rows.First;
    if (!ReadInputAt(in_, offset, lowest, total - (rawRowBytes_ - bytes))) return ReadFailure();
    return {};
  }
  try {
    // The buffer only grows, so later calls of the same size or smaller allocate nothing.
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
  if (Result<void> left = CheckRowsLeft(count, path_); !left) return left;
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
    // The position moves only on success, so a failed read leaves it where it was.
    if (done) rowsRead_ += count;
    return done;
  }
  // The top row is stored last, so even a call for one row decodes the whole picture first; stored
  // row 0 goes to row height - 1.
  if (whole_.Empty()) {
    Result<Image> made = Image::Make(info_.Width, height);
    if (!made) return MakeError(IMG_ERR_NOMEM, path_, made.Failure().Cause);
    whole_ = std::move(made).Value();
    for (std::uint32_t k = storedDone_; k < height; ++k) {
      if (DecodeStoredRow(whole_.Row(height - 1 - k)) != IMG_OK) return ReadFailure();
      ++storedDone_;
    }
  }
  TakeRows(whole_, rows, count);
  return {};
}

Result<void> StoredRowsReader::ReadAll(RowBlock rows, const RowsArrived& arrived) {
  if (!unreadable_.empty()) return MakeError(IMG_ERR_FORMAT, path_, unreadable_);
  const std::uint32_t height = info_.Height;
  // Decoding in place spares the whole_ buffer, but only suits a bottom-first file from which
  // nothing has been taken yet.
  if (!bottomUp_ || rowsRead_ != 0 || rawOffset_ != 0 || storedDone_ != 0) {
    return PictureReader::ReadAll(rows, arrived);
  }
  // Straight into the rows, in the file's order.
  for (std::uint32_t k = 0; k < height; ++k) {
    if (DecodeStoredRow(rows.Row(height - 1 - k)) != IMG_OK) return ReadFailure();
    ++storedDone_;
  }
  rowsRead_ = height;
  // Reported once, at the end, because row 0 is filled last.
  if (arrived) arrived(0, height);
  return {};
}

RawRowsWriter::RawRowsWriter(OutputFile* out, std::string path, std::uint32_t width,
                             std::uint32_t rowBytes, bool bottomFirst)
    : out_(out),
      path_(std::move(path)),
      width_(width),
      rowBytes_(rowBytes),
      bottomFirst_(bottomFirst) {}

RawRowsWriter::~RawRowsWriter() {
  AbandonOutput(out_);
}

Result<void> RawRowsWriter::WriteRows(const RowBlock& rows, std::uint32_t count) {
  const std::size_t pixels = std::size_t{width_} * 3;
  const std::uint8_t padding[4] = {};
  for (std::uint32_t i = 0; i < count; ++i) {
    // Padding must be 0 to 4 bytes: width 5 gives 15 pixel bytes, so a rowBytes_ of 16 adds one.
    if (!WriteOutput(out_, rows.Row(i), pixels) ||
        !WriteOutput(out_, padding, rowBytes_ - pixels)) {
      return SaveError(IMG_ERR_WRITE, path_);
    }
  }
  return {};
}

Result<void> RawRowsWriter::Finish() {
  OutputFile* out = out_;
  // Cleared before finishing, so the destructor cannot abandon a file already handed to
  // FinishOutput.
  out_ = nullptr;
  if (!FinishOutput(out)) return SaveError(IMG_ERR_WRITE, path_);
  return {};
}

Result<std::unique_ptr<PictureWriter>> CreateRawRowsWriter(
    std::uint32_t width, std::uint32_t height, const SaveOptions& options, const Target& target,
    const std::uint8_t* header, std::size_t headerBytes, std::uint32_t rowBytes, bool bottomFirst) {
  if (options.Colours != nullptr || width == 0 || height == 0 || width > 0xFFFF ||
      height > 0xFFFF) {
    return MakeError(IMG_ERR_FORMAT, target.Path, "rows are streamed out at 24 bits only");
  }
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return SaveError(IMG_ERR_CREATE, target.Path);
  // The writer owns out from here, so returning on a failed header write abandons the file through
  // its destructor.
  auto writer = std::make_unique<RawRowsWriter>(out, target.Path, width, rowBytes, bottomFirst);
  if (!WriteOutput(out, header, headerBytes)) return SaveError(IMG_ERR_WRITE, target.Path);
  return std::unique_ptr<PictureWriter>(std::move(writer));
}

}  // namespace picture_internal
