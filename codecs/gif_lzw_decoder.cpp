// The LZW decoder of the GIF reader: codes of 3 to 12 bits packed least significant bit first
// across data sub-blocks, strings rebuilt from the prefix and suffix tables onto a stack.
#include <bit>
#include <cstring>

#include "codecs/gif_progress.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"

namespace {

// Where decoded pixels go: the index row being assembled and the row it belongs to.
struct RowAssembly {
  ImageDescriptor* Descriptor;
  std::uint32_t Width;
  std::uint32_t Height;
  bool Interlaced;
  bool Full;  // every row delivered (or none can be): further pixels are dropped
  std::uint32_t Column;
  std::uint32_t RowNumber;
  unsigned Pass;
  std::uint32_t RowsDone;
  GifProgress Progress;
  std::uint8_t* Indices;                   // Width bytes and more
  std::uint8_t* Pixels;                    // Width * 3 bytes and one spare
  std::uint32_t Colours[PALETTE_ENTRIES];  // palette entries as blue, green, red, 0 in memory
};

// Hands the finished index row to the sink and moves to the next row of the file's order.
std::int16_t FinishRow(RowAssembly& rows) {
  const std::uint32_t before = rows.RowsDone++;
  if (before % PROGRESS_INTERVAL == 0) ShowGifProgress(rows.Progress, rows.RowsDone, rows.Height);
  ImageDescriptor& descriptor = *rows.Descriptor;
  if (descriptor.Sink != nullptr) {
    if (descriptor.BitsPerPixel == 8) {
      // Four bytes a pixel stored three apart: the fourth is overwritten by the next pixel,
      // and the row buffer has one spare byte for the last.
      const std::uint32_t* colours = rows.Colours;
      std::uint8_t* out = rows.Pixels;
      for (std::uint32_t x = 0; x < rows.Width; ++x, out += 3) {
        std::memcpy(out, &colours[rows.Indices[x]], 4);
      }
    } else {
      std::memcpy(rows.Pixels, rows.Indices, rows.Width);
    }
    if (descriptor.Sink(rows.Pixels, static_cast<std::uint16_t>(rows.RowNumber)) != 0) {
      return IMG_ABORTED;
    }
  }
  if (!rows.Interlaced) {
    if (++rows.RowNumber >= rows.Height) rows.Full = true;
    return IMG_OK;
  }
  rows.RowNumber += GIF_INTERLACE_STEP[rows.Pass];
  while (rows.RowNumber >= rows.Height) {
    if (++rows.Pass >= 4) {
      rows.Full = true;
      break;
    }
    rows.RowNumber = GIF_INTERLACE_START[rows.Pass];
  }
  return IMG_OK;
}

// Appends count pixels to the rows, finishing every row that fills up.
std::int16_t EmitPixels(RowAssembly& rows, const std::uint8_t* pixels, std::size_t count) {
  while (count > 0 && !rows.Full) {
    const std::size_t room = rows.Width - rows.Column;
    const std::size_t n = count < room ? count : room;
    std::uint8_t* to = rows.Indices + rows.Column;
    if (n <= 8) {
      for (std::size_t i = 0; i < n; ++i) to[i] = pixels[i];
    } else {
      std::memcpy(to, pixels, n);
    }
    rows.Column += static_cast<std::uint32_t>(n);
    pixels += n;
    count -= n;
    if (rows.Column == rows.Width) {
      rows.Column = 0;
      if (const std::int16_t result = FinishRow(rows); result != IMG_OK) return result;
    }
  }
  return IMG_OK;
}

std::int16_t Decode(InputFile* in, unsigned codeSize, RowAssembly& rows, std::uint8_t* work) {
  std::uint8_t* const stackEnd = work + GIF_STACK_OFFSET + 4096;
  std::uint8_t* const suffix = work + GIF_SUFFIX_OFFSET;
  auto* const prefix = reinterpret_cast<std::uint16_t*>(work + GIF_PREFIX_OFFSET);

  const unsigned clear = 1u << codeSize;
  const unsigned end = clear + 1;
  unsigned next = clear + 2;
  unsigned width = codeSize + 1;
  unsigned limit = 1u << width;
  int previous = -1;
  unsigned first = 0;

  // Bit reader: bits not yet taken from the bytes fetched so far. A new sub-block is read only
  // when a code needs its bits, so the data may end right after the end code; within a
  // sub-block, bytes are taken eight at a time where there are that many.
  std::uint8_t block[256 + 8];
  const std::uint8_t* read = block;
  const std::uint8_t* blockEnd = block;
  std::uint64_t bits = 0;
  unsigned bitCount = 0;

  for (;;) {
    if (bitCount < width) {
      if (blockEnd - read >= 8) {
        // Refill without a loop: as many whole bytes as fit beside the bits held, leaving
        // 56 + (bitCount & 7) = bitCount | 56 bits; the word's rest falls off the shift.
        bits |= ReadLE64(read) << bitCount;
        read += (63 - bitCount) >> 3;
        bitCount |= 56;
      } else {
        do {
          if (read == blockEnd) {
            const int length = ReadByte(in);
            if (length <= 0 || !ReadExact(in, block, static_cast<std::size_t>(length))) {
              return IMG_ERR_FORMAT;
            }
            read = block;
            blockEnd = block + length;
          }
          bits |= static_cast<std::uint64_t>(*read++) << bitCount;
          bitCount += 8;
        } while (bitCount < width);
      }
    }
    const unsigned code = static_cast<unsigned>(bits) & (limit - 1);
    bits >>= width;
    bitCount -= width;

    if (code == end) {
      ShowGifProgress(rows.Progress, rows.RowsDone, rows.Height);
      return IMG_OK;
    }
    if (code > next) return IMG_ERR_FORMAT;
    if (code == clear) {
      next = clear + 2;
      width = codeSize + 1;
      limit = 1u << width;
      previous = -1;
      continue;
    }

    // The string goes onto the stack last pixel first, so it lies in order from sp up.
    std::uint8_t* sp = stackEnd;
    unsigned current = code;
    if (code == next) {
      if (previous < 0) return IMG_ERR_FORMAT;
      *--sp = static_cast<std::uint8_t>(first);
      current = static_cast<unsigned>(previous);
    }
    while (current >= clear) {
      *--sp = suffix[current];
      current = prefix[current];
    }
    *--sp = static_cast<std::uint8_t>(current);
    first = current;

    const std::size_t length = static_cast<std::size_t>(stackEnd - sp);
    const std::size_t room = rows.Width - rows.Column;
    if (length < room) {
      // Most strings end inside the row.
      std::uint8_t* to = rows.Indices + rows.Column;
      if (length <= 8) {
        for (std::size_t i = 0; i < length; ++i) to[i] = sp[i];
      } else {
        std::memcpy(to, sp, length);
      }
      rows.Column += static_cast<std::uint32_t>(length);
    } else if (const std::int16_t result = EmitPixels(rows, sp, length); result != IMG_OK) {
      return result;
    }
    // With every row delivered the rest of the data can change nothing: a file's surplus codes
    // must not cost more than its picture.
    if (rows.Full) {
      ShowGifProgress(rows.Progress, rows.RowsDone, rows.Height);
      return IMG_OK;
    }

    if (next < GIF_TABLE_LIMIT && previous >= 0) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = static_cast<std::uint8_t>(first);
      ++next;
      if (next == limit && width < GIF_MAX_CODE_WIDTH) {
        ++width;
        limit <<= 1;
      }
    }
    previous = static_cast<int>(code);
  }
}

}  // namespace

std::int16_t DecodeGifImage(InputFile* in, int codeSize, ImageDescriptor& descriptor,
                            const char* path) {
  MemHandle block = GifWorkBlocks[GIF_BLOCK_DECODER];
  std::uint8_t* work = MemSize(block) >= GIF_DECODER_BLOCK_SIZE ? MemLock(block) : nullptr;
  if (work == nullptr) return IMG_ERR_NOMEM;
  const std::int16_t result = DecodeGifImageWith(in, codeSize, descriptor, path, work);
  MemUnlock(block);
  return result;
}

std::int16_t DecodeGifImageWith(InputFile* in, int codeSize, ImageDescriptor& descriptor,
                                const char* path, std::uint8_t* work) {
  std::int16_t result;
  if (codeSize < GIF_MIN_CODE_SIZE || codeSize > GIF_MAX_CODE_SIZE) {
    result = IMG_ERR_FORMAT;
  } else if (descriptor.Width > ImageWidthLimit()) {
    result = IMG_ERR_NOMEM;
  } else if (RowBuffer indices = NewRowBuffer(RowBufferSize()),
             pixels = NewRowBuffer(RowBufferSize() + 1);
             indices == nullptr || pixels == nullptr) {
    result = IMG_ERR_NOMEM;
  } else {
    RowAssembly rows;
    rows.Indices = indices.get();
    rows.Pixels = pixels.get();
    rows.Descriptor = &descriptor;
    rows.Width = descriptor.Width;
    rows.Height = descriptor.Height;
    rows.Interlaced = (descriptor.ImageFlags & GIF_INTERLACED_FLAG) != 0;
    // A picture without rows or columns has nowhere to put a pixel.
    rows.Full = rows.Width == 0 || rows.Height == 0;
    rows.Column = 0;
    rows.RowNumber = 0;
    rows.Pass = 0;
    rows.RowsDone = 0;
    StartGifProgress(rows.Progress, "Loading", path);
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
      const PaletteEntry& entry = descriptor.Palette[i];
      const std::uint8_t bgr[4] = {entry.Blue, entry.Green, entry.Red, 0};
      std::memcpy(&rows.Colours[i], bgr, 4);
    }
    if (rows.Full) {
      // A picture without rows or columns: no code can place a pixel.
      ShowGifProgress(rows.Progress, rows.RowsDone, rows.Height);
      result = IMG_OK;
    } else {
      result = Decode(in, static_cast<unsigned>(codeSize), rows, work);
    }
  }
  return result;
}
