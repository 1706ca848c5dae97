// The LZW encoder of the GIF writer: strings found by hashing (prefix code, pixel) pairs into
// GIF_HASH_SIZE slots with quadratic probing; codes grow from code size + 1 to 12 bits, and a
// clear code restarts the table once it is full.
#include <algorithm>
#include <cstring>

#include "codecs/gif_progress.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_writer.h"
#include "codecs/picture_internal.h"

namespace {

// Sub-blocks go out once this many bytes are complete.
constexpr unsigned FLUSH_AT = 254;
// Quadratic probing from one start slot reaches this many different slots; a string not found
// among them is not in the table.
constexpr unsigned MAX_PROBES = (GIF_HASH_SIZE + 1) / 2;

// Fetches row number into pixels and turns it into colour indices.
std::int16_t FetchRow(picture_internal::RowFeed& feed, const ImageDescriptor& descriptor,
                      std::uint16_t rowNumber, std::uint8_t* pixels, std::uint8_t* indices,
                      unsigned clearCode) {
  if (!feed.Row(pixels, rowNumber)) return IMG_ABORTED;
  if (descriptor.BitsPerPixel == 8) {
    feed.Indices(pixels, rowNumber, indices);
  } else {
    // Indexed rows are taken as they are; a byte beyond the code space would break the stream.
    for (std::uint32_t x = 0; x < descriptor.Width; ++x) {
      indices[x] = static_cast<std::uint8_t>(pixels[x] & (clearCode - 1));
    }
  }
  return IMG_OK;
}

bool FlushBlock(GifEncoder& encoder, OutputFile* file, unsigned count) {
  return WriteOutputByte(file, static_cast<std::uint8_t>(count)) &&
         WriteOutput(file, encoder.Block, count);
}

// PutGifCode, kept inline for the encoder's loop.
[[gnu::always_inline]] inline bool PackCode(GifEncoder& encoder, OutputFile* file, unsigned code) {
  unsigned index = encoder.BitPosition >> 3;
  const unsigned offset = encoder.BitPosition & 7;
  bool ok = true;
  if (index >= FLUSH_AT) {
    ok = FlushBlock(encoder, file, index);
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

}  // namespace

void ResetGifTable(GifEncoder& encoder, unsigned codeSize) {
  encoder.CodeSize = codeSize;
  encoder.CodeWidth = codeSize + 1;
  encoder.ClearCode = 1u << codeSize;
  encoder.EndCode = encoder.ClearCode + 1;
  encoder.NextCode = encoder.ClearCode + 2;
  encoder.WidthLimit = 1u << encoder.CodeWidth;
  FillBytes(encoder.Table.Code, 0, GIF_HASH_SIZE * sizeof(std::uint16_t));
}

bool FlushGifBlock(GifEncoder& encoder, OutputFile* file, unsigned count) {
  return FlushBlock(encoder, file, count);
}

bool PutGifCode(GifEncoder& encoder, OutputFile* file, unsigned code) {
  return PackCode(encoder, file, code);
}

namespace {

// What runs on from one row to the next: the string matched so far, the last pixel, and a
// cache in front of the hash table for runs of one colour. For each code it holds the latest
// extension by its own colour found or made (code and pixel), tagged with the table's
// generation so that a reset empties it at once; flat areas are then followed without probing.
struct StringState {
  unsigned Prefix;
  unsigned Last;
  std::uint32_t Tag;  // generation in the top 12 bits
  std::uint32_t Extension[GIF_TABLE_LIMIT];
};

constexpr std::uint32_t TAG_STEP = 1u << 20;

// Feeds indices[from] to indices[width - 1] to the encoder. Runs: consult and keep the cache
// (for rows with many equal neighbours; grainy rows skip it).
template <bool Runs>
std::int16_t CompressPixels(GifEncoder& encoder, OutputFile* file, const std::uint8_t* indices,
                            std::uint32_t from, std::uint32_t width, StringState& state) {
  std::uint16_t* const slotPrefix = encoder.Table.Prefix;
  std::uint16_t* const slotCode = encoder.Table.Code;
  std::uint8_t* const slotPixel = encoder.Table.Pixel;
  std::uint32_t* const extension = state.Extension;
  std::uint32_t tag = state.Tag;
  unsigned prefix = state.Prefix;
  unsigned last = state.Last;
  // The encoder's counters live in locals for the row, where no byte store can reach them.
  unsigned nextCode = encoder.NextCode;
  unsigned codeWidth = encoder.CodeWidth;
  unsigned widthLimit = encoder.WidthLimit;
  std::uint32_t bitPosition = encoder.BitPosition;
  std::uint8_t* const block = encoder.Block;
  bool written = true;
  // PutGifCode on the locals.
  auto put = [&](unsigned code) {
    unsigned index = bitPosition >> 3;
    const unsigned offset = bitPosition & 7;
    if (index >= FLUSH_AT) {
      written = written && WriteOutputByte(file, static_cast<std::uint8_t>(index)) &&
                WriteOutput(file, block, index);
      block[0] = block[index];
      bitPosition = offset;
      index = 0;
    }
    std::uint8_t* at = block + index;
    const std::uint32_t v = (static_cast<std::uint32_t>(code) << offset) | (offset ? at[0] : 0u);
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
    bitPosition += codeWidth;
  };
  for (std::uint32_t x = from; x < width; ++x) {
    const unsigned c = indices[x];
    bool run = false;
    std::uint32_t cached = 0;
    if constexpr (Runs) {
      run = c == last;
      last = c;
      cached = extension[prefix];
      // One jump for both tests.
      if (run & ((cached & 0xFFF000FFu) == (tag | c))) {
        prefix = (cached >> 8) & 0xFFFu;
        continue;
      }
    }
    const unsigned h = (c << 5) ^ prefix;
    unsigned slot = h >= GIF_HASH_SIZE ? h - GIF_HASH_SIZE : h;
    unsigned found = 0;
    for (unsigned step = 1;; step += 2) {
      // All three loads of a slot go out at once; a stale key in an empty slot never matches
      // because its code is 0.
      const unsigned code = slotCode[slot];
      const bool match = (slotPrefix[slot] == prefix) & (slotPixel[slot] == c) & (code != 0);
      if (match) {
        found = code;
        break;
      }
      if (code == 0) break;
      if (step >= 2 * MAX_PROBES) {
        slot = GIF_HASH_SIZE;  // no room left on this probe sequence
        break;
      }
      slot += step;
      if (slot >= GIF_HASH_SIZE) slot -= GIF_HASH_SIZE;
    }
    if (found != 0) {
      if constexpr (Runs) extension[prefix] = run ? tag | (found << 8) | c : cached;
      prefix = found;
      continue;
    }
    put(prefix);
    const unsigned given = nextCode;
    if (given < GIF_TABLE_LIMIT) {
      if (slot < GIF_HASH_SIZE) {
        slotPrefix[slot] = static_cast<std::uint16_t>(prefix);
        slotCode[slot] = static_cast<std::uint16_t>(given);
        slotPixel[slot] = static_cast<std::uint8_t>(c);
        if constexpr (Runs) extension[prefix] = run ? tag | (given << 8) | c : cached;
      }
      nextCode = given + 1;
    }
    if (given == widthLimit) {
      if (codeWidth < GIF_MAX_CODE_WIDTH) {
        ++codeWidth;
        widthLimit <<= 1;
      } else {
        put(encoder.ClearCode);
        ResetGifTable(encoder, encoder.CodeSize);
        nextCode = encoder.NextCode;
        codeWidth = encoder.CodeWidth;
        widthLimit = encoder.WidthLimit;
        tag += TAG_STEP;
        if (tag == 0) {  // the tags went round: forget every extension
          FillBytes(extension, 0, sizeof state.Extension);
          tag = TAG_STEP;
        }
      }
    }
    prefix = c;
  }
  encoder.NextCode = nextCode;
  encoder.CodeWidth = codeWidth;
  encoder.WidthLimit = widthLimit;
  encoder.BitPosition = bitPosition;
  state.Prefix = prefix;
  state.Tag = tag;
  state.Last = Runs || width == 0 ? last : indices[width - 1];
  return written ? IMG_OK : IMG_ERR_WRITE;
}

// Whether about half the pixels of a row or more equal their left neighbour, judged by every
// eighth pixel.
bool MostlyRuns(const std::uint8_t* indices, std::uint32_t width) {
  std::uint32_t same = 0;
  std::uint32_t tried = 0;
  for (std::uint32_t x = 1; x < width; x += 8, ++tried) {
    same += indices[x] == indices[x - 1] ? 1 : 0;
  }
  return 2 * same >= tried;
}

}  // namespace

std::int16_t EncodeGifImageFrom(OutputFile* file, const ImageDescriptor& descriptor,
                                const char* path, GifEncoder& encoder,
                                picture_internal::RowFeed& feed) {
  const std::size_t rowBytes = std::size_t{descriptor.Width} * 3 + 16;
  const RowBuffer pixelBuffer = NewRowBuffer(std::max(rowBytes, RowBufferSize()));
  const RowBuffer indexBuffer = NewRowBuffer(std::max(rowBytes, RowBufferSize()));
  if (pixelBuffer == nullptr || indexBuffer == nullptr) return IMG_ERR_NOMEM;
  std::uint8_t* const pixels = pixelBuffer.get();
  std::uint8_t* const indices = indexBuffer.get();
  const unsigned codeSize = descriptor.BitsPerPixel == 1 ? 2u : descriptor.BitsPerPixel;
  if (!WriteOutputByte(file, static_cast<std::uint8_t>(codeSize))) return IMG_ERR_WRITE;

  encoder.BitPosition = 0;
  ResetGifTable(encoder, codeSize);
  if (!PutGifCode(encoder, file, encoder.ClearCode)) return IMG_ERR_WRITE;

  GifProgress progress;
  StartGifProgress(progress, "Writing", path);
  const std::uint32_t width = descriptor.Width;
  const std::uint32_t height = descriptor.Height;
  std::uint32_t rowsDone = 0;

  if (FetchRow(feed, descriptor, 0, pixels, indices, encoder.ClearCode) != IMG_OK) {
    return IMG_ABORTED;
  }
  static_assert(sizeof(StringState) < 20000);
  StringState state;
  state.Prefix = indices[0];
  state.Last = indices[0];
  state.Tag = TAG_STEP;
  FillBytes(state.Extension, 0, sizeof state.Extension);
  std::uint32_t from = 1;  // row 0 starts with its first pixel as the prefix
  for (std::uint32_t row = 0;; ++row) {
    const std::int16_t result =
        MostlyRuns(indices, width)
            ? CompressPixels<true>(encoder, file, indices, from, width, state)
            : CompressPixels<false>(encoder, file, indices, from, width, state);
    if (result != IMG_OK) return result;
    if (row + 1 >= height) break;
    // Strings run on across the end of the row.
    if (rowsDone++ % PROGRESS_INTERVAL == 0) ShowGifProgress(progress, rowsDone, height);
    if (FetchRow(feed, descriptor, static_cast<std::uint16_t>(row + 1), pixels, indices,
                 encoder.ClearCode) != IMG_OK) {
      return IMG_ABORTED;
    }
    from = 0;
  }
  const unsigned prefix = state.Prefix;

  if (!PutGifCode(encoder, file, prefix)) return IMG_ERR_WRITE;
  // A decoder adds one more string on reading that last code; when the table then reaches the
  // width limit it reads the end code one bit wider, so it must be written so.
  if (encoder.NextCode == encoder.WidthLimit && encoder.CodeWidth < GIF_MAX_CODE_WIDTH) {
    ++encoder.CodeWidth;
    encoder.WidthLimit <<= 1;
  }
  if (!PutGifCode(encoder, file, encoder.EndCode)) return IMG_ERR_WRITE;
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
