#include "fault_support.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "anaglyph/grid_palette.h"
#include "anaglyph/settings.h"
#include "codecs/bitmap.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/gif_writer.h"
#include "codecs/pcx.h"
#include "codecs/targa.h"

namespace faults {

namespace fs = std::filesystem;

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
std::uint16_t pictureWidth = 0;
std::uint16_t pictureHeight = 0;
std::vector<std::uint8_t> picture;
}  // namespace

void UseNoisePicture(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
  pictureWidth = width;
  pictureHeight = height;
  picture.resize(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 rng(seed);
  for (auto& b : picture) b = static_cast<std::uint8_t>(rng());
}

std::int16_t NoiseSource(std::uint8_t* buffer, std::uint16_t rowNumber) {
  const std::size_t rowBytes = static_cast<std::size_t>(pictureWidth) * 3;
  std::fill(buffer, buffer + SlotStride(pictureWidth), 0);
  if (rowNumber < pictureHeight) {
    std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(rowBytes * rowNumber), rowBytes,
                buffer);
  }
  return 0;
}

ImageDescriptor PictureDescriptor(int bits) {
  ImageDescriptor d{};
  d.Width = pictureWidth;
  d.Height = pictureHeight;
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

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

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
[[maybe_unused]] ::testing::Environment* const gifBlocks =
    ::testing::AddGlobalTestEnvironment(new GifWorkBlocksEnvironment);
}

}  // namespace faults
