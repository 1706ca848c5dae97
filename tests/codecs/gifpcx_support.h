// Helpers of the GIF and PCX tests: a temporary folder, byte fixtures, a recording sink, a
// source over an in-memory picture, a caption recorder, a packer for hand-made LZW code streams,
// and a fixture that owns the GIF work blocks and resets every fault hook.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codecs/file_io.h"
#include "image/result.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "support/temp_dir.h"

namespace gifpcx {

using Bytes = std::vector<std::uint8_t>;

// Rows of blue, green, red bytes, row 0 on top (or rows of indices, one byte a pixel).
struct Picture {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<Bytes> Rows;
};

// Rows as delivered to the sink: row numbers in order and each row's first Width * 3 bytes.
struct SinkLog {
  std::uint32_t Width = 0;
  std::vector<std::uint16_t> Order;
  std::vector<Bytes> Rows;
  int StopAt = 0;  // answer nonzero for the n-th row (1 = the first); 0: never
};
void StartSink(SinkLog& log, ImageDescriptor& descriptor);
std::int16_t LoggingSink(std::uint8_t* row, std::uint16_t number);
// Rows by row number (the last delivery of each wins).
Picture SinkPicture(const SinkLog& log, std::uint32_t height);

struct SourceLog {
  const Picture* Pic = nullptr;
  std::vector<std::uint16_t> Order;
  int StopAt = 0;
};
// Hands out the picture's rows, padded with zeros to ROW_BUFFER_SIZE.
void StartSource(SourceLog& log, const Picture& picture, ImageDescriptor& descriptor);
std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number);

struct CaptionLog {
  CaptionLog();
  ~CaptionLog();
  std::vector<std::string> Captions;
  CaptionHook Previous;
};

using testsupport::TempDir;
inline void WriteFile(const std::string& path, const Bytes& bytes) {
  testsupport::WriteFileBytes(path, bytes);
}
inline Bytes ReadFile(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}
bool Exists(const std::string& path);
void Append(Bytes& to, const Bytes& bytes);
void AppendLE16(Bytes& to, std::uint16_t value);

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

// Pixel (blue, green, red) whose grid index with the default masks (left red, right blue) is
// index: red = low nibble * 16, blue = high nibble * 16.
void GridPixel(std::uint8_t index, std::uint8_t* pixel);
// A picture whose grid indices are the given index rows.
Picture GridPictureOf(const Picture& indices);

// Resolves a tool on PATH; empty when missing.
std::string FindTool(const std::string& name);
// Runs a shell command; true when it exits with 0.
bool Shell(const std::string& command);
// A binary PPM (P6) or PGM (P5) file as a picture of blue, green, red rows.
bool ReadPnm(const std::string& path, Picture& picture);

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
