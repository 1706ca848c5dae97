// Targa codec: tables of edge cases built from header bytes
// written here, failure rows, captions, aborts and the width limit.
#include "codecs/targa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>

#include "anaglyph/conversion.h"
#include "anaglyph/grid_palette.h"
#include "codec_test_util.h"

using namespace codectest;

namespace {

// Builds small Targa files byte by byte, runs them through the codec and checks rows, palettes,
// result codes and captions. Usually a header is made with unnamed fields at their defaults, map
// and pixel bytes are appended, the result is stored in the test's own folder, and the info step
// fills the descriptor that the load step then works from. Tests that change something between
// those steps call them separately and attach the recording sink themselves. Rows are compared as
// blue, green, red bytes, while palette entries are written red first.
class TargaTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so faults set by one test do not reach the next,
  // and every test also checks that no file stays open.
  void TearDown() override {
    ClearFileFaults();
    EXPECT_EQ(OpenFileCount(), 0);
  }
  // Calls that leave the name out share one path, so a second fixture in the same test replaces
  // the first. Finish loading one before building the next.
  std::string Fixture(const Bytes& bytes, const std::string& name = "fixture.tga") {
    const std::string path = dir.Path(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  TempDir dir;
};

// Takes the first list by value and returns the longer copy, so calls can be nested and the caller
// must assign the result to keep it.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Arguments come in file order, blue first, the reverse of the palette's Red, Green, Blue.
Bytes Px(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return {b, g, r};
}

// ---- row order, mirroring, same pixels whatever the origin ----

TEST_F(TargaTest, BottomFirstDeliversRowsUpwardsWithRisingCaptions) {
  const Picture pic = MakePicture(3, 45, 5);
  // With bit 5 of the descriptor clear, the first row in the file is the bottom one, so the rows
  // are appended from 44 down to 0 to store the picture upright.
  Bytes file = TgaHeaderBytes({.Width = 3, .Height = 45, .Descriptor = 0x00});
  for (int y = 44; y >= 0; --y) file = Cat(file, pic.Rows[y]);
  const std::string path = Fixture(file);
  ImageDescriptor d{};
  SinkRecord rec;
  CaptionRecorder captions;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, path, d, rec), IMG_OK);
  ASSERT_EQ(rec.Order.size(), 45u);
  // Rows are numbered by their place in the picture, not in the file: the first one delivered is
  // 44 and the last is 0.
  for (int k = 0; k < 45; ++k) EXPECT_EQ(rec.Order[k], 44 - k);
  EXPECT_TRUE(RecordedPicture(rec) == pic);
  // Captions come every 20 rows with the percentage cut to a whole number: 20 of 45 is 44, 40 of
  // 45 is 88. The closing 100% comes on its own after the last row.
  const std::vector<std::string> expected = {
      "Orvanel - Loading " + path + ": 0%", "Orvanel - Loading " + path + ": 44%",
      "Orvanel - Loading " + path + ": 88%", "Orvanel - Loading " + path + ": 100%"};
  EXPECT_EQ(captions.Captions, expected);
}

// The default header is top first, so file order and picture order agree. Together with the
// bottom-first test this shows that the origin changes the order of delivery but not the picture.
TEST_F(TargaTest, TopFirstDeliversRowsDownwardsWithTheSamePixels) {
  const Picture pic = MakePicture(4, 6, 9);
  Bytes file = TgaHeaderBytes({.Width = 4, .Height = 6});
  for (const auto& row : pic.Rows) file = Cat(file, row);
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(RecordedPicture(rec) == pic);
}

// 0x30 sets bit 5, top row first, and bit 4, pixels stored right to left. Mirroring swaps whole
// pixels and keeps the three bytes of each in order, so 1 2 3 moves to the end as 1 2 3, not 3 2
// 1.
TEST_F(TargaTest, Descriptor0x30MirrorsEachRowTopFirst) {
  Bytes file = TgaHeaderBytes({.Width = 3, .Height = 2, .Descriptor = 0x30});
  file = Cat(file, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  file = Cat(file, {11, 12, 13, 14, 15, 16, 17, 18, 19});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(rec.Rows[0], (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  EXPECT_EQ(rec.Rows[1], (Bytes{17, 18, 19, 14, 15, 16, 11, 12, 13}));
}

// Bit 4 without bit 5: the first six bytes belong to the bottom row, number 1, and are mirrored as
// well, which turns 1 2 3 4 5 6 into 4 5 6 1 2 3.
TEST_F(TargaTest, Descriptor0x10MirrorsBottomFirst) {
  Bytes file = TgaHeaderBytes({.Width = 2, .Height = 2, .Descriptor = 0x10});
  file = Cat(file, {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{1, 0}));
  EXPECT_EQ(rec.Rows[1], (Bytes{4, 5, 6, 1, 2, 3}));
  EXPECT_EQ(rec.Rows[0], (Bytes{14, 15, 16, 11, 12, 13}));
}

// The helper works in place and takes the row's length from the header's Width. Without bit 4 it
// must leave the row as it is, since it is given rows of either kind.
TEST(TargaRowHelpers, MirrorTgaRowOnlyWithBit4) {
  TgaHeader h{};
  h.Width = 3;
  std::uint8_t row[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  MirrorTgaRow(row, h);
  EXPECT_EQ(row[0], 1);
  h.ImageDescriptor = 0x10;
  MirrorTgaRow(row, h);
  const std::uint8_t mirrored[9] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(row, mirrored, 9));
  // A single pixel is its own mirror image, so the row must stay as the previous call left it.
  h.Width = 1;
  MirrorTgaRow(row, h);
  EXPECT_EQ(0, std::memcmp(row, mirrored, 9));
}

// The two-byte fields have different high and low halves, such as 0x1234, so swapped bytes would
// show. Formatting the parsed header must give the same 18 bytes back, which ties the two
// functions to one layout.
TEST(TargaRowHelpers, HeaderParsesAndFormatsEveryField) {
  const Bytes bytes = TgaHeaderBytes({.IdLength = 5,
                                      .ColorMapType = 1,
                                      .ImageType = 9,
                                      .FirstEntry = 0x1234,
                                      .MapLength = 0x0102,
                                      .EntrySize = 24,
                                      .Width = 0x0304,
                                      .Height = 0x0506,
                                      .Depth = 8,
                                      .Descriptor = 0x28});
  const TgaHeader h = ParseTgaHeader(bytes.data());
  EXPECT_EQ(h.IdLength, 5);
  EXPECT_EQ(h.ColorMapType, 1);
  EXPECT_EQ(h.ImageType, 9);
  EXPECT_EQ(h.FirstEntryIndex, 0x1234);
  EXPECT_EQ(h.ColorMapLength, 0x0102);
  EXPECT_EQ(h.ColorMapEntrySize, 24);
  EXPECT_EQ(h.Width, 0x0304);
  EXPECT_EQ(h.Height, 0x0506);
  EXPECT_EQ(h.PixelDepth, 8);
  EXPECT_EQ(h.ImageDescriptor, 0x28);
  // The formatter is given no length, so the buffer must hold the full 18-byte header.
  std::uint8_t back[18];
  FormatTgaHeader(h, back);
  EXPECT_EQ(0, std::memcmp(back, bytes.data(), 18));
}

// ---- colour maps ----

TEST_F(TargaTest, SixteenEntryMapFillsEntries0To15AndKeepsTheRest) {
  // A map shorter than the palette: its 16 entries are stored and the remaining 240 must keep what
  // the caller had there.
  Bytes file = TgaHeaderBytes({.ColorMapType = 1,
                               .ImageType = 1,
                               .MapLength = 16,
                               .EntrySize = 24,
                               .Width = 2,
                               .Depth = 8});
  for (int i = 0; i < 16; ++i) file = Cat(file, Px(i, 100 + i, 200 + i));
  file = Cat(file, {15, 3});
  ImageDescriptor d{};
  // A value that the map does not contain, so an entry that was cleared or overwritten can be told
  // from one left alone.
  for (auto& e : d.Palette) e = {7, 7, 7};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.BitsPerPixel, 8);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(d.Palette[i].Red, 200 + i);
    EXPECT_EQ(d.Palette[i].Green, 100 + i);
    EXPECT_EQ(d.Palette[i].Blue, i);
  }
  for (int i = 16; i < 256; ++i) EXPECT_EQ(d.Palette[i].Red, 7) << i;
  // Delivered rows are already colours, not indices: index 15 looks up blue 15, green 115, red
  // 215, and index 3 gives 3, 103, 203.
  EXPECT_EQ(rec.Rows[0], (Bytes{15, 115, 215, 3, 103, 203}));
}

TEST_F(TargaTest, MapWithFirstIndex10FillsEntries10To15AndIsSkipped) {
  // The map's first entry goes to index 10, so the third one, 12 22 32, belongs to index 12. The
  // pixel byte holds 12 and must find it there, not at position 12 of the map.
  Bytes file = TgaHeaderBytes({.ColorMapType = 1,
                               .ImageType = 1,
                               .FirstEntry = 10,
                               .MapLength = 6,
                               .EntrySize = 24,
                               .Depth = 8});
  for (int i = 0; i < 6; ++i) file = Cat(file, Px(10 + i, 20 + i, 30 + i));
  file.push_back(12);
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  // Entries 0 and 1 are black and white because the info step sets them before it reads a map, and
  // this map does not reach them.
  EXPECT_EQ(d.Palette[0].Red, 0);
  EXPECT_EQ(d.Palette[1].Red, 255);
  EXPECT_EQ(d.Palette[1].Blue, 255);
  EXPECT_EQ(d.Palette[12].Red, 32);
  EXPECT_EQ(d.Palette[15].Blue, 15);
  // Six entries from 10 end at 15, so 16 keeps the zero it was created with.
  EXPECT_EQ(d.Palette[16].Blue, 0);
  EXPECT_EQ(rec.Rows[0], (Bytes{12, 22, 32}));
}

TEST_F(TargaTest, MapEntriesBeyondIndex255AreNotStored) {
  // The entries claim indices 254 to 257, but the palette ends at 255, so the last two have no
  // place to go.
  Bytes file = TgaHeaderBytes({.ColorMapType = 1,
                               .ImageType = 1,
                               .FirstEntry = 254,
                               .MapLength = 4,
                               .EntrySize = 24,
                               .Depth = 8});
  for (int i = 0; i < 4; ++i) file = Cat(file, Px(1, 2, 3 + i));
  file.push_back(255);
  // Every byte after the palette (padding, Sink, Source) holds a mark that read-info must
  // leave alone: an entry 256 or 257 would land there.
  ImageDescriptor d{};
  const std::size_t after = offsetof(ImageDescriptor, Palette) + sizeof d.Palette;
  // A view as plain bytes lets padding be checked too, which comparing field by field could not
  // do.
  auto* bytes = reinterpret_cast<unsigned char*>(&d);
  std::memset(bytes + after, 0xA5, sizeof d - after);
  ASSERT_EQ(ReadTgaInfo(d, Fixture(file).c_str()), IMG_OK);
  for (std::size_t i = after; i < sizeof d; ++i) ASSERT_EQ(bytes[i], 0xA5) << "byte " << i;
  EXPECT_EQ(d.Palette[254].Red, 3);
  EXPECT_EQ(d.Palette[255].Red, 4);
  // The load must still step over all four entries, 12 bytes, although two were dropped; otherwise
  // it would take a map byte as the pixel. Index 255 holds the second entry, whose red is 3 + 1 =
  // 4.
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Rows[0], (Bytes{1, 2, 4}));
}

// One map entry size with an entry's bytes and the colour expected from them. The colour is
// written red first, the bytes blue first.
struct MapCase {
  std::uint8_t EntrySize;
  Bytes Entry;          // one entry as in the file
  PaletteEntry Colour;  // what it reads as
};

void PrintTo(const MapCase& c, std::ostream* os) {
  *os << int(c.EntrySize) << "-bit entries";
}

// Adds a parameter to the existing fixture. WithParamInterface is used because TestWithParam would
// bring in a second Test base.
class TargaMapSizes : public TargaTest, public ::testing::WithParamInterface<MapCase> {};

// The entry size counts twice: the info step decodes colours with it, and the load step uses it to
// find the pixels. At 15 bits an entry still takes two bytes, so the pixels start 6 bytes into the
// data.
TEST_P(TargaMapSizes, EntriesAreReadAndSkippedAtTheirSize) {
  const MapCase& c = GetParam();
  Bytes file = TgaHeaderBytes({.ColorMapType = 1,
                               .ImageType = 1,
                               .MapLength = 3,
                               .EntrySize = c.EntrySize,
                               .Width = 3,
                               .Depth = 8});
  for (int i = 0; i < 3; ++i) file = Cat(file, c.Entry);
  file = Cat(file, {0, 1, 2});  // pixel data right after three entries
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.Palette[i].Red, c.Colour.Red);
    EXPECT_EQ(d.Palette[i].Green, c.Colour.Green);
    EXPECT_EQ(d.Palette[i].Blue, c.Colour.Blue);
  }
  const Bytes px = {c.Colour.Blue, c.Colour.Green, c.Colour.Red};
  EXPECT_EQ(rec.Rows[0], Cat(Cat(px, px), px));
}

// Two-byte entries hold five bits per colour, blue lowest. 0x7C1F has all blue and all red bits
// set, and 31 * 8 = 248 for both. 0x83E0 has the green bits set plus bit 15, which adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TargaMapSizes,
    ::testing::Values(MapCase{15, {0x1F, 0x7C}, {248, 0, 248}},  // w = 0x7C1F
                      MapCase{16, {0xE0, 0x83}, {0, 248, 0}},    // w = 0x83E0, bit 15 ignored
                      MapCase{24, {1, 2, 3}, {3, 2, 1}},
                      MapCase{32, {1, 2, 3, 99}, {3, 2, 1}}));  // alpha dropped

TEST_F(TargaTest, OtherMapEntrySizesAreSkippedWithoutBeingRead) {
  // 8-bit entries: not read into the palette, but skipped at one byte each.
  Bytes file = TgaHeaderBytes({.ColorMapType = 1, .MapLength = 4, .EntrySize = 8});
  // Four one-byte entries come before the pixel. If they were not skipped, the row would start
  // with 9s.
  file = Cat(file, {9, 9, 9, 9});
  file = Cat(file, {5, 6, 7});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  // Entry 2 is the one to look at, since the info step sets entries 0 and 1 itself. A map that had
  // been read would have put a 9 there.
  EXPECT_EQ(d.Palette[2].Red, 0);
  EXPECT_EQ(rec.Rows[0], (Bytes{5, 6, 7}));
}

// The pixels do not use the map here, yet its two entries still take 4 bytes of the file. They are
// white, so failing to skip them would give 248 248 248 instead of the blue pixel.
TEST_F(TargaTest, TrueColourFileWithAColourMapSkipsIt) {
  Bytes file = TgaHeaderBytes({.ColorMapType = 1, .MapLength = 2, .EntrySize = 16, .Depth = 16});
  file = Cat(file, {0xFF, 0x7F, 0xFF, 0x7F});
  file = Cat(file, {0x1F, 0x00});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.BitsPerPixel, 24);
  EXPECT_EQ(rec.Rows[0], (Bytes{248, 0, 0}));
}

// ---- grey, 15/16, 32 bits ----

TEST_F(TargaTest, GreyFilesReadThroughTheGreyRamp) {
  // Type 3 is plain grey and type 11 is run-length grey. Both must give the same row.
  for (std::uint8_t type : {3, 11}) {
    Bytes file = TgaHeaderBytes({.ImageType = type, .Width = 2, .Depth = 8});
    if (type == 3) {
      file = Cat(file, {200, 7});
    } else {
      // 0x00 announces a raw packet of one value, so this row is made of two packets.
      file = Cat(file, {0x00, 200, 0x00, 7});
    }
    ImageDescriptor d{};
    SinkRecord rec;
    ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
    EXPECT_EQ(d.BitsPerPixel, 8);
    // No map is in the file, so the palette is filled with entry i = (i, i, i), and the usual
    // lookup then turns 200 into three bytes of 200.
    EXPECT_EQ(d.Palette[100].Green, 100);
    EXPECT_EQ(rec.Rows[0], (Bytes{200, 200, 200, 7, 7, 7})) << int(type);
  }
}

class TargaSixteen : public TargaTest, public ::testing::WithParamInterface<int> {};

// Depths 15 and 16 share one two-byte layout and must give the same row. 0x7FFF becomes 248 in all
// three colours, 0x8000 has just bit 15 and is black, 0x001F is blue alone, and 0x0421 has the
// lowest bit of each colour set, so 1 * 8 = 8.
TEST_P(TargaSixteen, FiveBitComponentsTimesEight) {
  Bytes file = TgaHeaderBytes({.Width = 4, .Depth = static_cast<std::uint8_t>(GetParam())});
  file = Cat(file, {0xFF, 0x7F, 0x00, 0x80, 0x1F, 0x00, 0x21, 0x04});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.BitsPerPixel, 24);
  EXPECT_EQ(rec.Rows[0], (Bytes{248, 248, 248, 0, 0, 0, 248, 0, 0, 8, 8, 8}));
}

INSTANTIATE_TEST_SUITE_P(Depths, TargaSixteen, ::testing::Values(15, 16));

// One pixel has alpha 0 and the other 255, and both keep their colours. The descriptor reports 24
// bits because that is what the sink receives, not what the file stores.
TEST_F(TargaTest, ThirtyTwoBitAlphaHasNoEffect) {
  Bytes file = TgaHeaderBytes({.Width = 2, .Depth = 32, .Descriptor = 0x28});
  file = Cat(file, {1, 2, 3, 0, 4, 5, 6, 255});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.BitsPerPixel, 24);
  EXPECT_EQ(rec.Rows[0], (Bytes{1, 2, 3, 4, 5, 6}));
}

// ---- run-length packets ----

TEST_F(TargaTest, RunPacket0x83GivesFourEqualPixelsAnd0x05SixValues) {
  // The high bit of a packet byte marks a run, and the low seven bits hold the length less one:
  // 0x83 is a run of 3 + 1 = 4 pixels, with its value stored once.
  Bytes file = TgaHeaderBytes({.ImageType = 10, .Width = 4});
  file = Cat(file, {0x83, 1, 2, 3});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Rows[0], (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

  // 0x05 has the high bit clear, so 5 + 1 = 6 separate values follow. The descriptor and record
  // are used again, and the new load must leave nothing of the first row behind.
  Bytes raw = TgaHeaderBytes({.ImageType = 11, .Width = 6, .Depth = 8});
  raw = Cat(raw, {0x05, 10, 20, 30, 40, 50, 60});
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(raw), d, rec), IMG_OK);
  EXPECT_EQ(rec.Rows[0],
            (Bytes{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50, 60, 60, 60}));
}

TEST_F(TargaTest, PacketsReachingPastTheRowAreCutAndTheNextRowStartsAfresh) {
  // Width 4, three rows. Row 0: raw 2 pixels, then a run of 5 covering the last 2 and 3 more.
  // Row 1: a raw packet of 6 whose last 2 values are read and dropped. Row 2: a run of 4.
  Bytes file = TgaHeaderBytes({.ImageType = 10, .Width = 4, .Height = 3});
  // Two raw pixels leave room for two of the five in the run. The other three have no bytes of
  // their own in the file, so dropping them just means forgetting the count.
  file = Cat(file, {0x01, 1, 1, 1, 2, 2, 2, 0x84, 3, 3, 3});
  // The surplus of a raw packet does take up bytes: the pixels of 8s and 9s must be read past, or
  // the first 8 would be taken for row 2's packet byte.
  file = Cat(file, {0x05, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9});
  file = Cat(file, {0x83, 10, 11, 12});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Rows[0], (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(rec.Rows[1], (Bytes{4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7}));
  EXPECT_EQ(rec.Rows[2], (Bytes{10, 11, 12, 10, 11, 12, 10, 11, 12, 10, 11, 12}));
}

TEST_F(TargaTest, RawPacketSurplusIsSkippedInEveryDepth) {
  // Width 2, two rows: row 0 a raw packet of 3 (its third value dropped), row 1 a run of 2.
  struct Case {
    // The surplus is made of 0x83 bytes on purpose. If they were not skipped at the right size,
    // they would look like a run of four and spoil the next row. Type 9 without a map is read
    // through the grey ramp, so value 1 gives 1 1 1.
    std::uint8_t Type, Depth;
    Bytes A, B, Surplus, C;  // values in the file
    Bytes PixelA, PixelB, PixelC;
  };
  const Case cases[] = {
      {9, 8, {1}, {2}, {0x83}, {3}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
      {10,
       16,
       {0x1F, 0},
       {0xE0, 3},
       {0x83, 0x83},
       {0, 0x7C},
       {248, 0, 0},
       {0, 248, 0},
       {0, 0, 248}},
      {10,
       24,
       {1, 2, 3},
       {4, 5, 6},
       {0x83, 0x83, 0x83},
       {7, 8, 9},
       {1, 2, 3},
       {4, 5, 6},
       {7, 8, 9}},
      {10,
       32,
       {1, 2, 3, 0},
       {4, 5, 6, 0},
       {0x83, 0x83, 0x83, 0x83},
       {7, 8, 9, 0},
       {1, 2, 3},
       {4, 5, 6},
       {7, 8, 9}},
  };
  for (const Case& c : cases) {
    // Adds the depth to any failure in this pass of the loop.
    SCOPED_TRACE(int(c.Depth));
    Bytes file = TgaHeaderBytes({.ImageType = c.Type, .Width = 2, .Height = 2, .Depth = c.Depth});
    // 0x02 starts a raw packet of three values in a row two pixels wide. 0x81 then starts row 1 as
    // a run of two.
    file = Cat(Cat(Cat(Cat(file, {0x02}), c.A), c.B), c.Surplus);
    file = Cat(Cat(file, {0x81}), c.C);
    ImageDescriptor d{};
    SinkRecord rec;
    ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
    EXPECT_EQ(rec.Rows[0], Cat(c.PixelA, c.PixelB));
    EXPECT_EQ(rec.Rows[1], Cat(c.PixelC, c.PixelC));
  }
}

// The value after 0x82 takes as many bytes as the depth needs, from one to four, and is repeated
// three times. Pixel is that value after conversion to blue, green, red.
TEST_F(TargaTest, RunLengthInEveryDepth) {
  struct Case {
    std::uint8_t Type, Depth;
    Bytes Value;
    Bytes Pixel;
  };
  const Case cases[] = {{9, 8, {5}, {5, 5, 5}},  // grey-ramp-less colour map absent: type 9
                        {10, 15, {0x1F, 0x00}, {248, 0, 0}},
                        {10, 16, {0xE0, 0x03}, {0, 248, 0}},
                        {10, 24, {1, 2, 3}, {1, 2, 3}},
                        {10, 32, {1, 2, 3, 4}, {1, 2, 3}}};
  for (const Case& c : cases) {
    Bytes file = TgaHeaderBytes({.ImageType = c.Type, .Width = 3, .Depth = c.Depth});
    file.push_back(0x82);
    file = Cat(file, c.Value);
    ImageDescriptor d{};
    SinkRecord rec;
    ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK) << int(c.Depth);
    EXPECT_EQ(rec.Rows[0], Cat(Cat(c.Pixel, c.Pixel), c.Pixel)) << int(c.Depth);
  }
}

// ---- files cut short, claims without data ----

struct CutCase {
  std::uint8_t Type;
  std::uint8_t Depth;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << "type " << int(c.Type) << " depth " << int(c.Depth);
}

// Runs the same cut over raw and run-length data, as their rows are read in different ways.
class TargaCut : public TargaTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TargaCut, CutInsideTheLastRowDeliversEarlierRowsThenFails) {
  const CutCase c = GetParam();
  // Both 15 and 16 bits take two bytes a pixel, which is the last branch.
  const std::uint32_t bytesPer = c.Depth == 8 ? 1 : c.Depth == 24 ? 3 : c.Depth == 32 ? 4 : 2;
  const std::uint16_t width = 5;
  const std::uint16_t height = 3;
  Bytes file = TgaHeaderBytes({.ImageType = c.Type,
                               .Width = width,
                               .Height = height,
                               .Depth = c.Depth,
                               .Descriptor = 0x00});
  // Run-length types get one raw packet per row, with packet byte 5 - 1 = 4, so the pixel bytes
  // are the same as in the uncompressed files.
  for (int y = 0; y < height; ++y) {
    if (c.Type >= 9) file.push_back(static_cast<std::uint8_t>(width - 1));  // raw packet
    for (std::uint32_t i = 0; i < width * bytesPer; ++i)
      file.push_back(static_cast<std::uint8_t>(i));
  }
  file.pop_back();  // the last row lacks its last byte
  ImageDescriptor d{};
  SinkRecord rec;
  EXPECT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_ERR_READ);
  // Bottom first, the rows come as 2, 1, 0. Row 0 lacks one byte and must not be delivered in
  // part, while the two whole rows before it stay delivered.
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{2, 1}));
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, TargaCut,
                         ::testing::Values(CutCase{3, 8}, CutCase{2, 15}, CutCase{2, 16},
                                           CutCase{2, 24}, CutCase{2, 32}, CutCase{11, 8},
                                           CutCase{10, 15}, CutCase{10, 16}, CutCase{10, 24},
                                           CutCase{10, 32}),
                         [](const auto& info) {
                           // Gives names such as raw16 and rle16. Raw or run-length plus depth
                           // must stay unique in the list, since test names may not repeat.
                           return std::string(info.param.Type >= 9 ? "rle" : "raw") +
                                  std::to_string(info.param.Depth);
                         });

// The file ends just where the next packet byte is due, not inside a value. The two pixels already
// decoded are not handed over as a short row.
TEST_F(TargaTest, CutBetweenPacketsFailsToo) {
  Bytes file = TgaHeaderBytes({.ImageType = 10, .Width = 4});
  file = Cat(file, {0x81, 1, 2, 3});  // two of four pixels, then the file ends
  ImageDescriptor d{};
  SinkRecord rec;
  EXPECT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_ERR_READ);
  EXPECT_TRUE(rec.Order.empty());
}

// The header promises 65535 rows with no data behind them. The load must stop at the first row it
// cannot read instead of trying them all, for raw and run-length files alike.
TEST_F(TargaTest, SixtyFiveThousandRowsWithoutDataFailFast) {
  for (std::uint8_t type : {2, 10}) {
    const Bytes file = TgaHeaderBytes({.ImageType = type, .Width = 1024, .Height = 65535});
    ImageDescriptor d{};
    SinkRecord rec;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_ERR_READ);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The info step reports the height as claimed and does not compare it with the file's size.
    EXPECT_EQ(d.Height, 65535);
    EXPECT_TRUE(rec.Order.empty());
  }
}

TEST_F(TargaTest, ColourMapClaimedButAbsentFailsTheLoad) {
  // Like a header-only file that claims a 256-entry map: info answers, the load finds no rows.
  const Bytes file = TgaHeaderBytes({.ColorMapType = 1,
                                     .ImageType = 1,
                                     .MapLength = 65535,
                                     .EntrySize = 32,
                                     .Width = 4,
                                     .Height = 4,
                                     .Depth = 8});
  // The map would need 65535 * 4 bytes and none are there. The info step still succeeds, leaving
  // entry 1 the white it set before looking for the map.
  ImageDescriptor d{};
  SinkRecord rec;
  EXPECT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_ERR_READ);
  EXPECT_EQ(d.Palette[1].Red, 255);
  EXPECT_TRUE(rec.Order.empty());
}

TEST_F(TargaTest, IdLength255IsSkippedBeforeTheColourMap) {
  // The id field lies between header and map, and both steps must pass over it: the info step to
  // reach the map, the load step to reach the pixel. Its 0xEE bytes would show up as a colour if
  // either did not.
  Bytes file = TgaHeaderBytes({.IdLength = 255,
                               .ColorMapType = 1,
                               .ImageType = 1,
                               .MapLength = 1,
                               .EntrySize = 24,
                               .Depth = 8});
  for (int i = 0; i < 255; ++i) file.push_back(0xEE);
  file = Cat(file, Px(1, 2, 3));
  file.push_back(0);
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.Palette[0].Red, 3);
  EXPECT_EQ(rec.Rows[0], (Bytes{1, 2, 3}));
}

TEST_F(TargaTest, ZeroWidthAndZeroHeight) {
  ImageDescriptor d{};
  SinkRecord rec;
  CaptionRecorder captions;
  const std::string path = Fixture(TgaHeaderBytes({.Width = 5, .Height = 0}));
  ASSERT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, path, d, rec), IMG_OK);
  EXPECT_TRUE(rec.Order.empty());
  // With no rows the 0% caption is missing and only the closing 100% appears. Compared before the
  // next load, which would add its own captions to the same list.
  EXPECT_EQ(captions.Captions, (std::vector<std::string>{"Orvanel - Loading " + path + ": 100%"}));
  ASSERT_EQ(
      InfoAndLoad(ReadTgaInfo, LoadTga,
                  Fixture(TgaHeaderBytes({.ImageType = 10, .Width = 0, .Height = 3})), d, rec),
      IMG_OK);
  // Rows of width zero are still delivered, all three of them, and no packet byte is read for
  // them, as the file has no data at all.
  EXPECT_EQ(rec.Order.size(), 3u);
}

// One byte stands where 255 were claimed. With no rows to read, no later read could notice that,
// so the skip itself has to report the failure.
TEST_F(TargaTest, IdFieldPastTheEndFailsTheLoadEvenWithNoRows) {
  const Bytes file = Cat(TgaHeaderBytes({.IdLength = 255,
                                         .ColorMapType = 1,
                                         .ImageType = 1,
                                         .EntrySize = 24,
                                         .Width = 0,
                                         .Height = 0,
                                         .Depth = 8,
                                         .Descriptor = 0}),
                         {1});
  ImageDescriptor d{};
  SinkRecord rec;
  EXPECT_EQ(InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec), IMG_ERR_READ);
}

// ---- types and depths refused or reported ----

TEST_F(TargaTest, UnknownImageTypesAreRefusedByInfoAndLoad) {
  // The type byte is compared as a whole: 163 is 0xA3, whose low four bits equal the accepted type
  // 3, and it is refused all the same.
  for (std::uint8_t type : {0, 4, 8, 12, 32, 33, 163}) {
    const std::string path =
        Fixture(Cat(TgaHeaderBytes({.ImageType = type, .Descriptor = 0}), {1, 2, 3}));
    ImageDescriptor d{};
    EXPECT_EQ(ReadTgaInfo(d, path.c_str()), IMG_ERR_FORMAT) << int(type);
    EXPECT_EQ(d.Palette[1].Green, 255);  // entries 0 and 1 set before the type test
    // The size, 18 + 3 = 21, is recorded before the type is tested. Width is still 0 because the
    // picture's fields are filled after it.
    EXPECT_EQ(d.FileSize, 21u);
    EXPECT_EQ(d.Width, 0);
    EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_FORMAT) << int(type);
  }
}

// The two steps differ here: the info step accepts these depths so that a caller can show them,
// and the refusal comes from the load.
TEST_F(TargaTest, DepthsBelow8AreReportedAndNotLoaded) {
  for (std::uint8_t depth = 0; depth < 8; ++depth) {
    const std::string path = Fixture(
        Cat(TgaHeaderBytes({.ImageType = 3, .Width = 8, .Depth = depth, .Descriptor = 0}), {0xFF}));
    ImageDescriptor d{};
    ASSERT_EQ(ReadTgaInfo(d, path.c_str()), IMG_OK);
    EXPECT_EQ(d.BitsPerPixel, depth);
    EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_FORMAT);
  }
}

// Above 8 bits a depth without a conversion is refused by both steps, unlike the smaller depths,
// which the info step reports.
TEST_F(TargaTest, DepthsWithoutAConversionAreRefusedByInfoAndLoad) {
  for (int depth : {9, 12, 14, 17, 23, 25, 31, 33, 48, 64, 255}) {
    const std::string path =
        Fixture(Cat(TgaHeaderBytes({.Depth = static_cast<std::uint8_t>(depth), .Descriptor = 0}),
                    Bytes(16, 1)));
    ImageDescriptor d{};
    EXPECT_EQ(ReadTgaInfo(d, path.c_str()), IMG_ERR_FORMAT) << depth;
    // Set by hand so the load has one row to decode whatever the refused info step left in the
    // descriptor; the format error then comes from the depth.
    d.Width = 1;
    d.Height = 1;
    EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_FORMAT) << depth;
  }
}

TEST_F(TargaTest, InfoFillsNameSizesAndDataSize) {
  const std::string path = Fixture(Cat(TgaHeaderBytes({.Width = 9, .Height = 2}), Bytes(54, 0)),
                                   "a-rather-long-file-name.tga");
  ImageDescriptor d{};
  ASSERT_EQ(ReadTgaInfo(d, path.c_str()), IMG_OK);
  // The name is cut to 15 characters plus the closing zero, and the folder is left out.
  EXPECT_STREQ(d.FileName, "a-rather-long-f");
  // The 18-byte header plus 9 * 2 * 3 = 54 pixel bytes.
  EXPECT_EQ(d.FileSize, 72u);
  EXPECT_EQ(d.Width, 9);
  EXPECT_EQ(d.Height, 2);
  EXPECT_EQ(d.BitsPerPixel, 24);
  EXPECT_EQ(d.DataSize, 2u * 24u * 2u);
}

// ---- failure rows of ReadTgaInfo and LoadTga ----

TEST_F(TargaTest, InfoOnAMissingFileIsOpenErrorWithFileNameSet) {
  // The name is filled in before the file is opened, so a caller can still show it after the
  // failure.
  ImageDescriptor d{};
  const std::string path = dir.Path("missing.tga");
  EXPECT_EQ(ReadTgaInfo(d, path.c_str()), IMG_ERR_OPEN);
  EXPECT_STREQ(d.FileName, "missing.tga");
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_OPEN);
  EXPECT_EQ(ReadTgaInfo(d, dir.Root().string().c_str()), IMG_ERR_OPEN);  // a folder
}

// One byte short of a header. The size is already known by then, but nothing that depends on the
// header may be set.
TEST_F(TargaTest, ShortHeaderIsFormatErrorWithFileSizeSet) {
  const std::string path = Fixture(Bytes(17, 2));
  ImageDescriptor d{};
  EXPECT_EQ(ReadTgaInfo(d, path.c_str()), IMG_ERR_FORMAT);
  EXPECT_EQ(d.FileSize, 17u);
  EXPECT_EQ(d.Palette[1].Red, 0);  // entries 0 and 1 are set only after the header came
  SinkRecord rec;
  BeginRecording(rec, 1, 1);
  // A sink is attached so that the empty record proves no row was sent, not merely that nobody was
  // listening.
  d.Sink = RecordingSink;
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_FORMAT);
  EXPECT_TRUE(rec.Order.empty());
}

TEST_F(TargaTest, ShortReadFaultsFailWithTheRightCode) {
  // A 300 KB file spans several reader buffers: the second underlying read fails.
  Bytes file = TgaHeaderBytes({.Width = 1000, .Height = 100});
  // A hundred rows of 3000 bytes, all present in the file, so any failure below comes from the
  // faults and not from missing data.
  file.resize(file.size() + 1000 * 100 * 3, 9);
  const std::string path = Fixture(file);
  ImageDescriptor d{};
  ASSERT_EQ(ReadTgaInfo(d, path.c_str()), IMG_OK);
  SinkRecord rec;
  BeginRecording(rec, d.Width, d.Height);
  d.Sink = RecordingSink;
  // The second number picks the read that fails, counted from this call. It is set after the info
  // step so that step's reads do not use up the count.
  SetFileFaults({0, 2, 0, 0, 0, 0});
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_READ);
  EXPECT_EQ(OpenFileCount(), 0);
  // The first buffer holds the header and this many whole rows.
  EXPECT_EQ(rec.Order.size(), (FILE_BUFFER_SIZE - 18) / 3000);
  // When the very first read fails there is no header, and that is reported as a format error, not
  // a read error.
  SetFileFaults({0, 1, 0, 0, 0, 0});
  EXPECT_EQ(ReadTgaInfo(d, path.c_str()), IMG_ERR_FORMAT);
  // The first number picks the open that fails.
  SetFileFaults({1, 0, 0, 0, 0, 0});
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_OPEN);
}

// The row at which the sink stops has already been handed over, so six rows are recorded, 0 to 5,
// and the four left are never sent. The result is a code of its own, apart from the read errors.
TEST_F(TargaTest, SinkStoppingAtTheSixthRowGetsNoMore) {
  const Picture pic = MakePicture(2, 10);
  Bytes file = TgaHeaderBytes({.Width = 2, .Height = 10});
  for (const auto& row : pic.Rows) file = Cat(file, row);
  ImageDescriptor d{};
  SinkRecord rec;
  rec.StopAt = 6;
  const std::string path = Fixture(file);
  ASSERT_EQ(ReadTgaInfo(d, path.c_str()), IMG_OK);
  BeginRecording(rec, 2, 10);
  d.Sink = RecordingSink;
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ABORTED);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(rec.Rows[5], pic.Rows[5]);
}

// With no sink set, the rows are still read and decoded, so the result code tells whether the data
// is complete.
TEST_F(TargaTest, EmptySinkDecodesWithoutDelivering) {
  const std::string path = Fixture(Cat(TgaHeaderBytes({.Height = 2}), Bytes(6, 1)));
  ImageDescriptor d{};
  ASSERT_EQ(ReadTgaInfo(d, path.c_str()), IMG_OK);
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_OK);
  // Five of the six bytes needed: the missing one is noticed even though no one receives the rows.
  const std::string cut = Fixture(Cat(TgaHeaderBytes({.Height = 2}), Bytes(5, 1)));
  EXPECT_EQ(LoadTga(d, cut.c_str()), IMG_ERR_READ);
}

TEST_F(TargaTest, LoaderTakesTheRowCountFromTheDescriptor) {
  // Height from the descriptor (as read-info filled it): a larger header height is not obeyed.
  const std::string path = Fixture(Cat(TgaHeaderBytes({.Height = 9}), Bytes(27, 1)));
  // Filled by hand to disagree with the header. The file holds data for all nine rows, 9 * 3 = 27
  // bytes, so stopping after two is the descriptor's doing and not the end of the file.
  ImageDescriptor d{};
  d.Width = 1;
  d.Height = 2;
  SinkRecord rec;
  BeginRecording(rec, 1, 2);
  d.Sink = RecordingSink;
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_OK);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{0, 1}));
}

// ---- width limit ----

TEST_F(TargaTest, Width1024LoadsAnd1025IsRefusedBeforeAnyPixel) {
  // The pair sits on both sides of the limit: 1024 is the widest row accepted, 1024 * 3 = 3072
  // bytes.
  for (std::uint16_t width : {1024, 1025}) {
    Bytes file = TgaHeaderBytes({.Width = width, .Height = 2});
    // Two rows of three bytes a pixel, so the wider file is complete too and its refusal can only
    // come from its width.
    file.resize(file.size() + width * 6u, 0x42);
    ImageDescriptor d{};
    SinkRecord rec;
    const std::int16_t rc = InfoAndLoad(ReadTgaInfo, LoadTga, Fixture(file), d, rec);
    // The info step reports the width even when the load will refuse it, so a caller can say why.
    EXPECT_EQ(d.Width, width);
    if (width == 1024) {
      EXPECT_EQ(rc, IMG_OK);
      EXPECT_EQ(rec.Rows[1], Bytes(3072, 0x42));
    } else {
      EXPECT_EQ(rc, IMG_ERR_NOMEM);
      EXPECT_TRUE(rec.Order.empty());
    }
  }
}

// The load must test the width in the file's own header. Trusting the descriptor's 16 would let a
// row of 12000 bytes through to a buffer meant for at most 1024 pixels.
TEST_F(TargaTest, HeaderWiderThanTheRowBufferIsRefusedWhateverTheDescriptorSays) {
  Bytes file = TgaHeaderBytes({.Width = 4000});
  file.resize(file.size() + 12000, 1);
  const std::string path = Fixture(file);
  ImageDescriptor d{};
  d.Width = 16;
  d.Height = 1;
  SinkRecord rec;
  BeginRecording(rec, 16, 1);
  d.Sink = RecordingSink;
  EXPECT_EQ(LoadTga(d, path.c_str()), IMG_ERR_NOMEM);
  EXPECT_TRUE(rec.Order.empty());
}

// ---- the writer ----

TEST_F(TargaTest, Saving3x2Writes36Or792BytesWithTheWritersHeader) {
  const Picture pic = MakePicture(3, 2);
  const std::string p24 = dir.Path("a.tga");
  SourceRecord src;
  ASSERT_EQ(SavePicture(SaveTga, p24, pic, 24, &src), IMG_OK);
  // The writer asks its source for the rows top first and once each, which agrees with the
  // top-first header it writes.
  EXPECT_EQ(src.Order, (std::vector<std::uint16_t>{0, 1}));
  const Bytes b24 = ReadFileBytes(p24);
  // 18 header bytes plus two rows of 9, with no padding between rows and nothing after the last.
  ASSERT_EQ(b24.size(), 36u);
  EXPECT_EQ(Bytes(b24.begin(), b24.begin() + 18), TgaHeaderBytes({.Width = 3, .Height = 2}));
  EXPECT_EQ(Bytes(b24.begin() + 18, b24.begin() + 27), pic.Rows[0]);
  EXPECT_EQ(Bytes(b24.begin() + 27, b24.end()), pic.Rows[1]);

  const std::string p8 = dir.Path("b.tga");
  const Picture grid = MakeGridPicture(3, 2);
  ASSERT_EQ(SavePicture(SaveTga, p8, grid, 8), IMG_OK);
  const Bytes b8 = ReadFileBytes(p8);
  // 18 for the header, 256 * 3 = 768 for the map and 6 index bytes make 792.
  ASSERT_EQ(b8.size(), 792u);
  EXPECT_EQ(Bytes(b8.begin(), b8.begin() + 18), TgaHeaderBytes({.ColorMapType = 1,
                                                                .ImageType = 1,
                                                                .MapLength = 256,
                                                                .EntrySize = 24,
                                                                .Width = 3,
                                                                .Height = 2,
                                                                .Depth = 8}));
  // Colour map: blue, green, red of the grid palette; entry 255 = (248, 0, 248).
  EXPECT_EQ(b8[18], 8);
  EXPECT_EQ(b8[19], 0);
  EXPECT_EQ(b8[20], 8);
  // Entry 255 starts at 18 + 765 = 783, and its first byte is blue.
  EXPECT_EQ(b8[18 + 3 * 255], 248);
  for (int x = 0; x < 3; ++x) {
    // The indices start at 18 + 768 = 786. They must match what GridIndex gives for the same red
    // and blue channel pair, or the file's map would not fit them.
    EXPECT_EQ(b8[786 + x], GridIndex(&grid.Rows[0][3 * x], CHANNEL_RED, CHANNEL_BLUE));
  }
}

// Only 8 selects the palette form. Other values, even 0, fall back to 24 bits: 2 * 2 * 3 = 12
// pixel bytes after the header.
TEST_F(TargaTest, AnyDepthOtherThan8Saves24Bit) {
  const Picture pic = MakePicture(2, 2);
  for (int bits : {0, 1, 15, 16, 24, 32}) {
    const std::string path = dir.Path("d" + std::to_string(bits) + ".tga");
    ASSERT_EQ(SavePicture(SaveTga, path, pic, bits), IMG_OK);
    EXPECT_EQ(ReadFileBytes(path).size(), 18u + 12u) << bits;
  }
}

// The writer reports every 20 rows, as the reader does: 20 of 41 is 48 and 40 of 41 is 97, both
// cut down, then a separate 100%.
TEST_F(TargaTest, WriterCaptionsRiseTo100) {
  CaptionRecorder captions;
  const std::string path = dir.Path("c.tga");
  ASSERT_EQ(SavePicture(SaveTga, path, MakePicture(2, 41), 24), IMG_OK);
  EXPECT_EQ(captions.Captions,
            (std::vector<std::string>{
                "Orvanel - Writing " + path + ": 0%", "Orvanel - Writing " + path + ": 48%",
                "Orvanel - Writing " + path + ": 97%", "Orvanel - Writing " + path + ": 100%"}));
}

}  // namespace
