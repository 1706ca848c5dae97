/*
 * Converts between run-length PCX rows and rows of blue, green, red pixels. Reading takes two
 * passes over the header: ReadInfoFrom fills the descriptor with size, depth and palette, then
 * LoadFrom parses the header again, checks it against that descriptor and hands each decoded row
 * to the descriptor's sink. Writing goes through WritePcxRows, which pulls rows from a feed and
 * stores header, rows and closing palette in that order. DecodePcxRow and EncodePcxRow do the
 * run-length work for both directions and keep no state between rows.
 */
#include "codecs/pcx.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/picture_internal.h"
#include "codecs/row_writers.h"

namespace {

struct PcxHeaderFields {
  std::uint8_t Version;
  std::uint8_t Bits;
  std::uint8_t Planes;
  std::uint16_t Width;
  std::uint16_t Height;
  std::uint16_t BytesPerLine;
};

bool ReadHeader(InputFile* in, std::uint8_t* header) {
  return ReadExact(in, header, PCX_HEADER_SIZE) && header[0] == PCX_MANUFACTURER;
}

PcxHeaderFields ParseHeader(const std::uint8_t* header) {
  PcxHeaderFields fields;
  fields.Version = header[PCX_OFFSET_VERSION];
  fields.Bits = header[PCX_OFFSET_BITS];
  fields.Planes = header[PCX_OFFSET_PLANES];
  // The corners are inclusive, hence the + 1: 0 and 639 give 640. The result is kept in 16 bits,
  // so corners 0 and 65535 wrap to 0.
  fields.Width = static_cast<std::uint16_t>(ReadLE16(header + PCX_OFFSET_XMAX) -
                                            ReadLE16(header + PCX_OFFSET_XMIN) + 1);
  fields.Height = static_cast<std::uint16_t>(ReadLE16(header + PCX_OFFSET_YMAX) -
                                             ReadLE16(header + PCX_OFFSET_YMIN) + 1);
  fields.BytesPerLine = ReadLE16(header + PCX_OFFSET_BYTES_PER_LINE);
  return fields;
}

// Needs descriptor.FileSize set beforehand, because the 256-colour palette is found by counting
// back from the end of the file. The input must stand at the start of the header, and the position
// it is left at depends on the palette branch taken.
std::int16_t ReadInfoFrom(InputFile* in, ImageDescriptor& descriptor) {
  std::uint8_t header[PCX_HEADER_SIZE];
  if (!ReadHeader(in, header)) return IMG_ERR_FORMAT;
  const PcxHeaderFields fields = ParseHeader(header);
  descriptor.Width = fields.Width;
  descriptor.Height = fields.Height;
  descriptor.BackgroundIndex = 0;
  const bool trueColor = fields.Bits == 8 && fields.Planes == 3;
  descriptor.BitsPerPixel = trueColor ? 24 : fields.Bits;
  // Bytes of the decoded planes, line padding included: 480 lines of 640 bytes make 307200, or
  // 921600 with three planes.
  descriptor.DataSize =
      static_cast<std::uint32_t>(fields.BytesPerLine) * fields.Height * (trueColor ? 3u : 1u);

  // Stays true when the file is too short for a palette tail or the marker is not there; the
  // header's 16 colours are then used instead of failing.
  bool fromHeader = true;
  if (descriptor.BitsPerPixel == 8 && fields.Version >= 5) {
    const std::uint32_t length = descriptor.FileSize;
    if (length >= PCX_PALETTE_TAIL) {
      SeekInput(in, length - PCX_PALETTE_TAIL);
      if (ReadByte(in) == PCX_PALETTE_MARKER) {
        if (!ReadExact(in, descriptor.Palette, 3 * PALETTE_ENTRIES)) return IMG_ERR_READ;
        fromHeader = false;
      }
    }
  } else if (fields.Version == 3) {
    CopyBytes(descriptor.Palette, PCX_DEFAULT_PALETTE, sizeof PCX_DEFAULT_PALETTE);
    fromHeader = false;
  }
  // 48 bytes are 16 entries of three; the entries after them are not touched here.
  if (fromHeader) CopyBytes(descriptor.Palette, header + PCX_OFFSET_PALETTE, 48);
  return IMG_OK;
}

// The descriptor must already hold what ReadInfoFrom found. Pixel counts and the palette come from
// it, while the length of the stored rows comes from the header read here.
std::int16_t LoadFrom(InputFile* in, ImageDescriptor& descriptor, const char* path) {
  std::uint8_t header[PCX_HEADER_SIZE];
  if (!ReadHeader(in, header)) return IMG_ERR_FORMAT;
  const PcxHeaderFields fields = ParseHeader(header);
  const std::uint32_t planeBytes = fields.BytesPerLine;
  const bool trueColor = descriptor.BitsPerPixel == 24;
  const std::uint32_t rowLength = trueColor ? planeBytes * 3 : planeBytes;
  const std::uint32_t width = descriptor.Width;
  if (width > ImageWidthLimit()) return IMG_ERR_NOMEM;
  // Only one 8-bit plane (palette indices) and three (red, green, blue) are decoded, and the
  // file must still be the one whose header gave the descriptor.
  const bool decoded8 = fields.Bits == 8 && fields.Planes == 1 && descriptor.BitsPerPixel == 8;
  const bool decoded24 = fields.Bits == 8 && fields.Planes == 3 && trueColor;
  if (!decoded8 && !decoded24) return IMG_ERR_FORMAT;
  if (descriptor.Sink != nullptr &&
      (fields.Width > descriptor.Width || fields.Height > descriptor.Height)) {
    return IMG_ERR_READ;
  }
  // The decoded row must hold every pixel and fit its buffer: as long as the widest pixel row,
  // with plane rows made even as writers do.
  const std::size_t widestPlane =
      (static_cast<std::size_t>(ImageWidthLimit()) + 1) & ~std::size_t{1};
  if (rowLength > widestPlane * 3 || planeBytes < width) {
    return IMG_ERR_FORMAT;
  }

  const RowBuffer decodedBuffer = NewRowBuffer(RowBufferSize());
  const RowBuffer rowBuffer = NewRowBuffer(RowBufferSize());
  if (decodedBuffer == nullptr || rowBuffer == nullptr) return IMG_ERR_NOMEM;
  std::uint8_t* const decoded = decodedBuffer.get();
  std::uint8_t* const row = rowBuffer.get();
  const PaletteEntry* palette = descriptor.Palette;
  for (std::uint32_t y = 0; y < descriptor.Height; ++y) {
    ShowLoadProgress(path, y, descriptor.Height);
    // The three planes are decoded as one stretch, so a run may cross from one plane into the next
    // but not into the next row.
    if (DecodePcxRow(decoded, in, rowLength) != 0) return IMG_ERR_READ;
    if (decoded8) {
      std::uint8_t* out = row;
      // Only width bytes are used; padding up to planeBytes is decoded to keep the input in step
      // and then ignored.
      for (std::uint32_t x = 0; x < width; ++x, out += 3) {
        const PaletteEntry& entry = palette[decoded[x]];
        out[0] = entry.Blue;
        out[1] = entry.Green;
        out[2] = entry.Red;
      }
    } else {
      const std::uint8_t* red = decoded;
      // Planes are planeBytes apart, not width: with 5 pixels stored in 6 bytes, green starts at 6
      // and blue at 12.
      const std::uint8_t* green = decoded + planeBytes;
      const std::uint8_t* blue = decoded + 2 * planeBytes;
      std::uint8_t* out = row;
      for (std::uint32_t x = 0; x < width; ++x, out += 3) {
        out[0] = blue[x];
        out[1] = green[x];
        out[2] = red[x];
      }
    }
    // A sink that returns non-zero stops the load at once, before the remaining rows are decoded.
    if (descriptor.Sink != nullptr && descriptor.Sink(row, static_cast<std::uint16_t>(y)) != 0) {
      return IMG_ABORTED;
    }
  }
  ShowLoadDone(path);
  return IMG_OK;
}

bool Indexed(std::uint16_t bits) {
  return bits >= 5 && bits <= 8;
}

}  // namespace

// The palette of an indexed picture is written twice: its first 16 entries in the header and all
// of it after the rows. On failure part of the file may already be written, so the caller has to
// discard the output, as SavePcxPicture does.
std::int16_t WritePcxRows(OutputFile* out, const ImageDescriptor& descriptor, const char* path,
                          picture_internal::RowFeed& feed) {
  const std::uint32_t width = descriptor.Width;
  const bool indexed = Indexed(descriptor.BitsPerPixel);
  if (!indexed && descriptor.BitsPerPixel != 24) return IMG_ERR_WRITE;

  std::uint8_t header[PCX_HEADER_SIZE] = {};
  CopyBytes(header + PCX_OFFSET_PALETTE, descriptor.Palette, 48);
  header[0] = PCX_MANUFACTURER;
  header[PCX_OFFSET_VERSION] = PCX_VERSION;
  header[PCX_OFFSET_ENCODING] = 1;
  header[PCX_OFFSET_BITS] = 8;
  // The zeroed header leaves the minimum corner at 0, so the maximum is the size less one: 639 for
  // 640 pixels.
  WriteLE16(header + PCX_OFFSET_XMAX, static_cast<std::uint16_t>(descriptor.Width - 1));
  WriteLE16(header + PCX_OFFSET_YMAX, static_cast<std::uint16_t>(descriptor.Height - 1));
  header[PCX_OFFSET_PLANES] = indexed ? 1 : 3;
  // The same width is the count given to each EncodePcxRow call below. The decoder cuts rows by
  // this field, so the two must agree.
  WriteLE16(header + PCX_OFFSET_BYTES_PER_LINE, descriptor.Width);
  WriteLE16(header + PCX_OFFSET_PALETTE_INFO, 1);
  if (!WriteOutput(out, header, sizeof header)) return IMG_ERR_WRITE;

  const RowBuffer rowBuffer = NewRowBuffer(std::size_t{width} * 3 + 16);
  const RowBuffer planeBuffer = NewRowBuffer(std::size_t{width} * 3 + 16);
  if (rowBuffer == nullptr || planeBuffer == nullptr) return IMG_ERR_NOMEM;
  std::uint8_t* const row = rowBuffer.get();
  std::uint8_t* const planes = planeBuffer.get();
  for (std::uint32_t y = 0; y < descriptor.Height; ++y) {
    if (path != nullptr) ShowWriteProgress(path, y, descriptor.Height);
    // The pixel row is fetched for indexed output too, since Indices is passed it.
    if (!feed.Row(row, y)) return IMG_ABORTED;
    if (indexed) {
      feed.Indices(row, y, planes);
      if (EncodePcxRow(planes, out, width) != 0) return IMG_ERR_WRITE;
      continue;
    }
    std::uint8_t* red = planes;
    std::uint8_t* green = planes + width;
    std::uint8_t* blue = planes + 2 * width;
    const std::uint8_t* in = row;
    for (std::uint32_t x = 0; x < width; ++x, in += 3) {
      blue[x] = in[0];
      green[x] = in[1];
      red[x] = in[2];
    }
    // Each plane is encoded on its own, so no run written here crosses a plane border. Red, green,
    // blue is the order LoadFrom expects.
    if (EncodePcxRow(red, out, width) != 0 || EncodePcxRow(green, out, width) != 0 ||
        EncodePcxRow(blue, out, width) != 0) {
      return IMG_ERR_WRITE;
    }
  }
  // This must be the last thing written: ReadInfoFrom looks for the marker exactly
  // PCX_PALETTE_TAIL bytes before the end.
  if (indexed && (!WriteOutputByte(out, PCX_PALETTE_MARKER) ||
                  !WriteOutput(out, descriptor.Palette, 3 * PALETTE_ENTRIES))) {
    return IMG_ERR_WRITE;
  }
  return IMG_OK;
}

// Alternates between a fast loop over the bytes already buffered and a single code read through
// ReadByte near the buffer's end. The fast loop works on a copy of file->pos, which has to be
// stored back before ReadByte or a return.
std::int16_t DecodePcxRow(std::uint8_t* buffer, InputFile* file, std::uint32_t count) {
  std::uint32_t position = 0;
  while (position < count) {
    // Straight from the file buffer while a marker and its value are both there; the choice
    // between a run and a literal byte is made without a jump.
    std::uint8_t* in = file->pos;
    const std::uint8_t* const end = file->end;
    while (end - in >= 2 && position < count) {
      const unsigned byte = in[0];
      const unsigned isRun = (byte + 0x40) >> 8;  // 1 for 0xC0 and above
      const std::uint8_t value = in[isRun];       // a literal is its own value
      // 0xC5 gives isRun 1 and a run of 1 + (5 - 1) = 5; 0x41 gives isRun 0 and a run of 1.
      const std::uint32_t run = 1 + isRun * ((byte & PCX_MAX_RUN) - 1);  // wraps to 0 for 0xC0
      in += 1 + isRun;
      // Tested before anything is stored, so a run too long for the row leaves the buffer past
      // count untouched.
      if (run > count - position) {
        file->pos = in;
        return IMG_ERR_READ;
      }
      if (run <= 1) {
        // A run of 0 stores its value but does not advance, so the next code overwrites it.
        buffer[position] = value;  // position < count, so this stays inside the row
        position += run;
      } else {
        FillBytes(buffer + position, value, run);
        position += run;
      }
    }
    file->pos = in;
    if (position >= count) break;
    // The buffer's last byte, or its end: one code the slow way, refilling as needed.
    const int byte = ReadByte(file);
    if (byte < 0) return IMG_ERR_READ;
    if ((byte & PCX_RUN_FLAGS) != PCX_RUN_FLAGS) {
      buffer[position++] = static_cast<std::uint8_t>(byte);
      continue;
    }
    const std::uint32_t run = static_cast<std::uint32_t>(byte) & PCX_MAX_RUN;
    const int value = ReadByte(file);
    // The value is fetched even for a run of 0, which keeps the input aligned on the next code.
    if (value < 0 || run > count - position) return IMG_ERR_READ;
    FillBytes(buffer + position, static_cast<std::uint8_t>(value), run);
    position += run;
  }
  return 0;
}

// Goes through the row one stretch of equal bytes at a time. Runs end with the row, so each call
// can be decoded on its own.
std::int16_t EncodePcxRow(const std::uint8_t* bytes, OutputFile* file, std::uint32_t count) {
  // Encoded in memory and written in one piece: at most two bytes per source byte.
  std::uint8_t encoded[2 * ROW_BUFFER_SIZE];
  std::size_t used = 0;
  std::uint32_t p = 0;
  while (p < count) {
    // A code takes at most two bytes, so the buffer is emptied as soon as fewer than two are free.
    if (used > sizeof encoded - 2) {
      if (!WriteOutput(file, encoded, used)) return IMG_ERR_WRITE;
      used = 0;
    }
    const std::uint8_t value = bytes[p];
    if (p + 1 >= count || bytes[p + 1] != value) {
      // One byte, which goes out as a run of one when it looks like a marker.
      encoded[used] = PCX_RUN_FLAGS + 1;
      // The marker just stored is kept only if used moves past it; otherwise the value overwrites
      // it. 0x41 goes out as one byte, 0xC8 as 0xC1 0xC8.
      used += value >= PCX_RUN_FLAGS ? 1 : 0;
      encoded[used++] = value;
      ++p;
      continue;
    }
    // k equal neighbours after p, at most PCX_MAX_RUN and not past the end of the row, counted
    // eight at a time where the row has eight more bytes; the stretch's last byte is left on
    // its own.
    const std::uint32_t limit = std::min<std::uint32_t>(PCX_MAX_RUN, count - p - 1);
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    // Starts at 1 because the test above has already found the first neighbour equal. Five equal
    // bytes ending a row give limit 4, so 0xC4 and the value go out and the fifth byte follows
    // alone.
    std::uint32_t k = 1;
    while (k < limit) {
      // The eight bytes read start at p + k + 1, so the last is at p + k + 8 and must lie below
      // count.
      if (p + k + 9 <= count) {
        const std::uint64_t differ = ReadLE64(bytes + p + k + 1) ^ pattern;
        if (differ != 0) {
          // The lowest differing byte is the first in the row: if the fourth differs, 24 to 31
          // zero bits precede it, and the shift gives 3 equal bytes.
          k += static_cast<std::uint32_t>(std::countr_zero(differ)) >> 3;
          break;
        }
        k += 8;
      } else if (bytes[p + k + 1] == value) {
        ++k;
      } else {
        break;
      }
    }
    // Steps of eight can overshoot, from 57 to 65 for example, and the marker has only six bits
    // for the count.
    if (k > limit) k = limit;
    encoded[used++] = static_cast<std::uint8_t>(PCX_RUN_FLAGS + k);
    encoded[used++] = value;
    p += k;
  }
  return WriteOutput(file, encoded, used) ? 0 : IMG_ERR_WRITE;
}

std::int16_t ReadPcxInfo(ImageDescriptor& descriptor, const char* path) {
  SetDescriptorFileName(descriptor, path);
  descriptor.Description[0] = '\0';
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  // Has to precede ReadInfoFrom, which locates the palette by this length.
  descriptor.FileSize = InputLength(in);
  const std::int16_t result = ReadInfoFrom(in, descriptor);
  CloseInput(in);
  return result;
}

// Opens the file afresh, so the descriptor must come from an earlier ReadPcxInfo on the same path.
std::int16_t LoadPcx(ImageDescriptor& descriptor, const char* path) {
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  const std::int16_t result = LoadFrom(in, descriptor, path);
  CloseInput(in);
  return result;
}

Result<void> SavePcxPicture(const Image& image, const SaveOptions& options, const Target& target) {
  // Checked before DescriptorFor, which cuts both sizes to 16 bits.
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) {
    return MakeError(IMG_ERR_FORMAT, target.Path, "a PCX file holds at most 65535 x 65535 pixels");
  }
  const ImageDescriptor descriptor = picture_internal::DescriptorFor(image, options.Colours);
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  picture_internal::ImageFeed feed(image, options.Colours);
  // The nullptr path turns progress reports off.
  const std::int16_t result = WritePcxRows(out, descriptor, nullptr, feed);
  if (result != IMG_OK) {
    // A failed save is abandoned, not finished; each path after CreateOutput succeeds must end in
    // one of the two calls.
    AbandonOutput(out);
    return picture_internal::SaveError(result, target.Path);
  }
  if (!FinishOutput(out)) return picture_internal::SaveError(IMG_ERR_WRITE, target.Path);
  return {};
}

Result<std::unique_ptr<PictureReader>> OpenPcxPicture(const Source& source,
                                                      const LoadOptions& options) {
  return picture_internal::OpenDescriptorPicture(source, options, ReadInfoFrom, LoadFrom, "PCX",
                                                 PictureKind::Pcx);
}
