// Targa files as values: one open reads the header and then the rows.
#include <cstring>

#include "codecs/picture_internal.h"
#include "codecs/targa.h"

namespace {

using picture_internal::StoredRowsReader;

// Supplies the Targa part of a StoredRowsReader. Start must succeed first: it checks the header,
// moves to the pixels and sets the fields that describe the stored rows; DecodeStoredRow then
// yields one row per call in file order.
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
    // Worked out from the header, because ReadTgaHeaderFrom can stop inside the map, at its start
    // when the entry size is not one it reads, or early when the palette is full.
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
      // Start still succeeds here, so the size and palette can be shown. The decoder is not set up
      // on this path, and unreadable_ carries the reason.
      unreadable_ =
          "Targa files of " + std::to_string(header_.PixelDepth) + " bits per pixel are not read";
      return {};
    }
    raw_ = NewRowBuffer(TgaRawBytes(header_.Width));
    if (raw_ == nullptr) return MakeError(IMG_ERR_NOMEM, path_);
    InitTgaRowDecoder(decoder_, header_, descriptor, raw_.get());
    bottomUp_ = (header_.ImageDescriptor & TGA_TOP_FIRST) == 0;
    // Stays 0 unless the stored bytes are already plain, unmirrored 24-bit rows.
    rawOffset_ = TgaRawBgrOffset(header_);
    rawRowBytes_ = std::uint64_t{header_.Width} * 3;
    return {};
  }

 protected:
  std::int16_t DecodeStoredRow(std::uint8_t* row) override {
    if (DecodeTgaRow(row, in_, decoder_) != IMG_OK) return IMG_ERR_READ;
    // Needs no test here, since MirrorTgaRow leaves the row alone unless the header marks it as
    // mirrored.
    MirrorTgaRow(row, header_);
    return IMG_OK;
  }

 private:
  TgaHeader header_{};
  TgaRowDecoder decoder_{};
  // Scratch room that decoder_ points into, so it must live as long as the decoder is used.
  RowBuffer raw_;
};

}  // namespace

Result<std::unique_ptr<PictureReader>> OpenTargaPicture(const Source& source,
                                                        const LoadOptions& options) {
  return picture_internal::Started(std::make_unique<TargaReader>(), source, options);
}

Result<std::unique_ptr<PictureWriter>> CreateTargaWriter(std::uint32_t width, std::uint32_t height,
                                                         const SaveOptions& options,
                                                         const Target& target) {
  std::uint8_t bytes[TGA_HEADER_SIZE];
  // The header is laid out for 24 bits without a colour map, whatever the options say. Rows have
  // no padding, so each takes width * 3 bytes: 5 pixels make 15.
  FormatTgaHeader(
      TgaSaveHeader(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false),
      bytes);
  return picture_internal::CreateRawRowsWriter(width, height, options, target, bytes, sizeof bytes,
                                               width * 3, false);
}
