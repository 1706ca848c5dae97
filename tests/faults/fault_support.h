// Helpers of the fault tests: every codec as a table row, pictures handed to writers, a sink
// that counts rows, and the program's way of opening a file into a slot. Folders and bytes come
// from the support library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "image/image_store.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace faults {

using namespace testsupport;

struct Codec {
  const char* Name;
  const char* Extension;
  CodecOperation ReadInfo;
  CodecOperation Load;
  CodecOperation Save;
};
extern const Codec TARGA;
extern const Codec BITMAP;
extern const Codec GIF;
extern const Codec PCX;

// A writer with the depth it is given.
struct Writer {
  const Codec* Format;
  int Bits;
  std::string Name() const;
};
std::vector<Writer> AllWriters();

// A picture of noise, so that no writer can compress it much: its files are larger than the
// file layer's buffer.
void UseNoisePicture(std::uint16_t width, std::uint16_t height, std::uint32_t seed = 7);
// The Source over the picture in use.
std::int16_t NoiseSource(std::uint8_t* buffer, std::uint16_t rowNumber);
// A descriptor for the picture in use at the given depth (8: grid palette), Source set.
ImageDescriptor PictureDescriptor(int bits);
// Saves the picture in use through writer to path without faults; fails the test otherwise.
void SaveFixture(const Writer& writer, const std::string& path);

// A sink that counts rows and can stop at the n-th.
extern int SinkRows;
std::int16_t CountingSink(std::uint8_t* row, std::uint16_t rowNumber);

// Read info and load, as the program opens a picture into the current slot: read info, refuse
// fewer than 8 bits, obtain the pixel block, load through PutRow. Answers the first failure.
std::int16_t OpenIntoSlot(const Codec& codec, const std::string& path);

FileFaults OpenFault(int n);
FileFaults ReadShortFault(int n);
FileFaults WriteFailFault(int n);
FileFaults WriteShortFault(int n);
FileFaults CloseFault(int n);
FileFaults RenameFault(int n);

// Obtains the GIF work blocks for the whole test program, as start-up does.
class GifWorkBlocksEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace faults
