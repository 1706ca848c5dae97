/*
 * Builds GIF byte streams by hand and takes them apart again without the codec under test. On the
 * way in, PackCodes turns codes into bytes, SubBlocks frames them, and MakeGif places the result
 * behind the headers. On the way out, GifCodeSizeOffset finds the data, GifData joins the
 * sub-blocks, and TraceCodes replays the code widths. The fixture brackets each test with a reset
 * of the shared fault hooks.
 */
#include "gifpcx_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/engine/anaglyph_settings.h"
#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "codecs/gif_work_blocks.h"
#include "image/memory.h"

namespace gifpcx {

// Each code must fit its width, because higher bits would be ORed into the next code. For {256,
// 9}, {5, 9} the bytes are 00 0B 00, the last holding the two leftover bits.
Bytes PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codesAndWidths) {
  Bytes out;
  std::uint32_t bits = 0;
  unsigned count = 0;
  for (const auto& [code, width] : codesAndWidths) {
    bits |= code << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) out.push_back(static_cast<std::uint8_t>(bits));
  return out;
}

Bytes SubBlocks(const Bytes& data, std::size_t blockSize) {
  Bytes out;
  // blockSize must be 1 to 255: zero would never advance, and a larger length would not fit its
  // byte. Empty data yields just the terminator.
  for (std::size_t at = 0; at < data.size(); at += blockSize) {
    const std::size_t n = std::min(blockSize, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at),
               data.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

Bytes MakeGif(const GifSpec& spec) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(gif, spec.Width);
  Put16(gif, spec.Height);
  gif.push_back(spec.ScreenFlags);
  gif.push_back(0);
  gif.push_back(0);
  if (spec.ScreenFlags & 0x80) {
    // The low three flag bits hold the size exponent minus one: 0xF7 gives 2 << 7 = 256 entries.
    const unsigned entries = 2u << (spec.ScreenFlags & 7);
    for (unsigned i = 0; i < entries; ++i) {
      // Entry i: red i, green 255 - i, blue i / 2, so every index is told apart.
      gif.push_back(static_cast<std::uint8_t>(i));
      gif.push_back(static_cast<std::uint8_t>(255 - i));
      gif.push_back(static_cast<std::uint8_t>(i / 2));
    }
  }
  Append(gif, spec.BeforeImage);
  gif.push_back(0x2C);
  Put16(gif, 0);
  Put16(gif, 0);
  Put16(gif, spec.Width);
  Put16(gif, spec.Height);
  gif.push_back(spec.ImageFlags);
  Append(gif, spec.LocalTable);
  gif.push_back(spec.CodeSize);
  Append(gif, spec.Data);
  if (spec.Trailer) gif.push_back(0x3B);
  return gif;
}

void CodecTest::SetUp() {
  ClearFileFaults();
  FailNthAlloc(0);
  FailNthLock(0);
  ResetConversionSettings();
  ASSERT_TRUE(AllocGifWorkBlocks());
}

void CodecTest::TearDown() {
  // Released before the checks below, which expect no outstanding memory blocks.
  FreeGifWorkBlocks();
  ClearFileFaults();
  FailNthAlloc(0);
  FailNthLock(0);
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_EQ(MemBlocksOutstanding(), 0);
}

}  // namespace gifpcx

namespace gifpcx {

std::vector<TracedCode> TraceCodes(const Bytes& data, unsigned codeSize) {
  std::vector<TracedCode> codes;
  const unsigned clear = 1u << codeSize;
  unsigned width = codeSize + 1;
  unsigned next = clear + 2;
  bool first = true;
  std::uint64_t bitPos = 0;
  // Padding shorter than one code ends the trace when there is no end code.
  while (bitPos + width <= data.size() * 8ull) {
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bitPos) {
      code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1u) << i;
    }
    codes.push_back({code, width, next});
    if (code == clear + 1) break;
    if (code == clear) {
      width = codeSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    // The first code after a clear has no predecessor, so it adds no entry. With codeSize 8, next
    // starts at 258 and reaches 512 after 255 codes, making the following code 10 bits wide.
    // Growth stops at 12 bits.
    if (!first && next < 4096) {
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
    first = false;
  }
  return codes;
}

std::size_t GifCodeSizeOffset(const Bytes& file) {
  const unsigned bits = (file[10] & 7u) + 1;
  // Signature and screen descriptor take 13 bytes, the image descriptor 10. With 256 colours: 13 +
  // 768 + 10 = 791. This holds only with a global table, no extensions and no local table.
  return 13 + (3u << bits) + 10;
}

Bytes GifData(const Bytes& file, std::size_t codeSizeOffset, std::vector<std::size_t>* lengths) {
  Bytes data;
  std::size_t at = codeSizeOffset + 1;
  while (at < file.size() && file[at] != 0) {
    const std::size_t n = file[at];
    if (lengths != nullptr) lengths->push_back(n);
    // A truncated last block is clipped to the file, though lengths still receives its stated
    // size.
    data.insert(data.end(), file.begin() + static_cast<long>(at + 1),
                file.begin() + static_cast<long>(std::min(file.size(), at + 1 + n)));
    at += 1 + n;
  }
  return data;
}

// The fault values are positional, so they depend on the field order of FileFaults.
const WriterFileFault kWriterFileFaults[5] = {
    {"write fails", IMG_ERR_WRITE, {0, 0, 1, 0, 0, 0}},
    {"write short", IMG_ERR_WRITE, {0, 0, 0, 1, 0, 0}},
    {"close fails", IMG_ERR_WRITE, {0, 0, 0, 0, 1, 0}},
    {"rename fails", IMG_ERR_WRITE, {0, 0, 0, 0, 0, 1}},
    {"create fails", IMG_ERR_CREATE, {1, 0, 0, 0, 0, 0}},
};

}  // namespace gifpcx
