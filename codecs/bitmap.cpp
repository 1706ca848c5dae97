/*
 * Reads and writes uncompressed bitmaps one row at a time. Both reading paths check the signature
 * and then use ParseBmpHeader. LoadBmp relies on a descriptor filled earlier by the header
 * reading, for the slot's size and for the palette, and passes converted rows to the descriptor's
 * sink. In the other direction SaveBitmapPicture creates the output and WriteBitmapRows pulls rows
 * from a feed, last row first, and finishes or abandons the output itself.
 */
#include "codecs/bitmap.h"

#include <cstring>

#include "codecs/file_io.h"
#include "codecs/picture_internal.h"
#include "codecs/pixel_conversion.h"
#include "codecs/row_writers.h"

namespace {

// The descriptor holds sizes in 16 bits; this bound keeps the casts to it exact.
constexpr std::uint32_t MAX_DIMENSION = 0xFFFF;

// To be asked before ParseBmpHeader, which does not look at the first two bytes.
bool HasSignature(const std::uint8_t* bytes) {
  return CompareBytes(bytes, "BM", 2) == 0;
}

}  // namespace

// Five pixels of 24 bits are 120 bits, 15 bytes, stored as 16; 33 pixels of 1 bit take 5 bytes,
// stored as 8. The product is formed in 64 bits so that a large width cannot wrap it.
std::uint32_t BmpRowSize(std::uint32_t width, std::uint16_t bitsPerPixel) {
  const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitsPerPixel;
  const std::uint64_t bytes = (bits + 7) / 8;
  return static_cast<std::uint32_t>((bytes + 3) & ~static_cast<std::uint64_t>(3));
}

namespace {
// Bit counts a bitmap can have; any other is not a bitmap this codec knows.
bool BitCountKnown(std::uint16_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
}  // namespace

std::int16_t ParseBmpHeader(const std::uint8_t* b, BmpHeader& h) {
  h = BmpHeader{};
  h.FileSize = ReadLE32(b + 2);
  h.PixelOffset = ReadLE32(b + 10);
  h.HeaderSize = ReadLE32(b + 14);
  // The core header stores unsigned 16-bit sizes, so no range check is needed and the rows are
  // always bottom first. Its colour table starts at 14 + 12 = 26.
  if (h.HeaderSize == BMP_CORE_HEADER_SIZE) {
    h.Core = true;
    h.Width = ReadLE16(b + 18);
    h.Height = ReadLE16(b + 20);
    h.BitsPerPixel = ReadLE16(b + 24);
    h.ColorTableOffset = 26;
    return BitCountKnown(h.BitsPerPixel) ? IMG_OK : IMG_ERR_FORMAT;
  }
  // Read as signed numbers: a stored height of 0xFFFFFFFE is -2, which means two rows, top row
  // first. A negative width has no such meaning and is refused below.
  const auto width = static_cast<std::int32_t>(ReadLE32(b + 18));
  const auto height = static_cast<std::int32_t>(ReadLE32(b + 22));
  h.BitsPerPixel = ReadLE16(b + 28);
  // A header too short to hold the compression field has none.
  h.Compression = h.HeaderSize >= 20 ? ReadLE32(b + 30) : 0;
  // The table follows the information header: at 54 after the 40-byte one, later after the
  // longer ones (64-byte OS/2 2.x, version 4 and 5), earlier after a short OS/2 2.x header.
  h.ColorTableOffset = h.HeaderSize >= 16 && h.HeaderSize < 0xFFFF0000u ? 14 + h.HeaderSize : 54;
  h.TopFirst = height < 0;
  // Widened before the sign is changed, because the lowest 32-bit value has no positive
  // counterpart in 32 bits.
  const std::int64_t magnitude = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (width < 0 || static_cast<std::uint32_t>(width) > MAX_DIMENSION || magnitude > MAX_DIMENSION) {
    return IMG_ERR_FORMAT;
  }
  h.Width = static_cast<std::uint32_t>(width);
  h.Height = static_cast<std::uint32_t>(magnitude);
  return h.Compression == 0 && BitCountKnown(h.BitsPerPixel) ? IMG_OK : IMG_ERR_FORMAT;
}

// Leaves the file open, on success and on failure, and positioned wherever the last read ended: a
// caller that goes on to the rows must seek to PixelOffset. A width or height of 0 passes.
std::int16_t ReadBmpHeaderFrom(InputFile* in, ImageDescriptor& descriptor, BmpHeader& header) {
  descriptor.FileSize = InputLength(in);
  // Black and white stand for 1-bit files, whose stored table is not read below.
  descriptor.Palette[0] = {0, 0, 0};
  descriptor.Palette[1] = {255, 255, 255};
  std::uint8_t bytes[BMP_HEADER_READ_SIZE];
  if (!ReadExact(in, bytes, sizeof bytes) || !HasSignature(bytes)) return IMG_ERR_FORMAT;
  if (ParseBmpHeader(bytes, header) != IMG_OK) return IMG_ERR_FORMAT;
  descriptor.Width = static_cast<std::uint16_t>(header.Width);
  descriptor.Height = static_cast<std::uint16_t>(header.Height);
  descriptor.BitsPerPixel = header.BitsPerPixel;
  descriptor.BackgroundIndex = 0;
  descriptor.DataSize = ImageDataSize(descriptor.Width, descriptor.Height, descriptor.BitsPerPixel);
  const std::uint16_t bits = descriptor.BitsPerPixel;
  if (bits >= 2 && bits <= 8) {
    SeekInput(in, header.ColorTableOffset);
    // Core tables hold 3 bytes an entry, the others 4, of which the last is ignored. An 8-bit file
    // has 1 << 8 = 256 entries, a 4-bit one 16.
    const std::uint32_t entryBytes = header.Core ? 3 : 4;
    const std::uint32_t entries = 1u << bits;
    for (std::uint32_t i = 0; i < entries; ++i) {
      std::uint8_t v[4];
      if (!ReadExact(in, v, entryBytes)) break;  // a short table fails when the rows are read
      // Entries are stored blue, green, red, hence the reversed indices.
      descriptor.Palette[i] = {v[2], v[1], v[0]};
    }
  } else if (bits == 24) {
    // A 24-bit file gets a grey ramp for its palette, entry i being the grey of level i.
    for (std::uint32_t i = 0; i < PALETTE_ENTRIES; ++i) {
      const auto g = static_cast<std::uint8_t>(i);
      descriptor.Palette[i] = {g, g, g};
    }
  }
  return IMG_OK;
}

// The name is set before the file is opened, so the descriptor carries it even when opening fails.
std::int16_t ReadBmpInfo(ImageDescriptor& descriptor, const char* path) {
  SetDescriptorFileName(descriptor, path);
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  BmpHeader header;
  const std::int16_t result = ReadBmpHeaderFrom(in, descriptor, header);
  CloseInput(in);
  return result;
}

// On entry the descriptor's Width and Height are the bounds of the slot the sink fills. Its
// Palette must already hold the file's colours, since the colour table is not read again here.
std::int16_t LoadBmp(ImageDescriptor& descriptor, const char* path) {
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  std::uint8_t bytes[BMP_HEADER_READ_SIZE];
  if (!ReadExact(in, bytes, sizeof bytes)) {
    CloseInput(in);
    return IMG_ERR_READ;
  }
  BmpHeader header;
  if (!HasSignature(bytes) || ParseBmpHeader(bytes, header) != IMG_OK) {
    CloseInput(in);
    return IMG_ERR_FORMAT;
  }
  const std::uint32_t width = header.Width;
  const std::uint32_t height = header.Height;
  const RowSink sink = descriptor.Sink;
  // The file changed since its header was read: more rows or longer ones than the slot holds.
  // The descriptor keeps what the slot was allocated with.
  if (sink != nullptr && width <= ImageWidthLimit() &&
      (width > descriptor.Width || height > descriptor.Height)) {
    CloseInput(in);
    return IMG_ERR_READ;
  }
  descriptor.Width = static_cast<std::uint16_t>(width);
  descriptor.Height = static_cast<std::uint16_t>(height);
  descriptor.BitsPerPixel = header.BitsPerPixel;
  // A picture over the limit passes by the slot check above, so it is answered as IMG_ERR_NOMEM
  // here and not as a read error.
  if (width > ImageWidthLimit()) {
    CloseInput(in);
    return IMG_ERR_NOMEM;
  }
  PixelFormat format;
  switch (header.BitsPerPixel) {
    case 8:
      format = PixelFormat::Indexed8;
      break;
    case 16:
      format = PixelFormat::Rgb555;
      break;
    case 24:
      format = PixelFormat::Bgr24;
      break;
    case 32:
      format = PixelFormat::Bgrx32;
      break;
    default:  // 1 to 7 bits are refused by every caller before loading; others are not read
      CloseInput(in);
      return IMG_ERR_FORMAT;
  }
  // Rows that would start past the end of the file: fail now, whatever the height claims.
  if (header.PixelOffset > InputLength(in)) {
    CloseInput(in);
    return IMG_ERR_READ;
  }
  // Stored bytes including padding; each read takes this many, which keeps the file at the start
  // of the next row.
  const std::uint32_t rowSize = BmpRowSize(width, header.BitsPerPixel);
  PaletteTable table;
  if (format == PixelFormat::Indexed8) BuildPaletteTable(descriptor, table);
  // A 24-bit row is read straight into the row buffer, padding included (at most 3 bytes more
  // than the pixels, which the buffer's spare room holds); other depths through the raw row.
  const RowBuffer buffer = NewRowBuffer(RowBufferSize());
  const RowBuffer rawBuffer = NewRowBuffer(BmpRowSize(ImageWidthLimit(), 32));
  if (buffer == nullptr || rawBuffer == nullptr) {
    CloseInput(in);
    return IMG_ERR_NOMEM;
  }
  std::uint8_t* const row = buffer.get();
  std::uint8_t* const raw = rawBuffer.get();
  SeekInput(in, header.PixelOffset);
  std::int16_t result = IMG_OK;
  for (std::uint32_t i = 0; i < height; ++i) {
    ShowLoadProgress(path, i, height);
    if (format == PixelFormat::Bgr24) {
      if (!ReadExact(in, row, rowSize)) {
        result = IMG_ERR_READ;
        break;
      }
    } else {
      if (!ReadExact(in, raw, rowSize)) {
        result = IMG_ERR_READ;
        break;
      }
      ConvertPixels(format, raw, row, width, table);
    }
    // With height 3, bottom-first rows are numbered 2, 1, 0 as they are read; top-first ones 0, 1,
    // 2.
    const auto number = static_cast<std::uint16_t>(header.TopFirst ? i : height - 1 - i);
    // Without a sink the rows are still read and converted, so a short file is reported all the
    // same. A non-zero answer from the sink stops the load.
    if (sink != nullptr && sink(row, number) != 0) {
      result = IMG_ABORTED;
      break;
    }
  }
  CloseInput(in);
  if (result == IMG_OK) ShowLoadDone(path);
  return result;
}

void FormatBmpSaveHeader(std::uint16_t width, std::uint16_t height, bool indexed,
                         std::uint8_t* bytes) {
  // 54 header bytes, plus 256 entries of 4 bytes when indexed: 54 + 1024 = 1078.
  const std::uint32_t offset = indexed ? 1078 : 54;
  // The fields not written below stay 0, among them the compression field at offset 30, which
  // ParseBmpHeader requires to be 0.
  std::memset(bytes, 0, BMP_HEADER_READ_SIZE);
  bytes[0] = 'B';
  bytes[1] = 'M';
  // For 5 x 2 pixels of 24 bits: 16 * 2 + 54 = 86 bytes.
  WriteLE32(bytes + 2, BmpRowSize(width, indexed ? 8 : 24) * height + offset);
  WriteLE32(bytes + 10, offset);
  WriteLE32(bytes + 14, 40);
  WriteLE32(bytes + 18, width);
  // A positive height declares rows bottom first, the order in which WriteBitmapRows sends them.
  WriteLE32(bytes + 22, height);
  WriteLE16(bytes + 26, 1);
  WriteLE16(bytes + 28, indexed ? 8 : 24);
}

// Takes over out: every return has either abandoned or finished it, so the caller must not touch
// it again. A palette selects 8-bit output, and a null path turns the progress captions off.
std::int16_t WriteBitmapRows(OutputFile* out, std::uint16_t width, std::uint16_t height,
                             const PaletteEntry* palette, picture_internal::RowFeed& feed,
                             const char* path) {
  const bool indexed = palette != nullptr;
  const std::uint32_t rowSize = BmpRowSize(width, indexed ? 8 : 24);
  // Rows go out with their padding: the buffers' spare bytes stay zero.
  const RowBuffer buffer = NewRowBuffer(std::size_t{width} * 3 + 16);
  const RowBuffer indexBuffer = NewRowBuffer(std::size_t{width} + 16);
  if (buffer == nullptr || indexBuffer == nullptr) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  std::uint8_t* const row = buffer.get();
  std::uint8_t* const indices = indexBuffer.get();
  std::uint8_t bytes[BMP_HEADER_READ_SIZE];
  FormatBmpSaveHeader(width, height, indexed, bytes);
  // Once a write fails, ok stays false, the remaining steps are skipped and the output is
  // abandoned after the loop.
  bool ok = WriteOutput(out, bytes, sizeof bytes);
  if (ok && indexed) {
    std::uint8_t table[PALETTE_ENTRIES * 4];
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
      table[4 * i] = palette[i].Blue;
      table[4 * i + 1] = palette[i].Green;
      table[4 * i + 2] = palette[i].Red;
      table[4 * i + 3] = 0;
    }
    ok = WriteOutput(out, table, sizeof table);
  }
  for (std::uint32_t i = 0; i < height && ok; ++i) {
    if (path != nullptr) ShowWriteProgress(path, i, height);
    // The feed is asked for rows from the bottom up: 2, 1, 0 for a height of 3.
    const std::uint32_t y = height - 1 - i;
    if (!feed.Row(row, y)) {
      AbandonOutput(out);
      return IMG_ABORTED;
    }
    // A Source may fill a whole stride: the padding goes out as zeros all the same.
    std::memset(row + std::size_t{width} * 3, 0, 4);
    if (indexed) {
      // The 24-bit row is fetched first in indexed output too, and is handed to Indices for the
      // same y.
      feed.Indices(row, y, indices);
      ok = WriteOutput(out, indices, rowSize);
    } else {
      ok = WriteOutput(out, row, rowSize);
    }
  }
  if (!ok) {
    AbandonOutput(out);
    return IMG_ERR_WRITE;
  }
  // Finishing can fail as well, so success is reported only after it.
  if (!FinishOutput(out)) return IMG_ERR_WRITE;
  if (path != nullptr) ShowWriteDone(path);
  return IMG_OK;
}

Result<void> SaveBitmapPicture(const Image& image, const SaveOptions& options,
                               const Target& target) {
  // Checked before the output is created, so a refused picture leaves an existing file alone, and
  // the casts to 16 bits below lose nothing.
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) {
    return picture_internal::SaveError(IMG_ERR_FORMAT, target.Path,
                                       "a bitmap file is written for at most 65535 x 65535 pixels");
  }
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  picture_internal::ImageFeed feed(image, options.Colours);
  const std::int16_t result = WriteBitmapRows(
      out, static_cast<std::uint16_t>(image.Width()), static_cast<std::uint16_t>(image.Height()),
      options.Colours != nullptr ? options.Colours->Palette : nullptr, feed, nullptr);
  // No cleanup here: WriteBitmapRows has already abandoned or finished the output.
  if (result != IMG_OK) return picture_internal::SaveError(result, target.Path);
  return {};
}
