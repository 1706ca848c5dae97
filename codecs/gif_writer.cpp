/*
 * Turns an Image with indexed colours into a complete one-image GIF file. SaveGifPicture directs
 * the work: it does its checks and obtains its hash tables, then writes the header with its
 * palette, the image descriptor, the LZW data, a comment and the trailer, in the order the format
 * lays down. The small writers each answer 0 or IMG_ERR_WRITE, and SaveGifPicture turns the first
 * failure into a Result. Once the output is open, each path ends in either AbandonOutput or
 * FinishOutput.
 */
#include "codecs/gif_writer.h"

#include <cstring>
#include <new>
#include <vector>

#include "codecs/gif_reader.h"

std::int16_t WriteGifHeader(OutputFile* file, const ImageDescriptor& descriptor,
                            const char* signature) {
  // Must be 1 to 8, as each size field has three bits. For 8 the flags byte is 0x80 + 0x70 + 7 =
  // 0xF7 and the palette takes 3 << 8 = 768 bytes; for 1 they are 0x80 and 6 bytes.
  const unsigned bits = descriptor.BitsPerPixel;
  std::uint8_t header[GIF_HEADER_SIZE] = {};
  CopyBytes(header, signature, 6);
  WriteLE16(header + 6, descriptor.Width);
  WriteLE16(header + 8, descriptor.Height);
  // Colour table present; colour resolution and table size both bits - 1.
  header[10] = static_cast<std::uint8_t>(GIF_COLOR_TABLE_FLAG + (bits - 1) * 16 + (bits - 1));
  header[11] = static_cast<std::uint8_t>(descriptor.BackgroundIndex);
  if (!WriteOutput(file, header, sizeof header) ||
      !WriteOutput(file, descriptor.Palette, 3u << bits)) {
    return IMG_ERR_WRITE;
  }
  return 0;
}

std::int16_t WriteGifImageDescriptor(OutputFile* file, const ImageDescriptor& descriptor) {
  // Left and top stay 0, so the image starts at the corner of the screen.
  std::uint8_t image[GIF_IMAGE_DESCRIPTOR_SIZE] = {};
  WriteLE16(image + 4, descriptor.Width);
  WriteLE16(image + 6, descriptor.Height);
  // No local table and not interlaced, yet the size field repeats the depth.
  image[8] = static_cast<std::uint8_t>(descriptor.BitsPerPixel - 1);
  if (!WriteOutputByte(file, GIF_IMAGE_SEPARATOR) || !WriteOutput(file, image, sizeof image)) {
    return IMG_ERR_WRITE;
  }
  return 0;
}

std::int16_t WriteGifComment(OutputFile* file, const char* text) {
  std::size_t remaining = std::strlen(text);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  if (!WriteOutputByte(file, GIF_EXTENSION_INTRODUCER) ||
      !WriteOutputByte(file, GIF_LABEL_COMMENT)) {
    return IMG_ERR_WRITE;
  }
  // A text of exactly 255 bytes skips the loop and goes out as the final block; 300 bytes become
  // blocks of 255 and 45.
  while (remaining > GIF_BLOCK_BYTES) {
    if (!WriteOutputByte(file, static_cast<std::uint8_t>(GIF_BLOCK_BYTES)) ||
        !WriteOutput(file, bytes, GIF_BLOCK_BYTES)) {
      return IMG_ERR_WRITE;
    }
    bytes += GIF_BLOCK_BYTES;
    remaining -= GIF_BLOCK_BYTES;
  }
  if (!WriteOutputByte(file, static_cast<std::uint8_t>(remaining)) ||
      !WriteOutput(file, bytes, remaining) || !WriteOutputByte(file, 0)) {
    return IMG_ERR_WRITE;
  }
  return 0;
}

Result<void> SaveGifPicture(const Image& image, const SaveOptions& options, const Target& target) {
  const IndexedColours* colours = options.Colours;
  if (colours == nullptr) {
    return MakeError(IMG_ERR_FORMAT, target.Path, "GIF files hold 256 colours only");
  }
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) {
    return MakeError(IMG_ERR_FORMAT, target.Path, "a GIF file holds at most 65535 x 65535 pixels");
  }
  const ImageDescriptor descriptor = picture_internal::DescriptorFor(image, colours);
  // Tables of this save's own, so that saves may run side by side.
  std::vector<std::uint16_t> prefix, code;
  std::vector<std::uint8_t> pixel;
  try {
    prefix.assign(GIF_HASH_SIZE + 16, 0);
    code.assign(GIF_HASH_SIZE + 16, 0);
    pixel.assign(GIF_HASH_SIZE + 16, 0);
  } catch (const std::bad_alloc&) {
    return MakeError(IMG_ERR_NOMEM, target.Path);
  }
  // Created only after the checks and allocations, so the returns above have no open file to deal
  // with.
  OutputFile* file = CreateOutput(target.Path.c_str());
  if (file == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  GifEncoder encoder;
  // The encoder only borrows the vectors' memory; they must neither grow nor go away before
  // encoding ends.
  encoder.Table = GifHashTable{prefix.data(), code.data(), pixel.data()};
  picture_internal::ImageFeed feed(image, colours);
  std::int16_t result = IMG_OK;
  if (WriteGifHeader(file, descriptor, GIF_SIGNATURE) != 0 ||
      WriteGifImageDescriptor(file, descriptor) != 0) {
    result = IMG_ERR_WRITE;
  } else {
    result = EncodeGifImageFrom(file, descriptor, target.Path.c_str(), encoder, feed);
    if (result == IMG_OK &&
        (WriteGifComment(file, GIF_COMMENT_TEXT) != 0 || !WriteOutputByte(file, GIF_TRAILER))) {
      result = IMG_ERR_WRITE;
    }
  }
  if (result != IMG_OK) {
    AbandonOutput(file);
    return picture_internal::SaveError(result, target.Path);
  }
  if (!FinishOutput(file)) return picture_internal::SaveError(IMG_ERR_WRITE, target.Path);
  return {};
}
