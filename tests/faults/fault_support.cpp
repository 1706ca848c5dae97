/*
 * Feeds generated noise to the codecs' writers and brings saved files back through the readers,
 * with helpers that describe one file fault at a time. One picture is shared by the whole program:
 * UseNoisePicture replaces it, and descriptors and fixtures made afterwards draw on it, so it has
 * to be called first.
 */
#include "fault_support.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/bitmap.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/gif_writer.h"
#include "codecs/pcx.h"
#include "codecs/targa.h"
#include "support/pictures.h"
#include "support/rows.h"

namespace faults {

namespace fs = std::filesystem;

// Tests tell codecs apart by address, so writers point at these objects and never copy them.
const Codec TARGA{"targa", ".tga", ReadTgaInfo, LoadTga, SaveTga};
const Codec BITMAP{"bitmap", ".bmp", ReadBmpInfo, LoadBmp, SaveBmp};
const Codec GIF{"gif", ".gif", ReadGifInfo, LoadGif, SaveGif};
const Codec PCX{"pcx", ".pcx", ReadPcxInfo, LoadPcx, SavePcx};

std::string Writer::Name() const {
  return std::string(Format->Name) + std::to_string(Bits);
}

std::vector<Writer> AllWriters() {
  return {{&TARGA, 8}, {&TARGA, 24}, {&BITMAP, 8}, {&BITMAP, 24}, {&GIF, 8}, {&PCX, 8}, {&PCX, 24}};
}

namespace {
Picture noise;
SourceRecord noiseSource;
}  // namespace

void UseNoisePicture(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
  noise = MakePicture(width, height, seed);
}

// Starting a fresh record for every row keeps state from an earlier row or a stopped save out of
// this one.
std::int16_t NoiseSource(std::uint8_t* buffer, std::uint16_t rowNumber) {
  noiseSource = SourceRecord{};
  BeginSource(noiseSource, noise);
  return PictureSource(buffer, rowNumber);
}

// Copies the size but reads pixels at save time, so a descriptor goes stale at the next
// UseNoisePicture.
ImageDescriptor PictureDescriptor(int bits) {
  ImageDescriptor d{};
  d.Width = static_cast<std::uint16_t>(noise.Width);
  d.Height = static_cast<std::uint16_t>(noise.Height);
  d.BitsPerPixel = static_cast<std::uint16_t>(bits);
  if (bits == 8) BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  d.Source = NoiseSource;
  return d;
}

void SaveFixture(const Writer& writer, const std::string& path) {
  ImageDescriptor d = PictureDescriptor(writer.Bits);
  ASSERT_EQ(writer.Format->Save(d, path.c_str()), IMG_OK) << writer.Name();
}

int SinkRows = 0;
std::int16_t CountingSink(std::uint8_t*, std::uint16_t) {
  ++SinkRows;
  return 0;
}

// Works on CurrentSlot, which the caller sets. Read-info comes before the allocation because it
// supplies the dimensions. A failed load leaves the pixel block in the slot for the caller to
// free.
std::int16_t OpenIntoSlot(const Codec& codec, const std::string& path) {
  ImageSlot& slot = ImageSlots[CurrentSlot];
  FreeSlot();
  ClearDescriptor(slot.Descriptor);
  slot.Descriptor.Sink = PutRow;
  const std::int16_t info = codec.ReadInfo(slot.Descriptor, path.c_str());
  if (info != IMG_OK) return info;
  if (slot.Descriptor.BitsPerPixel < 8) return IMG_ERR_FORMAT;
  if (!AllocSlotPixels(slot.Descriptor)) return IMG_ERR_NOMEM;
  return codec.Load(slot.Descriptor, path.c_str());
}

// Counts from 1, and 0 leaves a fault unarmed: OpenFault(1) fails the first open only.
FileFaults OpenFault(int n) {
  return {n, 0, 0, 0, 0, 0};
}
FileFaults ReadShortFault(int n) {
  return {0, n, 0, 0, 0, 0};
}
FileFaults WriteFailFault(int n) {
  return {0, 0, n, 0, 0, 0};
}
FileFaults WriteShortFault(int n) {
  return {0, 0, 0, n, 0, 0};
}
FileFaults CloseFault(int n) {
  return {0, 0, 0, 0, n, 0};
}
FileFaults RenameFault(int n) {
  return {0, 0, 0, 0, 0, n};
}

void GifWorkBlocksEnvironment::SetUp() {
  ASSERT_TRUE(AllocGifWorkBlocks());
}

void GifWorkBlocksEnvironment::TearDown() {
  FreeGifWorkBlocks();
}

namespace {
// The initializer registers the environment before the tests run; GoogleTest then owns and deletes
// it.
[[maybe_unused]] ::testing::Environment* const gifBlocks =
    ::testing::AddGlobalTestEnvironment(new GifWorkBlocksEnvironment);
}

}  // namespace faults
