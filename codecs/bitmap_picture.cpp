// Bitmap files as values: one open reads the header and then the rows.
#include <cstring>

#include "codecs/bitmap.h"
#include "codecs/picture_internal.h"
#include "codecs/pixel_conversion.h"

namespace {

using picture_internal::StoredRowsReader;

class BitmapReader final : public StoredRowsReader {
 public:
  Result<void> Start(const Source& source, const LoadOptions& options) {
    path_ = source.Path;
    in_ = picture_internal::OpenSource(source);
    if (in_ == nullptr) return picture_internal::OpenError(source);
    ImageDescriptor descriptor{};
    BmpHeader header{};
    if (ReadBmpHeaderFrom(in_, descriptor, header) != IMG_OK) {
      return MakeError(IMG_ERR_FORMAT, path_, "not a bitmap file of a kind that is read");
    }
    switch (header.BitsPerPixel) {
      case 8:
        format_ = PixelFormat::Indexed8;
        break;
      case 16:
        format_ = PixelFormat::Rgb555;
        break;
      case 24:
        format_ = PixelFormat::Bgr24;
        break;
      case 32:
        format_ = PixelFormat::Bgrx32;
        break;
      default:  // 1, 2 and 4 bits: told by the header, the rows not read
        unreadable_ = "bitmap files of " + std::to_string(header.BitsPerPixel) +
                      " bits per pixel are not read";
        break;
    }
    if (header.Width == 0 || header.Height == 0) {
      return MakeError(IMG_ERR_FORMAT, path_, "the picture has no pixels");
    }
    const std::string size = picture_internal::SizeProblem(header.Width, header.Height,
                                                           picture_internal::WidthLimitOf(options));
    if (!size.empty()) return MakeError(IMG_ERR_NOMEM, path_, size);
    if (header.PixelOffset > InputLength(in_)) {
      return MakeError(IMG_ERR_READ, path_, "the file ends before its pixels");
    }
    info_.Width = header.Width;
    info_.Height = header.Height;
    info_.BitsPerPixel = header.BitsPerPixel;
    info_.FormatName = "BMP";
    info_.Kind = PictureKind::Bitmap;
    info_.FileSize = descriptor.FileSize;
    std::memcpy(info_.Palette, descriptor.Palette, sizeof info_.Palette);
    if (!unreadable_.empty()) return {};
    rowSize_ = BmpRowSize(header.Width, header.BitsPerPixel);
    raw_ = NewRowBuffer(rowSize_ + 16);
    if (raw_ == nullptr) return MakeError(IMG_ERR_NOMEM, path_);
    if (format_ == PixelFormat::Indexed8) BuildPaletteTable(descriptor, table_);
    SeekInput(in_, header.PixelOffset);
    bottomUp_ = !header.TopFirst;
    if (format_ == PixelFormat::Bgr24) {
      rawOffset_ = header.PixelOffset;
      rawRowBytes_ = rowSize_;
    }
    return {};
  }

 protected:
  std::int16_t DecodeStoredRow(std::uint8_t* row) override {
    if (!ReadExact(in_, raw_.get(), rowSize_)) return IMG_ERR_READ;
    ConvertPixels(format_, raw_.get(), row, info_.Width, table_);
    return IMG_OK;
  }

 private:
  PixelFormat format_ = PixelFormat::Bgr24;
  PaletteTable table_{};
  std::uint32_t rowSize_ = 0;
  RowBuffer raw_;
};

// Uncompressed 24-bit rows, bottom row first as the file keeps them.
class BitmapWriter final : public PictureWriter {
 public:
  BitmapWriter(OutputFile* out, std::string path, std::uint32_t width)
      : out_(out), path_(std::move(path)), width_(width) {}
  ~BitmapWriter() override { AbandonOutput(out_); }
  bool BottomFirst() const override { return true; }
  Result<void> WriteRows(const RowBlock& rows, std::uint32_t count) override {
    const std::size_t pixels = std::size_t{width_} * 3;
    const std::uint8_t padding[4] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!WriteOutput(out_, rows.Row(i), pixels) ||
          !WriteOutput(out_, padding, BmpRowSize(width_, 24) - pixels)) {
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

Result<std::unique_ptr<PictureReader>> OpenBitmapPicture(const Source& source,
                                                         const LoadOptions& options) {
  auto reader = std::make_unique<BitmapReader>();
  Result<void> started = reader->Start(source, options);
  if (!started) return started.Failure();
  return std::unique_ptr<PictureReader>(std::move(reader));
}

Result<std::unique_ptr<PictureWriter>> CreateBitmapWriter(std::uint32_t width, std::uint32_t height,
                                                          const SaveOptions& options,
                                                          const Target& target) {
  if (options.Colours != nullptr || width == 0 || height == 0 || width > 0xFFFF ||
      height > 0xFFFF) {
    return MakeError(IMG_ERR_FORMAT, target.Path, "rows are streamed out at 24 bits only");
  }
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  std::uint8_t bytes[BMP_HEADER_READ_SIZE];
  FormatBmpSaveHeader(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false,
                      bytes);
  auto writer = std::make_unique<BitmapWriter>(out, target.Path, width);
  if (!WriteOutput(out, bytes, sizeof bytes)) {
    return picture_internal::SaveError(IMG_ERR_WRITE, target.Path);
  }
  return std::unique_ptr<PictureWriter>(std::move(writer));
}
