/*
 * Moves Targa pictures between files and 24-bit rows of blue, green, red. For a descriptor,
 * ReadTgaInfo comes first: it takes size and palette from the header and colour map, and LoadTga
 * then reopens the file, skips to the pixels and relies on that palette and height. Rows pass one
 * at a time through a TgaRowDecoder, set up once per file, to the descriptor's sink. Saving runs
 * the other way: WriteTargaRows pulls rows top first from a feed and writes them behind a header
 * from TgaSaveHeader.
 */
#include "codecs/targa.h"

#include <cstring>

#include "codecs/picture_internal.h"
#include "codecs/pixel_conversion.h"
#include "codecs/row_writers.h"

// Needs 18 readable bytes. Fields are picked out by offset because the compiler pads the struct
// after ImageType, so file bytes cannot simply be copied over it.
TgaHeader ParseTgaHeader(const std::uint8_t* b) {
  TgaHeader h{};
  h.IdLength = b[0];
  h.ColorMapType = b[1];
  h.ImageType = b[2];
  h.FirstEntryIndex = ReadLE16(b + 3);
  h.ColorMapLength = ReadLE16(b + 5);
  h.ColorMapEntrySize = b[7];
  h.XOrigin = ReadLE16(b + 8);
  h.YOrigin = ReadLE16(b + 10);
  h.Width = ReadLE16(b + 12);
  h.Height = ReadLE16(b + 14);
  h.PixelDepth = b[16];
  h.ImageDescriptor = b[17];
  return h;
}

// The offsets must stay in step with ParseTgaHeader, so that a header survives being written and
// parsed back.
void FormatTgaHeader(const TgaHeader& h, std::uint8_t* b) {
  b[0] = h.IdLength;
  b[1] = h.ColorMapType;
  b[2] = h.ImageType;
  WriteLE16(b + 3, h.FirstEntryIndex);
  WriteLE16(b + 5, h.ColorMapLength);
  b[7] = h.ColorMapEntrySize;
  WriteLE16(b + 8, h.XOrigin);
  WriteLE16(b + 10, h.YOrigin);
  WriteLE16(b + 12, h.Width);
  WriteLE16(b + 14, h.Height);
  b[16] = h.PixelDepth;
  b[17] = h.ImageDescriptor;
}

bool TgaImageTypeAccepted(std::uint8_t t) {
  return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11;
}

bool TgaPixelDepthDecoded(std::uint8_t d) {
  return d == 8 || d == 15 || d == 16 || d == 24 || d == 32;
}

std::uint32_t TgaColorMapEntryBytes(std::uint8_t entrySize) {
  switch (entrySize) {
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      // Odd sizes are still rounded up to whole bytes, 12 bits giving (12 + 7) / 8 = 2, because a
      // map whose entries are not used must still be stepped over to reach the pixels.
      return (entrySize + 7u) / 8u;
  }
}

namespace {

bool IsRunLength(std::uint8_t imageType) {
  // Tells the kinds apart only after TgaImageTypeAccepted has passed the type; by itself it would
  // also say yes to 12.
  return imageType >= 9;
}

// Depths 0 to 7 are reported as they are (callers refuse them); 9 and more other than the
// decoded ones are refused by both read-info and load.
bool DepthRefused(std::uint8_t depth) {
  return depth > 8 && !TgaPixelDepthDecoded(depth);
}

// Reads one colour map entry of entryBytes bytes into a palette entry (red, green, blue).
PaletteEntry ColorMapEntry(const std::uint8_t* v, std::uint32_t entryBytes) {
  if (entryBytes == 2) {
    std::uint8_t bgr[3];
    Convert555(ReadLE16(v), bgr);
    // Convert555 yields row order, blue first, so the bytes are turned round for the palette
    // entry.
    return {bgr[2], bgr[1], bgr[0]};
  }
  return {v[2], v[1], v[0]};  // 24 and 32 bits: blue, green, red (, alpha dropped)
}

}  // namespace

std::size_t TgaRawBytes(std::uint32_t width) {
  // A packet can hold 128 values even when the row is narrower, hence the lower bound: width 10
  // gives 128 * 4 + 16 = 528 bytes, width 1000 gives 4016.
  return static_cast<std::size_t>(width < 128 ? 128 : width) * 4 + 16;
}

// The decoder only borrows raw, which must outlive it. The palette table is filled for depth 8
// alone; the other depths carry their colours in the pixel values.
void InitTgaRowDecoder(TgaRowDecoder& d, const TgaHeader& header, const ImageDescriptor& descriptor,
                       std::uint8_t* raw) {
  d.Width = header.Width;
  d.Raw = raw;
  d.RunLength = IsRunLength(header.ImageType);
  switch (header.PixelDepth) {
    case 8:
      d.Format = PixelFormat::Indexed8;
      d.ValueBytes = 1;
      BuildPaletteTable(descriptor, d.Table);
      break;
    case 15:
    case 16:
      d.Format = PixelFormat::Rgb555;
      d.ValueBytes = 2;
      break;
    case 24:
      d.Format = PixelFormat::Bgr24;
      d.ValueBytes = 3;
      break;
    // Stands for 32 bits, provided the depth was checked beforehand.
    default:
      d.Format = PixelFormat::Bgrx32;
      d.ValueBytes = 4;
      break;
  }
}

// Keeps no packet state between calls: each run-length row starts with a new packet header. Rows
// must be asked for in file order, since the file position is the only record of progress. After a
// failure the row may be partly filled.
std::int16_t DecodeTgaRow(std::uint8_t* row, InputFile* in, TgaRowDecoder& d) {
  const std::uint32_t n = d.Width;
  if (!d.RunLength) {
    // 24-bit values already have the layout of a row, so they are read in place without scratch
    // room or conversion.
    if (d.Format == PixelFormat::Bgr24) {
      return ReadExact(in, row, n * 3) ? IMG_OK : IMG_ERR_READ;
    }
    if (!ReadExact(in, d.Raw, n * d.ValueBytes)) return IMG_ERR_READ;
    ConvertPixels(d.Format, d.Raw, row, n, d.Table);
    return IMG_OK;
  }
  std::uint32_t x = 0;
  while (x < n) {
    const int h = ReadByte(in);
    if (h < 0) return IMG_ERR_READ;
    // The low seven bits hold the count less one: 0x82 is a run of 3 pixels, 0xFF a run of 128.
    const std::uint32_t count = (static_cast<std::uint32_t>(h) & 127u) + 1u;
    // Keeps writes inside the row. With n = 100 and x = 98, a packet of 5 gives take = 2 and a
    // surplus of 3.
    const std::uint32_t take = count < n - x ? count : n - x;
    std::uint8_t* out = row + 3 * x;
    if ((h & 0x80) != 0) {
      std::uint8_t value[4];
      // A run stores its value once, whatever its count, so a surplus in a run leaves nothing more
      // to read.
      if (!ReadExact(in, value, d.ValueBytes)) return IMG_ERR_READ;
      std::uint8_t pixel[3] = {};
      ConvertPixels(d.Format, value, pixel, 1, d.Table);
      for (std::uint32_t i = 0; i < take; ++i) {
        out[3 * i] = pixel[0];
        out[3 * i + 1] = pixel[1];
        out[3 * i + 2] = pixel[2];
      }
    } else {
      if (d.Format == PixelFormat::Bgr24) {
        if (!ReadExact(in, out, take * 3)) return IMG_ERR_READ;
      } else {
        if (!ReadExact(in, d.Raw, take * d.ValueBytes)) return IMG_ERR_READ;
        ConvertPixels(d.Format, d.Raw, out, take, d.Table);
      }
      // Pixels of the packet beyond the row's end are read and dropped.
      if (count > take && !ReadExact(in, d.Raw, (count - take) * d.ValueBytes)) {
        return IMG_ERR_READ;
      }
    }
    // Since count is at least 1 and take at most n - x, x grows on each turn and ends exactly at
    // n.
    x += take;
  }
  return IMG_OK;
}

void MirrorTgaRow(std::uint8_t* row, const TgaHeader& header) {
  if ((header.ImageDescriptor & TGA_RIGHT_TO_LEFT) == 0) return;
  std::uint32_t n = header.Width;
  // Holds the swaps inside a row buffer made for the width limit.
  if (n > ImageWidthLimit()) n = ImageWidthLimit();
  // Also keeps n - 1 from wrapping round when the width is 0.
  if (n < 2) return;
  std::uint8_t* a = row;
  std::uint8_t* b = row + 3 * (n - 1);
  // Swaps whole pixels from both ends inwards, keeping the byte order within each. Of 5 pixels, 0
  // and 4 then 1 and 3 change places, and the middle one stays.
  while (a < b) {
    for (int k = 0; k < 3; ++k) {
      const std::uint8_t t = a[k];
      a[k] = b[k];
      b[k] = t;
    }
    a += 3;
    b -= 3;
  }
}

TgaHeader TgaSaveHeader(std::uint16_t width, std::uint16_t height, bool indexed) {
  // Fields not set below stay zero; with IdLength 0, the map or the pixels follow the header
  // directly.
  TgaHeader header{};
  header.ColorMapType = indexed ? 1 : 0;
  header.ImageType = indexed ? 1 : 2;
  header.ColorMapLength = indexed ? 256 : 0;
  header.ColorMapEntrySize = indexed ? 24 : 0;
  header.Width = width;
  header.Height = height;
  header.PixelDepth = indexed ? 8 : 24;
  header.ImageDescriptor = TGA_TOP_FIRST;
  return header;
}

// A true-colour file may carry a colour map too, and it counts towards the offset: a 10-byte ID
// and 256 entries of 24 bits give 18 + 10 + 768 = 796. A real offset is at least 18, so 0 is free
// to mean none.
std::uint64_t TgaRawBgrOffset(const TgaHeader& header) {
  if (header.ImageType != 2 || header.PixelDepth != 24 ||
      (header.ImageDescriptor & TGA_RIGHT_TO_LEFT) != 0) {
    return 0;
  }
  const std::uint64_t map = header.ColorMapType != 0
                                ? static_cast<std::uint64_t>(header.ColorMapLength) *
                                      TgaColorMapEntryBytes(header.ColorMapEntrySize)
                                : 0;
  return TGA_HEADER_SIZE + header.IdLength + map;
}

std::int16_t ReadTgaHeaderFrom(InputFile* in, ImageDescriptor& descriptor, TgaHeader& header) {
  descriptor.FileSize = InputLength(in);
  std::uint8_t bytes[TGA_HEADER_SIZE];
  if (!ReadExact(in, bytes, TGA_HEADER_SIZE)) return IMG_ERR_FORMAT;
  header = ParseTgaHeader(bytes);
  // Black and white are set before any refusal. A colour map or the grey ramp below may replace
  // them; a file of fewer than 8 bits without a map keeps them.
  descriptor.Palette[0] = {0, 0, 0};
  descriptor.Palette[1] = {255, 255, 255};
  if (!TgaImageTypeAccepted(header.ImageType) || DepthRefused(header.PixelDepth)) {
    return IMG_ERR_FORMAT;
  }
  descriptor.Width = header.Width;
  descriptor.Height = header.Height;
  // Deeper pixels are reported as 24 bits because that is what the rows are decoded to; a 16-bit
  // file therefore shows 24.
  descriptor.BitsPerPixel = header.PixelDepth <= 8 ? header.PixelDepth : 24;
  descriptor.DataSize = ImageDataSize(descriptor.Width, descriptor.Height, descriptor.BitsPerPixel);
  SkipInput(in, header.IdLength);
  if (header.ColorMapType != 0) {
    const std::uint8_t size = header.ColorMapEntrySize;
    // Entries of other sizes are left unread, so callers must work out where the pixels start and
    // not go by the file position.
    if (size == 15 || size == 16 || size == 24 || size == 32) {
      const std::uint32_t entryBytes = TgaColorMapEntryBytes(size);
      for (std::uint32_t i = 0; i < header.ColorMapLength; ++i) {
        std::uint8_t v[4];
        if (!ReadExact(in, v, entryBytes)) break;  // a short map fails when the pixels are read
        // The map may start part way into the palette. With FirstEntryIndex 250, entries 0 to 5
        // fill 250 to 255 and entry 6 ends the loop.
        const std::uint32_t index = header.FirstEntryIndex + i;
        if (index >= PALETTE_ENTRIES) break;  // no later entry can be stored either
        descriptor.Palette[index] = ColorMapEntry(v, entryBytes);
      }
    }
  } else if (descriptor.BitsPerPixel == 8) {
    // Without a map an 8-bit value is a grey level. A ramp in the palette lets grey files go
    // through the same indexed decoding as mapped ones.
    for (std::uint32_t i = 0; i < PALETTE_ENTRIES; ++i) {
      const auto g = static_cast<std::uint8_t>(i);
      descriptor.Palette[i] = {g, g, g};
    }
  }
  return IMG_OK;
}

std::int16_t ReadTgaInfo(ImageDescriptor& descriptor, const char* path) {
  SetDescriptorFileName(descriptor, path);
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  TgaHeader header;
  const std::int16_t result = ReadTgaHeaderFrom(in, descriptor, header);
  CloseInput(in);
  return result;
}

std::int16_t LoadTga(ImageDescriptor& descriptor, const char* path) {
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  std::uint8_t bytes[TGA_HEADER_SIZE];
  if (!ReadExact(in, bytes, TGA_HEADER_SIZE)) {
    CloseInput(in);
    return IMG_ERR_FORMAT;
  }
  const TgaHeader header = ParseTgaHeader(bytes);
  // Stricter than ReadTgaHeaderFrom, which lets depths 0 to 7 through so that they can be
  // reported.
  if (!TgaImageTypeAccepted(header.ImageType) || !TgaPixelDepthDecoded(header.PixelDepth)) {
    CloseInput(in);
    return IMG_ERR_FORMAT;
  }
  SkipInput(in, header.IdLength);
  if (header.ColorMapType != 0) {
    // The map is skipped, not read, because the decoder takes its colours from descriptor.Palette.
    SkipInput(in, static_cast<std::uint64_t>(header.ColorMapLength) *
                      TgaColorMapEntryBytes(header.ColorMapEntrySize));
  }
  // The descriptor's width is what the slot holds; the header's is what is decoded. Both must
  // fit the row buffer.
  const std::uint16_t limit = ImageWidthLimit();
  if (descriptor.Width > limit || header.Width > limit) {
    CloseInput(in);
    return IMG_ERR_NOMEM;
  }
  // The file changed since its header was read: longer rows than the slot holds. (The number of
  // rows is the descriptor's in any case.)
  if (descriptor.Sink != nullptr && header.Width > descriptor.Width) {
    CloseInput(in);
    return IMG_ERR_READ;
  }
  // An ID field or colour map that runs past the end of the file: no pixel data follows.
  if (InputPosition(in) > InputLength(in)) {
    CloseInput(in);
    return IMG_ERR_READ;
  }
  const RowBuffer buffer = NewRowBuffer(RowBufferSize());
  const RowBuffer raw = NewRowBuffer(TgaRawBytes(limit));
  if (buffer == nullptr || raw == nullptr) {
    CloseInput(in);
    return IMG_ERR_NOMEM;
  }
  std::uint8_t* const row = buffer.get();
  TgaRowDecoder decoder;
  InitTgaRowDecoder(decoder, header, descriptor, raw.get());
  const std::uint16_t height = descriptor.Height;
  const bool topFirst = (header.ImageDescriptor & TGA_TOP_FIRST) != 0;
  const bool mirrored = (header.ImageDescriptor & TGA_RIGHT_TO_LEFT) != 0;
  const RowSink sink = descriptor.Sink;
  std::int16_t result = IMG_OK;
  for (std::uint32_t k = 0; k < height; ++k) {
    ShowLoadProgress(path, k, height);
    if (DecodeTgaRow(row, in, decoder) != IMG_OK) {
      result = IMG_ERR_READ;
      break;
    }
    if (mirrored) MirrorTgaRow(row, header);
    // Rows reach the sink in file order with their place in the picture. In a bottom-first file of
    // 480 rows, k = 0 is row 479 and k = 479 is row 0.
    const auto number = static_cast<std::uint16_t>(topFirst ? k : height - 1 - k);
    // Without a sink the rows are still decoded, so damaged data is still reported. A non-zero
    // answer from the sink ends the load.
    if (sink != nullptr && sink(row, number) != 0) {
      result = IMG_ABORTED;
      break;
    }
  }
  CloseInput(in);
  if (result == IMG_OK) ShowLoadDone(path);
  return result;
}

// Takes charge of out: it is finished on success and abandoned on earlier failures, so callers
// must not use it afterwards. A palette selects 8-bit output and must have PALETTE_ENTRIES
// entries; a null path turns progress reports off.
std::int16_t WriteTargaRows(OutputFile* out, std::uint16_t width, std::uint16_t height,
                            const PaletteEntry* palette, picture_internal::RowFeed& feed,
                            const char* path) {
  const RowBuffer buffer = NewRowBuffer(std::size_t{width} * 3 + 16);
  const RowBuffer indices = NewRowBuffer(std::size_t{width} + 16);
  if (buffer == nullptr || indices == nullptr) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  std::uint8_t* const row = buffer.get();
  const bool indexed = palette != nullptr;
  std::uint8_t bytes[TGA_HEADER_SIZE];
  FormatTgaHeader(TgaSaveHeader(width, height, indexed), bytes);
  bool ok = WriteOutput(out, bytes, TGA_HEADER_SIZE);
  if (ok && indexed) {
    // Must match what TgaSaveHeader announces: 256 entries of 3 bytes, 768 in all, blue first.
    std::uint8_t map[PALETTE_ENTRIES * 3];
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
      map[3 * i] = palette[i].Blue;
      map[3 * i + 1] = palette[i].Green;
      map[3 * i + 2] = palette[i].Red;
    }
    ok = WriteOutput(out, map, sizeof map);
  }
  for (std::uint32_t k = 0; k < height && ok; ++k) {
    if (path != nullptr) ShowWriteProgress(path, k, height);
    // Rows are asked for from 0 upwards, which is the top-first order the header promises.
    if (!feed.Row(row, k)) {
      AbandonOutput(out);
      return IMG_ABORTED;
    }
    if (indexed) {
      // Comes after feed.Row for the same k, as it is handed the pixels just placed in row.
      feed.Indices(row, k, indices.get());
      ok = WriteOutput(out, indices.get(), width);
    } else {
      ok = WriteOutput(out, row, static_cast<std::size_t>(width) * 3);
    }
  }
  if (!ok) {
    AbandonOutput(out);
    return IMG_ERR_WRITE;
  }
  if (!FinishOutput(out)) return IMG_ERR_WRITE;
  if (path != nullptr) ShowWriteDone(path);
  return IMG_OK;
}

Result<void> SaveTargaPicture(const Image& image, const SaveOptions& options,
                              const Target& target) {
  // Checked before the output is created, and before the casts below, which would turn a width of
  // 65536 into 0.
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) {
    return picture_internal::SaveError(IMG_ERR_FORMAT, target.Path,
                                       "a Targa file holds at most 65535 x 65535 pixels");
  }
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  picture_internal::ImageFeed feed(image, options.Colours);
  const std::int16_t result = WriteTargaRows(
      out, static_cast<std::uint16_t>(image.Width()), static_cast<std::uint16_t>(image.Height()),
      options.Colours != nullptr ? options.Colours->Palette : nullptr, feed, nullptr);
  // WriteTargaRows has already dealt with out, so only the error is left to pass on.
  if (result != IMG_OK) return picture_internal::SaveError(result, target.Path);
  return {};
}
