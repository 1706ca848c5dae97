// Helpers of the codec tests: a temporary folder, byte fixtures, a recording Sink, a Source over
// a picture held in memory, and a caption recorder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "support/temp_dir.h"

namespace codectest {

using Bytes = std::vector<std::uint8_t>;

// A picture as 24-bit rows (blue, green, red), row 0 on top.
struct Picture {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<Bytes> Rows;
  bool operator==(const Picture& other) const = default;
};

Picture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);
// Only values whose 8-bit grid index maps to themselves (channels of level 16k + 8, green 0).
Picture MakeGridPicture(std::uint32_t width, std::uint32_t height);

// The sink records every delivered row (its first Width * 3 bytes) and the order of row numbers.
struct SinkRecord {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<std::uint16_t> Order;
  std::vector<Bytes> Rows;
  int StopAt = 0;  // answer nonzero for the n-th row received (1 = the first); 0: never
};
extern SinkRecord* CurrentSinkRecord;
std::int16_t RecordingSink(std::uint8_t* row, std::uint16_t number);
void BeginRecording(SinkRecord& record, std::uint32_t width, std::uint32_t height);
Picture RecordedPicture(const SinkRecord& record);

// The source hands out rows of a picture (Stride bytes, padding zero) and records the order.
struct SourceRecord {
  const Picture* Pic = nullptr;
  std::vector<std::uint16_t> Order;
  int StopAt = 0;
};
extern SourceRecord* CurrentSourceRecord;
std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number);

// Captions shown while the recorder is installed.
struct CaptionRecorder {
  CaptionRecorder();
  ~CaptionRecorder();
  std::vector<std::string> Captions;
  CaptionHook Previous;
};

using testsupport::ReadFileBytes;
using testsupport::TempDir;
inline void WriteFile(const std::string& path, const Bytes& bytes) {
  testsupport::WriteFileBytes(path, bytes);
}
bool FileExists(const std::string& path);

// Little-endian byte builders.
void Put16(Bytes& b, std::uint32_t v);
void Put32(Bytes& b, std::uint32_t v);

// An 18-byte Targa header.
Bytes TgaHeaderBytes(std::uint8_t idLength, std::uint8_t mapType, std::uint8_t imageType,
                     std::uint16_t firstEntry, std::uint16_t mapLength, std::uint8_t entrySize,
                     std::uint16_t width, std::uint16_t height, std::uint8_t depth,
                     std::uint8_t descriptor);
// A 54-byte bitmap header with the 40-byte information header.
Bytes BmpHeaderBytes(std::int32_t width, std::int32_t height, std::uint16_t bits,
                     std::uint32_t pixelOffset, std::uint32_t compression = 0,
                     std::uint32_t headerSize = 40);

// Reads info and loads through the given operations into a recorded picture; answers the load's
// result (or the info result when that failed).
using Op = std::int16_t (*)(ImageDescriptor&, const char*);
std::int16_t InfoAndLoad(Op info, Op load, const std::string& path, ImageDescriptor& descriptor,
                         SinkRecord& record);

// Writes a picture through the given save operation with 24 or 8 bits (grid palette, default
// masks for 8).
std::int16_t SavePicture(Op save, const std::string& path, const Picture& picture, int bits,
                         SourceRecord* sourceRecord = nullptr);

// Binary PPM (P6) or PGM (P5) files, maxval up to 255 (widened to 255), comments allowed.
bool ReadPnm(const std::string& path, Picture& picture);
void WritePnm(const std::string& path, const Picture& picture, bool grey);

}  // namespace codectest
