// Bitmap files as values: one open reads the header and then the rows.
#include <cstring>

#include "codecs/bitmap.h"
#include "codecs/picture_internal.h"
#include "codecs/pixel_conversion.h"

namespace {

using picture_internal::StoredRowsReader;

// Start checks the header and leaves the file at the first stored row; DecodeStoredRow then reads
// on from there, one row a call, in file order.
class BitmapReader final : public StoredRowsReader {
 public:
  // The size and the pixel offset are checked before the row buffer is obtained, so a header's
  // claim costs no memory.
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
        // Not an error yet: Start goes on to fill info_, so the size and depth of such a file can
        // still be told.
        unreadable_ = "bitmap files of " + std::to_string(header.BitsPerPixel) +
                      " bits per pixel are not read";
        break;
    }
    // ReadBmpHeaderFrom lets a size of 0 through, so it is refused here.
    if (header.Width == 0 || header.Height == 0) {
      return MakeError(IMG_ERR_FORMAT, path_, "the picture has no pixels");
    }
    const std::string size = picture_internal::SizeProblem(header.Width, header.Height,
                                                           picture_internal::WidthLimitOf(options));
    if (!size.empty()) return MakeError(IMG_ERR_NOMEM, path_, size);
    // An offset equal to the file's length passes; the first row read then fails.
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
    // Success without a row buffer or a seek: DecodeStoredRow must not be called in this state.
    if (!unreadable_.empty()) return {};
    rowSize_ = BmpRowSize(header.Width, header.BitsPerPixel);
    raw_ = NewRowBuffer(rowSize_ + 16);
    if (raw_ == nullptr) return MakeError(IMG_ERR_NOMEM, path_);
    // Built now because the descriptor with the palette is local to Start.
    if (format_ == PixelFormat::Indexed8) BuildPaletteTable(descriptor, table_);
    // The header read stopped after the 54 bytes or after the colour table, which need not be
    // where the rows start.
    SeekInput(in_, header.PixelOffset);
    bottomUp_ = !header.TopFirst;
    // Only 24-bit files have their stored rows described by offset and length. The length includes
    // the padding: 16 bytes for a row of 5 pixels.
    if (format_ == PixelFormat::Bgr24) {
      rawOffset_ = header.PixelOffset;
      rawRowBytes_ = rowSize_;
    }
    return {};
  }

 protected:
  // Never seeks, so the rows can be had only once and in stored order. The whole padded row is
  // read, but only info_.Width pixels are converted.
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

}  // namespace

Result<std::unique_ptr<PictureReader>> OpenBitmapPicture(const Source& source,
                                                         const LoadOptions& options) {
  return picture_internal::Started(std::make_unique<BitmapReader>(), source, options);
}

// Always writes the 24-bit form, with a header of 54 bytes and no colour table; the row size
// passed on includes the padding.
Result<std::unique_ptr<PictureWriter>> CreateBitmapWriter(std::uint32_t width, std::uint32_t height,
                                                          const SaveOptions& options,
                                                          const Target& target) {
  std::uint8_t bytes[BMP_HEADER_READ_SIZE];
  FormatBmpSaveHeader(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false,
                      bytes);
  return picture_internal::CreateRawRowsWriter(width, height, options, target, bytes, sizeof bytes,
                                               BmpRowSize(width, 24), true);
}
