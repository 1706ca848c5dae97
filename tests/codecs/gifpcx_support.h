// Helpers of the GIF and PCX tests: a packer for hand-made LZW code streams, GIF files built from
// their parts, a tracer of code widths, and a fixture that owns the GIF work blocks and resets
// every fault hook. Pictures, row callbacks, files and tools come from the support library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codecs/file_io.h"
#include "image/image_store.h"
#include "image/result.h"
#include "support/bytes.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace gifpcx {

using namespace testsupport;

// Codes of the given widths, least significant bit first, as a byte string.
Bytes PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codesAndWidths);
// Data sub-blocks of at most blockSize bytes followed by a zero terminator.
Bytes SubBlocks(const Bytes& data, std::size_t blockSize = 255);

// A GIF file: header of the given screen flags, a global table of 2^bits grey entries (when the
// flag is set), an image descriptor, the code size byte and data.
struct GifSpec {
  std::uint16_t Width = 1;
  std::uint16_t Height = 1;
  std::uint8_t ScreenFlags = 0xF7;  // global table of 256 entries
  std::uint8_t ImageFlags = 0;
  std::uint8_t CodeSize = 8;
  Bytes BeforeImage;  // extensions and stray bytes after the global table
  Bytes LocalTable;   // written after the image descriptor
  Bytes Data;         // sub-blocks and terminator (SubBlocks(...))
  bool Trailer = true;
};
Bytes MakeGif(const GifSpec& spec);

// Owns the GIF work blocks, clears every fault hook before and after each test, and checks
// that no file was left open.
// The file faults every writer meets alike: a failed creation is IMG_ERR_CREATE, any failure
// after it IMG_ERR_WRITE.
struct WriterFileFault {
  const char* Name;
  std::int16_t Expected;
  FileFaults Faults;
};
extern const WriterFileFault kWriterFileFaults[5];

class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempDir dir_;
};

}  // namespace gifpcx

namespace gifpcx {

// One code of a traced LZW stream, with the width it was read at and the decoder's next free
// code at that moment.
struct TracedCode {
  unsigned Code;
  unsigned Width;
  unsigned Next;
};
// Follows the code widths of a GIF data stream the way any GIF decoder does (independent of the
// codec under test) and lists every code up to and including the end code.
std::vector<TracedCode> TraceCodes(const Bytes& data, unsigned codeSize);
// Offset of the code size byte of a file written by SaveGif.
std::size_t GifCodeSizeOffset(const Bytes& file);
// The data bytes (sub-block contents joined) starting at the code size byte + 1, and the
// sub-block lengths.
Bytes GifData(const Bytes& file, std::size_t codeSizeOffset, std::vector<std::size_t>* lengths);

}  // namespace gifpcx
