/*
 * Holds what the formats share: default behaviour for readers, the entry points that go through a
 * codec's table row, and helpers for limits, sources and errors. A picture is loaded by opening a
 * reader, which knows its size at once, then making an Image of that size and decoding the rows
 * into it. Saving runs through checks in SavePicture first, so a format's own function can rely on
 * a picture with pixels and fitting indices. Readers share the counter rowsRead_, which says where
 * the next sequential read begins.
 */
#include "codecs/picture_codec.h"

#include <cmath>
#include <cstring>
#include <new>

#include "codecs/picture_internal.h"

// Asks ReadRows for all that is left in one call. The block describes the whole picture, so it is
// shifted first: with 4 of 10 rows read, 6 rows go to rows.Row(4) onwards. A failure returns
// without calling arrived.
Result<void> PictureReader::ReadAll(RowBlock rows, const RowsArrived& arrived) {
  const std::uint32_t height = Info().Height;
  const std::uint32_t first = rowsRead_;
  if (first >= height) return {};
  const RowBlock rest{rows.Row(first), rows.Pitch};
  Result<void> done = ReadRows(rest, height - first);
  if (done && arrived) arrived(first, height);
  return done;
}

// The counterpart of RandomAccess() answering false; a reader that answers true has to override
// both.
Result<void> PictureReader::ReadRowsAt(std::uint32_t, RowBlock, std::uint32_t) {
  return MakeError(IMG_ERR_FORMAT, "", "the picture's rows cannot be read out of order");
}

Result<void> PictureReader::CheckRowsLeft(std::uint32_t count, const std::string& path) const {
  const std::uint32_t height = Info().Height;
  // Compared by subtraction because rowsRead_ + count could wrap in 32 bits; the first test keeps
  // the subtraction itself from wrapping.
  if (rowsRead_ > height || count > height - rowsRead_) {
    return MakeError(IMG_ERR_READ, path, "rows past the picture's end were asked for");
  }
  return {};
}

// Does no range check, so CheckRowsLeft belongs before it. The counter moves only after the loop,
// which uses it as the base of each source row.
void PictureReader::TakeRows(const Image& whole, RowBlock rows, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(rows.Row(i), whole.Row(rowsRead_ + i), std::size_t{whole.Width()} * 3);
  }
  rowsRead_ += count;
}

// Rows taken earlier through ReadRows are not decoded again and so are not filled in here; a
// complete picture needs a reader that has delivered none.
Result<Image> PictureReader::ReadImage(const RowsArrived& arrived) {
  Result<Image> made = Image::Make(Info().Width, Info().Height);
  if (!made) return made;
  Image image = std::move(made).Value();
  Result<void> done = ReadAll(RowsOf(image), arrived);
  if (!done) return done.Failure();
  return image;
}

Result<std::unique_ptr<PictureReader>> OpenPicture(const PictureCodec& codec, const Source& source,
                                                   const LoadOptions& options) {
  return codec.Open(source, options);
}

Result<PictureInfo> ReadPictureInfo(const PictureCodec& codec, const Source& source,
                                    const LoadOptions& options) {
  auto reader = codec.Open(source, options);
  if (!reader) return reader.Failure();
  // The info is copied into the result, since the reader it belongs to is destroyed on return.
  return reader.Value()->Info();
}

Result<Image> LoadPicture(const PictureCodec& codec, const Source& source,
                          const LoadOptions& options) {
  auto reader = codec.Open(source, options);
  if (!reader) return reader.Failure();
  return reader.Value()->ReadImage();
}

Result<void> SavePicture(const PictureCodec& codec, const Image& image, const SaveOptions& options,
                         const Target& target) {
  // Tested first because a read-only format has no function to call at the end.
  if (codec.Save == nullptr) {
    return MakeError(IMG_ERR_CREATE, target.Path,
                     std::string(codec.Name) + " files are read, not written");
  }
  if (codec.IndexedOnly && options.Colours == nullptr) {
    return MakeError(IMG_ERR_FORMAT, target.Path,
                     std::string(codec.Name) + " files hold 256 colours only");
  }
  if (image.Empty()) return MakeError(IMG_ERR_FORMAT, target.Path, "there is no picture to save");
  // Rows are later located in Indices as y * width with no further check, so a list of another
  // length has to be refused here.
  if (options.Colours != nullptr &&
      options.Colours->Indices.size() != std::size_t{image.Width()} * image.Height()) {
    return MakeError(IMG_ERR_FORMAT, target.Path, "the colour indices do not fit the picture");
  }
  return codec.Save(image, options, target);
}

void ResizedSize(std::uint32_t width, std::uint32_t height, std::uint32_t resizeWidth,
                 std::uint32_t resizeHeight, std::uint32_t& targetWidth,
                 std::uint32_t& targetHeight) {
  // Scales one side by the ratio the other side gets: 640 x 480 with a requested width of 200
  // gives 480 * 200 / 640 = 150. Working in double keeps the product from overflowing 32 bits. For
  // 1000 x 1 at width 100 the height rounds to 0 and is raised to 1.
  auto scaled = [](std::uint32_t size, std::uint32_t to, std::uint32_t of) -> std::uint32_t {
    if (of == 0) return 1;
    const double value = std::round(static_cast<double>(size) * to / of);
    return value < 1 ? 1 : static_cast<std::uint32_t>(value);
  };
  targetWidth = width;
  targetHeight = height;
  if (resizeWidth == 0 && resizeHeight == 0) return;
  targetWidth = resizeWidth != 0 ? resizeWidth : scaled(width, resizeHeight, height);
  targetHeight = resizeHeight != 0 ? resizeHeight : scaled(height, resizeWidth, width);
}

namespace picture_internal {

std::uint32_t WidthLimitOf(const LoadOptions& options) {
  return options.WidthLimit != 0 ? options.WidthLimit : ImageWidthLimit();
}

// Takes 64-bit sizes so that a header's values can be tested before they are narrowed. The width
// alone is blamed only when the height is within its limit.
std::string SizeProblem(std::uint64_t width, std::uint64_t height, std::uint32_t widthLimit) {
  if (width <= widthLimit && height <= PICTURE_HEIGHT_LIMIT) return {};
  if (height <= PICTURE_HEIGHT_LIMIT) {
    return "the picture is " + std::to_string(width) + " pixels wide; at most " +
           std::to_string(widthLimit) + " are read";
  }
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than the limit of " + std::to_string(widthLimit) + " x " +
         std::to_string(PICTURE_HEIGHT_LIMIT);
}

InputFile* OpenSource(const Source& source) {
  if (source.Bytes != nullptr) return OpenInputBytes(source.Bytes, source.Size);
  return OpenInput(source.Path.c_str());
}

Error OpenError(const Source& source) {
  return MakeError(IMG_ERR_OPEN, source.Path, ResultText(IMG_ERR_OPEN));
}

// Running out of memory is turned into a code here, so callers handle bytes in memory and files
// the same way.
std::int16_t ReadSourceBytes(const Source& source, std::vector<std::uint8_t>& bytes) {
  if (source.Bytes != nullptr) {
    try {
      bytes.assign(source.Bytes, source.Bytes + source.Size);
    } catch (const std::bad_alloc&) {
      return IMG_ERR_NOMEM;
    }
    return IMG_OK;
  }
  return ReadWholeFile(source.Path.c_str(), bytes);
}

Error SourceError(const Source& source, std::int16_t code) {
  if (code == IMG_ERR_READ) {
    return MakeError(code, source.Path, "the file cannot be read to its end");
  }
  return MakeError(code, source.Path, ResultText(code));
}

void FillGreyRamp(PictureInfo& info) {
  for (int i = 0; i < 256; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    info.Palette[i] = {g, g, g};
  }
}

ImageFeed::ImageFeed(const Image& image, const IndexedColours* colours)
    : image_(image), colours_(colours) {}

// With colours set, the image's own pixels are not used: each index is looked up, so the row shows
// the reduced colours.
bool ImageFeed::Row(std::uint8_t* bgr, std::uint32_t y) {
  const std::uint32_t width = image_.Width();
  if (colours_ == nullptr) {
    std::memcpy(bgr, image_.Row(y), std::size_t{width} * 3);
    return true;
  }
  // 8-bit output in a 24-bit format: the colours of the indices.
  const std::uint8_t* indices = colours_->Indices.data() + std::size_t{y} * width;
  for (std::uint32_t x = 0; x < width; ++x) {
    const PaletteEntry& c = colours_->Palette[indices[x]];
    bgr[3 * x] = c.Blue;
    bgr[3 * x + 1] = c.Green;
    bgr[3 * x + 2] = c.Red;
  }
  return true;
}

// Ignores the pixel row, as the indices already exist. It needs colours_ to be set; WritePcxRows
// asks only for an indexed descriptor, which DescriptorFor makes only when there are colours.
void ImageFeed::Indices(const std::uint8_t*, std::uint32_t y, std::uint8_t* indices) {
  const std::uint32_t width = image_.Width();
  std::memcpy(indices, colours_->Indices.data() + std::size_t{y} * width, width);
}

// The caller must have limited the size to 65535 first: a width of 70000 would become 4464.
// Without colours the palette stays all zero.
ImageDescriptor DescriptorFor(const Image& image, const IndexedColours* colours) {
  ImageDescriptor descriptor{};
  descriptor.Width = static_cast<std::uint16_t>(image.Width());
  descriptor.Height = static_cast<std::uint16_t>(image.Height());
  descriptor.BitsPerPixel = colours != nullptr ? 8 : 24;
  if (colours != nullptr) {
    std::memcpy(descriptor.Palette, colours->Palette, sizeof descriptor.Palette);
  }
  return descriptor;
}

// An empty cause falls back to the general text for the code.
Error SaveError(std::int16_t code, const std::string& path, std::string cause) {
  return MakeError(code, path, cause.empty() ? std::string(ResultText(code)) : std::move(cause));
}

}  // namespace picture_internal

const PictureCodec TARGA_CODEC = {PictureKind::Targa, "TGA", OpenTargaPicture, SaveTargaPicture,
                                  CreateTargaWriter,  false};
const PictureCodec BITMAP_CODEC = {PictureKind::Bitmap, "BMP", OpenBitmapPicture, SaveBitmapPicture,
                                   CreateBitmapWriter,  false};
// The closing true makes SavePicture refuse a GIF without colour indices.
const PictureCodec GIF_CODEC = {PictureKind::Gif, "GIF",   OpenGifPicture,
                                SaveGifPicture,   nullptr, true};
const PictureCodec PCX_CODEC = {PictureKind::Pcx, "PCX",   OpenPcxPicture,
                                SavePcxPicture,   nullptr, false};
const PictureCodec JPEG_CODEC = {PictureKind::Jpeg, "JPEG",  OpenJpegPicture,
                                 SaveJpegPicture,   nullptr, false};
const PictureCodec PNG_CODEC = {PictureKind::Png, "PNG",   OpenPngPicture,
                                SavePngPicture,   nullptr, false};
const PictureCodec WEBP_CODEC = {PictureKind::Webp, "WEBP",  OpenWebpPicture,
                                 SaveWebpPicture,   nullptr, false};
// The first nullptr is the missing Save, which SavePicture reports as a format that is read, not
// written.
const PictureCodec MPO_CODEC = {PictureKind::Mpo, "MPO", OpenMpoPicture, nullptr, nullptr, false};
const PictureCodec JPS_CODEC = {PictureKind::Jps, "JPS", OpenJpsPicture, nullptr, nullptr, false};
