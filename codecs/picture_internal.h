// What the value codecs share and nothing else uses: the rows a writer takes (from an Image and
// its 8-bit colours, or from the desktop's descriptor), sizes and errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "codecs/picture_codec.h"

namespace picture_internal {

// The rows a writer stores, top row first: 24-bit rows, and for 8-bit output each row's indices.
class RowFeed {
 public:
  virtual ~RowFeed() = default;
  // Fills width x 3 bytes; false stops the save (IMG_ABORTED).
  virtual bool Row(std::uint8_t* bgr, std::uint32_t y) = 0;
  // The indices of row y, whose colours Row gave as bgr.
  virtual void Indices(const std::uint8_t* bgr, std::uint32_t y, std::uint8_t* indices) = 0;
};

// An Image's rows; with colours, the colours of their indices and the indices.
class ImageFeed final : public RowFeed {
 public:
  ImageFeed(const Image& image, const IndexedColours* colours);
  bool Row(std::uint8_t* bgr, std::uint32_t y) override;
  void Indices(const std::uint8_t* bgr, std::uint32_t y, std::uint8_t* indices) override;

 private:
  const Image& image_;
  const IndexedColours* colours_;
};

std::uint32_t WidthLimitOf(const LoadOptions& options);
// Empty when width x height is read under widthLimit x PICTURE_HEIGHT_LIMIT, else the cause.
std::string SizeProblem(std::uint64_t width, std::uint64_t height, std::uint32_t widthLimit);
InputFile* OpenSource(const Source& source);
Error OpenError(const Source& source);
// The source's bytes (a copy of bytes in memory): IMG_OK, IMG_ERR_OPEN, IMG_ERR_READ (the file
// came short) or IMG_ERR_NOMEM; SourceError is the Error of such a code.
std::int16_t ReadSourceBytes(const Source& source, std::vector<std::uint8_t>& bytes);
Error SourceError(const Source& source, std::int16_t code);
void FillGreyRamp(PictureInfo& info);
Error SaveError(std::int16_t code, const std::string& path, std::string cause = {});
// The descriptor the writing cores take for image: its size, and with colours 8 bits and their
// palette, else 24 bits.
ImageDescriptor DescriptorFor(const Image& image, const IndexedColours* colours);

}  // namespace picture_internal

namespace picture_internal {

// A reader of files that store rows one after another (Targa, bitmap): the rows in the file's
// order come from DecodeStoredRow; rows top first, out of order, or all at once are made of them.
class StoredRowsReader : public PictureReader {
 public:
  ~StoredRowsReader() override;
  const PictureInfo& Info() const override { return info_; }
  Result<void> ReadRows(RowBlock rows, std::uint32_t count) override;
  Result<void> ReadAll(RowBlock rows, const RowsArrived& arrived = {}) override;
  bool RandomAccess() const override { return rawOffset_ != 0; }
  Result<void> ReadRowsAt(std::uint32_t first, RowBlock rows, std::uint32_t count) override;

 protected:
  // The next row in the file's order into row (Width x 3 bytes); IMG_ERR_READ at a cut.
  virtual std::int16_t DecodeStoredRow(std::uint8_t* row) = 0;
  Error ReadFailure() const;

  InputFile* in_ = nullptr;
  std::string path_;
  PictureInfo info_;
  // Why the rows are not read (a depth under 8 bits, whose header is still told); empty: they are.
  std::string unreadable_;
  bool bottomUp_ = false;
  // Uncompressed 24-bit rows: where the first stored row starts and the bytes of each.
  std::uint64_t rawOffset_ = 0;
  std::uint64_t rawRowBytes_ = 0;

 private:
  std::uint32_t storedDone_ = 0;
  Image whole_;
  std::vector<std::uint8_t> chunk_;  // rows read by position, before they are placed  // a
                                     // bottom-up compressed file read top first: decoded whole once
};

}  // namespace picture_internal

namespace picture_internal {

// Readers over a format's descriptor functions on an open file (GIF, PCX): info reads the header
// from the file's start (FileSize already set), load decodes the rows to the descriptor's Sink.
using InfoFromFile = std::int16_t (*)(InputFile* in, ImageDescriptor& descriptor);
using LoadFromFile = std::int16_t (*)(InputFile* in, ImageDescriptor& descriptor, const char* path);
Result<std::unique_ptr<PictureReader>> OpenDescriptorPicture(const Source& source,
                                                             const LoadOptions& options,
                                                             InfoFromFile info, LoadFromFile load,
                                                             const char* name, PictureKind kind);

}  // namespace picture_internal

namespace picture_internal {

// Uncompressed 24-bit rows streamed into out after its header, in the file's order, each padded
// to rowBytes; the file is published by Finish only (abandoned when the writer goes before).
class RawRowsWriter final : public PictureWriter {
 public:
  RawRowsWriter(OutputFile* out, std::string path, std::uint32_t width, std::uint32_t rowBytes,
                bool bottomFirst);
  ~RawRowsWriter() override;
  bool BottomFirst() const override { return bottomFirst_; }
  Result<void> WriteRows(const RowBlock& rows, std::uint32_t count) override;
  Result<void> Finish() override;

 private:
  OutputFile* out_;
  std::string path_;
  std::uint32_t width_;
  std::uint32_t rowBytes_;
  bool bottomFirst_;
};

// A streamed writer of width x height with header's bytes written first; IMG_ERR_FORMAT for
// 8-bit output or sizes beyond 16 bits.
Result<std::unique_ptr<PictureWriter>> CreateRawRowsWriter(
    std::uint32_t width, std::uint32_t height, const SaveOptions& options, const Target& target,
    const std::uint8_t* header, std::size_t headerBytes, std::uint32_t rowBytes, bool bottomFirst);

}  // namespace picture_internal

namespace picture_internal {

// reader->Start(args...) as an opened reader, or its failure.
template <class Reader, class... Args>
Result<std::unique_ptr<PictureReader>> Started(std::unique_ptr<Reader> reader, Args&&... args) {
  Result<void> started = reader->Start(std::forward<Args>(args)...);
  if (!started) return started.Failure();
  return std::unique_ptr<PictureReader>(std::move(reader));
}

}  // namespace picture_internal
