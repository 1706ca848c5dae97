// Helpers of the Targa and bitmap tests: header fixtures, and a load or a save of a picture in
// one call. Pictures, row callbacks and files come from the shared support library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "image/image_store.h"
#include "support/bytes.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/temp_dir.h"

namespace codectest {

using namespace testsupport;

// The fields of an 18-byte Targa header, in file order; unnamed ones are those of a 1 x 1
// uncompressed 24-bit picture stored top row first.
struct TgaFields {
  std::uint8_t IdLength = 0;
  std::uint8_t ColorMapType = 0;
  std::uint8_t ImageType = 2;
  std::uint16_t FirstEntry = 0;  // the colour map's first entry index
  std::uint16_t MapLength = 0;
  std::uint8_t EntrySize = 0;  // bits of a colour map entry
  std::uint16_t Width = 1;
  std::uint16_t Height = 1;
  std::uint8_t Depth = 24;         // bits a pixel
  std::uint8_t Descriptor = 0x20;  // 0x20: top row first; 0x10: right to left
};
Bytes TgaHeaderBytes(const TgaFields& fields);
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

}  // namespace codectest
