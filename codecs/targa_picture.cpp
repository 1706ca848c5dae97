// Targa files as values: one open reads the header and then the rows.
#include <cstring>

#include "codecs/picture_internal.h"
#include "codecs/targa.h"

namespace {

using picture_internal::StoredRowsReader;

class TargaReader final : public StoredRowsReader {
 public:
  Result<void> Start(const Source& source, const LoadOptions& options) {
    path_ = source.Path;
    in_ = picture_internal::OpenSource(source);
    if (in_ == nullptr) return picture_internal::OpenError(source);
    ImageDescriptor descriptor{};
    if (ReadTgaHeaderFrom(in_, descriptor, header_) != IMG_OK) {
      return MakeError(IMG_ERR_FORMAT, path_, "not a Targa file of a kind that is read");
    }
    if (header_.Width == 0 || header_.Height == 0) {
      return MakeError(IMG_ERR_FORMAT, path_, "the picture has no pixels");
    }
    const std::string size = picture_internal::SizeProblem(header_.Width, header_.Height,
                                                           picture_internal::WidthLimitOf(options));
    if (!size.empty()) return MakeError(IMG_ERR_NOMEM, path_, size);
    const std::uint64_t map = header_.ColorMapType != 0
                                  ? std::uint64_t{header_.ColorMapLength} *
                                        TgaColorMapEntryBytes(header_.ColorMapEntrySize)
                                  : 0;
    const std::uint64_t pixels = TGA_HEADER_SIZE + header_.IdLength + map;
    if (pixels > InputLength(in_)) {
      return MakeError(IMG_ERR_READ, path_, "the file ends before its pixels");
    }
    SeekInput(in_, pixels);
    info_.Width = header_.Width;
    info_.Height = header_.Height;
    info_.BitsPerPixel = descriptor.BitsPerPixel;
    info_.FormatName = "TGA";
    info_.Kind = PictureKind::Targa;
    info_.FileSize = descriptor.FileSize;
    std::memcpy(info_.Palette, descriptor.Palette, sizeof info_.Palette);
    // Depths under 8 bits are told by the header, their rows not read.
    if (!TgaPixelDepthDecoded(header_.PixelDepth)) {
      unreadable_ =
          "Targa files of " + std::to_string(header_.PixelDepth) + " bits per pixel are not read";
      return {};
    }
    raw_ = NewRowBuffer(TgaRawBytes(header_.Width));
    if (raw_ == nullptr) return MakeError(IMG_ERR_NOMEM, path_);
    InitTgaRowDecoder(decoder_, header_, descriptor, raw_.get());
    bottomUp_ = (header_.ImageDescriptor & TGA_TOP_FIRST) == 0;
    rawOffset_ = TgaRawBgrOffset(header_);
    rawRowBytes_ = std::uint64_t{header_.Width} * 3;
    return {};
  }

 protected:
  std::int16_t DecodeStoredRow(std::uint8_t* row) override {
    if (DecodeTgaRow(row, in_, decoder_) != IMG_OK) return IMG_ERR_READ;
    MirrorTgaRow(row, header_);
    return IMG_OK;
  }

 private:
  TgaHeader header_{};
  TgaRowDecoder decoder_{};
  RowBuffer raw_;
};

// Uncompressed 24-bit rows, top row first, as they come.
class TargaWriter final : public PictureWriter {
 public:
  TargaWriter(OutputFile* out, std::string path, std::uint32_t width)
      : out_(out), path_(std::move(path)), width_(width) {}
  ~TargaWriter() override { AbandonOutput(out_); }
  bool BottomFirst() const override { return false; }
  Result<void> WriteRows(const RowBlock& rows, std::uint32_t count) override {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!WriteOutput(out_, rows.Row(i), std::size_t{width_} * 3)) {
        return picture_internal::SaveError(IMG_ERR_WRITE, path_);
      }
    }
    return {};
  }
  Result<void> Finish() override {
    OutputFile* out = out_;
    out_ = nullptr;
    if (!FinishOutput(out)) return picture_internal::SaveError(IMG_ERR_WRITE, path_);
    return {};
  }

 private:
  OutputFile* out_;
  std::string path_;
  std::uint32_t width_;
};

}  // namespace

Result<std::unique_ptr<PictureReader>> OpenTargaPicture(const Source& source,
                                                        const LoadOptions& options) {
  auto reader = std::make_unique<TargaReader>();
  Result<void> started = reader->Start(source, options);
  if (!started) return started.Failure();
  return std::unique_ptr<PictureReader>(std::move(reader));
}

Result<std::unique_ptr<PictureWriter>> CreateTargaWriter(std::uint32_t width, std::uint32_t height,
                                                         const SaveOptions& options,
                                                         const Target& target) {
  if (options.Colours != nullptr || width == 0 || height == 0 || width > 0xFFFF ||
      height > 0xFFFF) {
    return MakeError(IMG_ERR_FORMAT, target.Path, "rows are streamed out at 24 bits only");
  }
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  std::uint8_t bytes[TGA_HEADER_SIZE];
  FormatTgaHeader(
      TgaSaveHeader(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false),
      bytes);
  auto writer = std::make_unique<TargaWriter>(out, target.Path, width);
  if (!WriteOutput(out, bytes, sizeof bytes)) {
    return picture_internal::SaveError(IMG_ERR_WRITE, target.Path);
  }
  return std::unique_ptr<PictureWriter>(std::move(writer));
}
