#include "codecs/gif_reader.h"

#include <new>
#include <vector>

#include "codecs/picture_internal.h"

namespace {

// Bytes of a colour table announced by flags.
std::size_t ColorTableBytes(std::uint8_t flags) {
  return 3u * (2u << (flags & GIF_TABLE_SIZE_MASK));
}

std::uint16_t TableBits(std::uint8_t flags) {
  return static_cast<std::uint16_t>((flags & GIF_TABLE_SIZE_MASK) + 1);
}

void SkipSubBlocks(InputFile* in) {
  int length;
  do {
    length = ReadByte(in);
    if (length < 0) return;
    SkipInput(in, static_cast<std::uint64_t>(length));
  } while (length > 0);
}

void TakeScreenHeader(ImageDescriptor& descriptor, const std::uint8_t* header) {
  descriptor.Width = ReadLE16(header + 6);
  descriptor.Height = ReadLE16(header + 8);
  descriptor.BitsPerPixel = TableBits(header[10]);
  descriptor.BackgroundIndex = header[11];
}

bool ReadScreenHeader(InputFile* in, std::uint8_t* header) {
  return ReadExact(in, header, GIF_HEADER_SIZE) && CompareBytes(header, "GIF", 3) == 0;
}

}  // namespace

std::int16_t SkipGifExtension(InputFile* in) {
  std::uint8_t fixed[13];
  switch (ReadByte(in)) {
    case GIF_LABEL_PLAIN_TEXT:
      if (ReadExact(in, fixed, 13)) SkipSubBlocks(in);
      break;
    case GIF_LABEL_GRAPHIC_CONTROL:
      ReadInput(in, fixed, 6);
      break;
    case GIF_LABEL_APPLICATION:
      if (ReadExact(in, fixed, 12)) SkipSubBlocks(in);
      break;
    default:  // comment, unknown labels and the end of the file
      SkipSubBlocks(in);
      break;
  }
  return 0;
}

namespace {

// Passes over extensions and stray bytes up to the image separator. False at the end of the
// file or at a 0x00 byte: there is no image.
bool FindImage(InputFile* in) {
  for (;;) {
    const int introducer = ReadByte(in);
    if (introducer <= 0) return false;
    if (introducer == GIF_EXTENSION_INTRODUCER) {
      SkipGifExtension(in);
    } else if (introducer == GIF_IMAGE_SEPARATOR) {
      return true;
    }
  }
}

std::int16_t ReadInfoFrom(InputFile* in, ImageDescriptor& descriptor) {
  std::uint8_t header[GIF_HEADER_SIZE];
  if (!ReadScreenHeader(in, header)) return IMG_ERR_FORMAT;
  CopyBytes(descriptor.Description, header, 6);
  descriptor.Description[6] = '\0';
  TakeScreenHeader(descriptor, header);
  if ((header[10] & GIF_COLOR_TABLE_FLAG) != 0 &&
      !ReadExact(in, descriptor.Palette, ColorTableBytes(header[10]))) {
    return IMG_ERR_READ;
  }
  if (!FindImage(in)) return IMG_ERR_FORMAT;
  std::uint8_t image[GIF_IMAGE_DESCRIPTOR_SIZE];
  if (!ReadExact(in, image, GIF_IMAGE_DESCRIPTOR_SIZE)) return IMG_ERR_READ;
  descriptor.Width = ReadLE16(image + 4);
  descriptor.Height = ReadLE16(image + 6);
  if ((image[8] & GIF_COLOR_TABLE_FLAG) != 0) {
    // The local table goes over the first entries of the global one.
    if (!ReadExact(in, descriptor.Palette, ColorTableBytes(image[8]))) return IMG_ERR_READ;
    descriptor.BitsPerPixel = TableBits(image[8]);
  }
  descriptor.DataSize = ImageDataSize(descriptor.Width, descriptor.Height, descriptor.BitsPerPixel);
  if (descriptor.BitsPerPixel == 1) {
    descriptor.Palette[0] = PaletteEntry{0, 0, 0};
    descriptor.Palette[1] = PaletteEntry{255, 255, 255};
  }
  return IMG_OK;
}

// The file changed since ReadGifInfo when it now holds more columns or rows than the slot was
// given; the sizes then go back to the slot's.
bool Grew(ImageDescriptor& descriptor, std::uint16_t slotWidth, std::uint16_t slotHeight) {
  if (descriptor.Sink == nullptr ||
      (descriptor.Width <= slotWidth && descriptor.Height <= slotHeight)) {
    return false;
  }
  descriptor.Width = slotWidth;
  descriptor.Height = slotHeight;
  return true;
}

// work: the decoder's block, nullptr for the program's.
std::int16_t LoadFrom(InputFile* in, ImageDescriptor& descriptor, const char* path,
                      std::uint8_t* work = nullptr) {
  std::uint8_t header[GIF_HEADER_SIZE];
  if (!ReadScreenHeader(in, header)) return IMG_ERR_FORMAT;
  const std::uint16_t slotWidth = descriptor.Width;
  const std::uint16_t slotHeight = descriptor.Height;
  TakeScreenHeader(descriptor, header);
  // The palette came with ReadGifInfo; the tables are only passed over here.
  if ((header[10] & GIF_COLOR_TABLE_FLAG) != 0) SkipInput(in, ColorTableBytes(header[10]));
  if (!FindImage(in)) {
    Grew(descriptor, slotWidth, slotHeight);  // no row comes, but the sizes must still fit
    ShowLoadDone(path);
    return IMG_OK;
  }
  std::uint8_t image[GIF_IMAGE_DESCRIPTOR_SIZE];
  if (!ReadExact(in, image, GIF_IMAGE_DESCRIPTOR_SIZE)) {
    Grew(descriptor, slotWidth, slotHeight);
    return IMG_ERR_READ;
  }
  descriptor.Width = ReadLE16(image + 4);
  descriptor.Height = ReadLE16(image + 6);
  if ((image[8] & GIF_COLOR_TABLE_FLAG) != 0) {
    SkipInput(in, ColorTableBytes(image[8]));
    descriptor.BitsPerPixel = TableBits(image[8]);
  }
  // A width over the limit is refused by the decoder before any pixel.
  if (descriptor.Width <= ImageWidthLimit() && Grew(descriptor, slotWidth, slotHeight)) {
    return IMG_ERR_READ;
  }
  const int codeSize = ReadByte(in);
  if (codeSize < 0) return IMG_ERR_FORMAT;
  descriptor.ImageFlags = image[8];
  return work != nullptr ? DecodeGifImageWith(in, codeSize, descriptor, path, work)
                         : DecodeGifImage(in, codeSize, descriptor, path);
}

// LoadFrom with a decoder block of its own, so that pictures may be read side by side.
std::int16_t LoadWithOwnBlock(InputFile* in, ImageDescriptor& descriptor, const char* path) {
  std::vector<std::uint8_t> work;
  try {
    work.assign(GIF_DECODER_BLOCK_SIZE, 0);
  } catch (const std::bad_alloc&) {
    return IMG_ERR_NOMEM;
  }
  return LoadFrom(in, descriptor, path, work.data());
}

}  // namespace

std::int16_t ReadGifInfo(ImageDescriptor& descriptor, const char* path) {
  SetDescriptorFileName(descriptor, path);
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  descriptor.FileSize = InputLength(in);
  const std::int16_t result = ReadInfoFrom(in, descriptor);
  CloseInput(in);
  return result;
}

std::int16_t LoadGif(ImageDescriptor& descriptor, const char* path) {
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  const std::int16_t result = LoadFrom(in, descriptor, path);
  CloseInput(in);
  return result;
}

Result<std::unique_ptr<PictureReader>> OpenGifPicture(const Source& source,
                                                      const LoadOptions& options) {
  return picture_internal::OpenDescriptorPicture(source, options, ReadInfoFrom, LoadWithOwnBlock,
                                                 "GIF", PictureKind::Gif);
}
