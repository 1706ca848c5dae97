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

}  // namespace codectest
