// The LZW encoder of the GIF writer: strings found by hashing (prefix code, pixel) pairs into
// GIF_HASH_SIZE slots with quadratic probing; codes grow from code size + 1 to 12 bits, and a
// clear code restarts the table once it is full.
#include <cstring>

#include "anaglyph/grid_palette.h"
#include "anaglyph/settings.h"
#include "codecs/gif_progress.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_writer.h"

namespace {

// Sub-blocks go out once this many bytes are complete.
constexpr unsigned FLUSH_AT = 254;
// Quadratic probing from one start slot reaches this many different slots; a string not found
// among them is not in the table.
constexpr unsigned MAX_PROBES = (GIF_HASH_SIZE + 1) / 2;

// Fetches row number into pixels and turns it into colour indices.
std::int16_t FetchRow(const ImageDescriptor& descriptor, std::uint16_t rowNumber,
                      std::uint8_t* pixels, std::uint8_t* indices, GridChannels channels,
                      unsigned clearCode) {
  if (descriptor.Source(pixels, rowNumber) != 0) return IMG_ABORTED;
  if (descriptor.BitsPerPixel == 8) {
    GridIndexRow(pixels, indices, descriptor.Width, channels);
  } else {
    // Indexed rows are taken as they are; a byte beyond the code space would break the stream.
    for (std::uint32_t x = 0; x < descriptor.Width; ++x) {
      indices[x] = static_cast<std::uint8_t>(pixels[x] & (clearCode - 1));
    }
  }
  return IMG_OK;
}

}  // namespace

void ResetGifTable(GifEncoder& encoder, unsigned codeSize) {
  encoder.CodeSize = codeSize;
  encoder.CodeWidth = codeSize + 1;
  encoder.ClearCode = 1u << codeSize;
  encoder.EndCode = encoder.ClearCode + 1;
  encoder.NextCode = encoder.ClearCode + 2;
  encoder.WidthLimit = 1u << encoder.CodeWidth;
  std::memset(encoder.Table.Code, 0, GIF_HASH_SIZE * sizeof(std::uint16_t));
}

bool FlushGifBlock(GifEncoder& encoder, OutputFile* file, unsigned count) {
  return WriteOutputByte(file, static_cast<std::uint8_t>(count)) &&
         WriteOutput(file, encoder.Block, count);
}

bool PutGifCode(GifEncoder& encoder, OutputFile* file, unsigned code) {
  unsigned index = encoder.BitPosition >> 3;
  const unsigned offset = encoder.BitPosition & 7;
  bool ok = true;
  if (index >= FLUSH_AT) {
    ok = FlushGifBlock(encoder, file, index);
    encoder.Block[0] = encoder.Block[index];
    encoder.BitPosition = offset;
    index = 0;
  }
  std::uint8_t* at = encoder.Block + index;
  if (offset == 0) {
    at[0] = static_cast<std::uint8_t>(code);
    at[1] = static_cast<std::uint8_t>(code >> 8);
  } else {
    const std::uint32_t v = (static_cast<std::uint32_t>(code) << offset) | at[0];
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
  }
  encoder.BitPosition += encoder.CodeWidth;
  return ok;
}

std::int16_t EncodeGifImage(OutputFile* file, const ImageDescriptor& descriptor, const char* path,
                            GifEncoder& encoder) {
  if (descriptor.Width > MAX_IMAGE_WIDTH) return IMG_ERR_NOMEM;
  const unsigned codeSize = descriptor.BitsPerPixel == 1 ? 2u : descriptor.BitsPerPixel;
  if (!WriteOutputByte(file, static_cast<std::uint8_t>(codeSize))) return IMG_ERR_WRITE;

  encoder.BitPosition = 0;
  ResetGifTable(encoder, codeSize);
  if (!PutGifCode(encoder, file, encoder.ClearCode)) return IMG_ERR_WRITE;

  GifProgress progress;
  StartGifProgress(progress, "Writing", path);
  const GridChannels channels =
      GridIndexChannels(ConversionSettings.LeftMask, ConversionSettings.RightMask);
  std::uint8_t pixels[ROW_BUFFER_SIZE];
  std::uint8_t indices[ROW_BUFFER_SIZE];
  const std::uint32_t width = descriptor.Width;
  const std::uint32_t height = descriptor.Height;
  std::uint32_t rowsFetched = 0;
  std::uint32_t rowsDone = 0;

  if (FetchRow(descriptor, 0, pixels, indices, channels, encoder.ClearCode) != IMG_OK) {
    return IMG_ABORTED;
  }
  ++rowsFetched;
  std::uint16_t* const slotPrefix = encoder.Table.Prefix;
  std::uint16_t* const slotCode = encoder.Table.Code;
  std::uint8_t* const slotPixel = encoder.Table.Pixel;
  unsigned prefix = indices[0];
  std::uint32_t x = 1;
  for (;;) {
    for (; x < width; ++x) {
      const unsigned c = indices[x];
      const unsigned h = (c << 5) ^ prefix;
      unsigned slot = h >= GIF_HASH_SIZE ? h - GIF_HASH_SIZE : h;
      unsigned found = 0;
      for (unsigned step = 1;; step += 2) {
        const unsigned code = slotCode[slot];
        if (code == 0) break;
        if (slotPrefix[slot] == prefix && slotPixel[slot] == c) {
          found = code;
          break;
        }
        if (step >= 2 * MAX_PROBES) {
          slot = GIF_HASH_SIZE;  // no room left on this probe sequence
          break;
        }
        slot += step;
        if (slot >= GIF_HASH_SIZE) slot -= GIF_HASH_SIZE;
      }
      if (found != 0) {
        prefix = found;
        continue;
      }
      if (!PutGifCode(encoder, file, prefix)) return IMG_ERR_WRITE;
      const unsigned given = encoder.NextCode;
      if (given < GIF_TABLE_LIMIT) {
        if (slot < GIF_HASH_SIZE) {
          slotPrefix[slot] = static_cast<std::uint16_t>(prefix);
          slotCode[slot] = static_cast<std::uint16_t>(given);
          slotPixel[slot] = static_cast<std::uint8_t>(c);
        }
        encoder.NextCode = given + 1;
      }
      if (given == encoder.WidthLimit) {
        if (encoder.CodeWidth < GIF_MAX_CODE_WIDTH) {
          ++encoder.CodeWidth;
          encoder.WidthLimit <<= 1;
        } else {
          if (!PutGifCode(encoder, file, encoder.ClearCode)) return IMG_ERR_WRITE;
          ResetGifTable(encoder, codeSize);
        }
      }
      prefix = c;
    }
    if (rowsFetched >= height) break;
    // Strings run on across the end of the row.
    if (rowsDone++ % PROGRESS_INTERVAL == 0) ShowGifProgress(progress, rowsDone, height);
    if (FetchRow(descriptor, static_cast<std::uint16_t>(rowsFetched), pixels, indices, channels,
                 encoder.ClearCode) != IMG_OK) {
      return IMG_ABORTED;
    }
    ++rowsFetched;
    x = 0;
  }

  if (!PutGifCode(encoder, file, prefix) || !PutGifCode(encoder, file, encoder.EndCode)) {
    return IMG_ERR_WRITE;
  }
  const unsigned bytes = (encoder.BitPosition + 7) / 8;
  bool ok = true;
  if (bytes > GIF_BLOCK_BYTES) {
    ok = FlushGifBlock(encoder, file, GIF_BLOCK_BYTES);
    std::memmove(encoder.Block, encoder.Block + GIF_BLOCK_BYTES, bytes - GIF_BLOCK_BYTES);
    ok = ok && FlushGifBlock(encoder, file, bytes - GIF_BLOCK_BYTES);
  } else if (bytes > 0) {
    ok = FlushGifBlock(encoder, file, bytes);
  }
  if (!ok || !WriteOutputByte(file, 0)) return IMG_ERR_WRITE;
  ShowGifProgress(progress, rowsDone, height);
  return IMG_OK;
}
