// Windows bitmap codec: edge cases from header bytes written
// here, failure rows, captions and the width limit.
#include "codecs/bitmap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codec_test_util.h"

using namespace codectest;

namespace {

class BitmapTest : public ::testing::Test {
 protected:
  // Faults set by a test are cleared so they do not reach the next one. The count then checks that
  // the codec closed its files, on failure paths too.
  void TearDown() override {
    ClearFileFaults();
    EXPECT_EQ(OpenFileCount(), 0);
  }
  // Calls with the same name use the same path, so a loop reuses one file and a test needing two
  // files at once passes a second name.
  std::string Fixture(const Bytes& bytes, const std::string& name = "fixture.bmp") {
    const std::string path = dir.Path(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  TempDir dir;
};

// Takes a by value, so the caller's array stays as it was and calls can be nested.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A 256-entry colour table of 4 bytes (blue, green, red, 0): entry i = (i, 255 - i, i / 2).
Bytes ColourTable(int entries = 256, int entryBytes = 4) {
  // Entry 200, for example, is 200, 55, 100. With entryBytes 3 the zero byte is left out, as core
  // headers store their tables.
  Bytes t;
  for (int i = 0; i < entries; ++i) {
    t.push_back(static_cast<std::uint8_t>(i));
    t.push_back(static_cast<std::uint8_t>(255 - i));
    t.push_back(static_cast<std::uint8_t>(i / 2));
    if (entryBytes == 4) t.push_back(0);
  }
  return t;
}

// Builds 26 bytes: the 14-byte file header and the 12-byte core header, whose width and height are
// 16-bit fields. The file size field stays 0.
Bytes CoreHeader(std::uint16_t width, std::uint16_t height, std::uint16_t bits,
                 std::uint32_t offset) {
  Bytes b{'B', 'M'};
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, offset);
  // The header's own length, by which a reader tells the core layout from the longer ones.
  Put32(b, 12);
  Put16(b, width);
  Put16(b, height);
  Put16(b, 1);
  Put16(b, bits);
  return b;
}

// ---- the writer's files ----

TEST_F(BitmapTest, TwentyFourBit3x2HasRowSize12AndFileSize78) {
  // Three pixels take 9 bytes, padded to 12 so that rows start on multiples of 4: 54 + 2 * 12 =
  // 78.
  const Picture pic = MakePicture(3, 2);
  const std::string path = dir.Path("a.bmp");
  SourceRecord src;
  ASSERT_EQ(SavePicture(SaveBmp, path, pic, 24, &src), IMG_OK);
  EXPECT_EQ(src.Order, (std::vector<std::uint16_t>{1, 0}));  // first file row is row 1
  const Bytes b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 78u);
  Bytes header = BmpHeaderBytes(3, 2, 24, 54);
  // The file size field lies at offset 2 and is filled in here for the comparison with the
  // writer's header.
  WriteLE32(&header[2], 78);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 54), header);
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 63), pic.Rows[1]);
  // Row 1 ends at byte 63 and three bytes of padding follow, so row 0 begins at 66.
  EXPECT_EQ(Bytes(b.begin() + 66, b.begin() + 75), pic.Rows[0]);
}

// The pixels begin at 54 + 256 * 4 = 1078, and two rows of 3 indices padded to 4 bring the file to
// 1086.
TEST_F(BitmapTest, EightBit3x2HasRowSize4Offset1078AndFileSize1086) {
  const Picture pic = MakeGridPicture(3, 2);
  const std::string path = dir.Path("b.bmp");
  ASSERT_EQ(SavePicture(SaveBmp, path, pic, 8), IMG_OK);
  const Bytes b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 1086u);
  Bytes header = BmpHeaderBytes(3, 2, 8, 1078);
  WriteLE32(&header[2], 1086);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 54), header);
  ImageDescriptor grid{};
  BuildGridPalette(grid, CHANNEL_RED, CHANNEL_BLUE);
  // The file stores each entry as blue, green, red and a zero byte, unlike the named fields of the
  // palette.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(b[54 + 4 * i], grid.Palette[i].Blue);
    EXPECT_EQ(b[54 + 4 * i + 1], grid.Palette[i].Green);
    EXPECT_EQ(b[54 + 4 * i + 2], grid.Palette[i].Red);
    EXPECT_EQ(b[54 + 4 * i + 3], 0);
  }
  for (int x = 0; x < 3; ++x) {
    // Each stored byte is the grid index of the pixel's three bytes; row 0 starts one padded row
    // later, at 1082.
    EXPECT_EQ(b[1078 + x], GridIndex(&pic.Rows[1][3 * x], CHANNEL_RED, CHANNEL_BLUE));
    EXPECT_EQ(b[1082 + x], GridIndex(&pic.Rows[0][3 * x], CHANNEL_RED, CHANNEL_BLUE));
  }
}

TEST_F(BitmapTest, WriterUsesTheCurrentMasks) {
  const Picture pic = MakePicture(4, 1);
  const std::string path = dir.Path("m.bmp");
  ImageDescriptor d{};
  d.Width = 4;
  d.Height = 1;
  d.BitsPerPixel = 8;
  // The masks reach SaveBmp through the shared ConversionSettings and not through d. Green and
  // blue differ from the red and blue pair of the test above, so a fixed pair in the writer would
  // show.
  ConversionSettings.LeftMask = CHANNEL_GREEN;
  ConversionSettings.RightMask = CHANNEL_BLUE;
  SourceRecord src;
  BeginSource(src, pic, d);
  ASSERT_EQ(SaveBmp(d, path.c_str()), IMG_OK);
  const Bytes b = ReadFileBytes(path);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(b[1078 + x], GridIndex(&pic.Rows[0][3 * x], CHANNEL_GREEN, CHANNEL_BLUE));
  }
  ResetConversionSettings();
}

// ---- reading ----

TEST_F(BitmapTest, EightBitTableEntry7GivesPaletteAndPixel) {
  Bytes table = ColourTable();
  // Entries are 4 bytes long, so entry 7 starts at 7 * 4 = 28.
  table[28] = 10;  // entry 7: blue 10, green 20, red 30
  table[29] = 20;
  table[30] = 30;
  Bytes file = Cat(BmpHeaderBytes(5, 1, 8, 1078), table);
  // Five indices are padded to 8 bytes. The 0xAA bytes would show up as extra pixels if padding
  // were decoded.
  file = Cat(file, {7, 0, 255, 7, 1, 0xAA, 0xAA, 0xAA});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.BitsPerPixel, 8);
  EXPECT_EQ(d.Palette[7].Red, 30);
  EXPECT_EQ(d.Palette[7].Green, 20);
  EXPECT_EQ(d.Palette[7].Blue, 10);
  EXPECT_EQ(d.Palette[255].Red, 127);
  EXPECT_EQ(rec.Rows[0], (Bytes{10, 20, 30, 0, 255, 0, 255, 0, 127, 10, 20, 30, 1, 254, 0}));
}

TEST_F(BitmapTest, CoreHeaderReads256ThreeByteEntriesFromOffset26) {
  // The table fills 256 * 3 = 768 bytes after the 26 header bytes, so the pixels begin at 794.
  Bytes file = Cat(CoreHeader(3, 2, 8, 26 + 768), ColourTable(256, 3));
  file = Cat(file, {1, 2, 3, 0, 4, 5, 6, 0});  // bottom row first, rows padded to 4
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.Width, 3);
  EXPECT_EQ(d.Height, 2);
  EXPECT_EQ(d.BitsPerPixel, 8);
  EXPECT_EQ(d.Palette[200].Red, 100);
  EXPECT_EQ(d.Palette[200].Green, 55);
  EXPECT_EQ(d.Palette[200].Blue, 200);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{1, 0}));
  EXPECT_EQ(rec.Rows[1], (Bytes{1, 254, 0, 2, 253, 1, 3, 252, 1}));
  EXPECT_EQ(rec.Rows[0], (Bytes{4, 251, 2, 5, 250, 2, 6, 249, 3}));
}

TEST_F(BitmapTest, CoreHeader24Bit) {
  Bytes file = Cat(CoreHeader(1, 1, 24, 26), {9, 8, 7, 0});
  file.resize(54, 0);  // fewer than 54 bytes in all would be refused
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Rows[0], (Bytes{9, 8, 7}));
  // Without a colour table in the file the palette is a grey ramp, for core headers as well.
  EXPECT_EQ(d.Palette[100].Red, 100);
}

TEST_F(BitmapTest, CoreHeaderFileShorterThan54BytesIsRefused) {
  // The file is complete at 26 + 4 = 30 bytes but below the minimum of 54. ReadBmpInfo still
  // stores the size before it refuses, and the two functions answer with different errors.
  const std::string path = Fixture(Cat(CoreHeader(1, 1, 24, 26), {9, 8, 7, 0}));
  ImageDescriptor d{};
  EXPECT_EQ(ReadBmpInfo(d, path.c_str()), IMG_ERR_FORMAT);
  EXPECT_EQ(d.FileSize, 30u);
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_READ);
}

TEST_F(BitmapTest, NegativeHeightIsReadTopRowFirst) {
  const Picture pic = MakePicture(2, 3, 4);
  Bytes file = BmpHeaderBytes(2, -3, 24, 54);
  // A negative height means the rows are stored from the top, so they are written in picture
  // order, each 6 bytes plus 2 of padding.
  for (const auto& row : pic.Rows) file = Cat(Cat(file, row), {0, 0});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.Height, 3);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_TRUE(RecordedPicture(rec) == pic);
}

TEST_F(BitmapTest, TwentyFourBitGivesAGreyRampPalette) {
  const std::string path = Fixture(Cat(BmpHeaderBytes(1, 1, 24, 54), {1, 2, 3, 0}));
  ImageDescriptor d{};
  ASSERT_EQ(ReadBmpInfo(d, path.c_str()), IMG_OK);
  for (int i : {0, 1, 100, 255}) {
    EXPECT_EQ(d.Palette[i].Red, i);
    EXPECT_EQ(d.Palette[i].Green, i);
    EXPECT_EQ(d.Palette[i].Blue, i);
  }
  EXPECT_EQ(d.BackgroundIndex, 0);
  // This fits the width rounded up to groups of 8 pixels, times bits, times rows: 1 * 24 * 1. It
  // is not the 4 bytes the padded row takes.
  EXPECT_EQ(d.DataSize, 24u);
  EXPECT_STREQ(d.FileName, "fixture.bmp");
  EXPECT_EQ(d.FileSize, 58u);
}

// ReadBmpInfo describes these depths, but LoadBmp has no decoding for them and answers with a
// format error.
TEST_F(BitmapTest, OneAndFourBitFilesPassInfoAndAreNotLoaded) {
  for (std::uint16_t bits : {1, 4}) {
    Bytes file = Cat(BmpHeaderBytes(8, 2, bits, 54 + 4 * (1 << bits)), ColourTable(1 << bits));
    // Two rows of 4 bytes in both cases: 8 pixels need 1 byte at 1 bit, padded to 4, and exactly 4
    // bytes at 4 bits.
    file = Cat(file, Bytes(8, 0x11));
    const std::string path = Fixture(file);
    ImageDescriptor d{};
    ASSERT_EQ(ReadBmpInfo(d, path.c_str()), IMG_OK);
    EXPECT_EQ(d.BitsPerPixel, bits);
    EXPECT_EQ(d.Width, 8);
    EXPECT_EQ(d.DataSize, 1u * bits * 2u);
    if (bits == 4) {
      EXPECT_EQ(d.Palette[15].Blue, 15);
    } else {
      // The file's entry 1 has red 1 / 2 = 0, so 255 shows that the preset entry was kept.
      EXPECT_EQ(d.Palette[1].Red, 255);  // the table is read from 2 bits on
    }
    EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_FORMAT);
  }
}

TEST_F(BitmapTest, SignatureBAIsRefusedByInfoAndLoad) {
  Bytes file = Cat(BmpHeaderBytes(1, 1, 24, 54), {1, 2, 3, 0});
  file[1] = 'A';
  const std::string path = Fixture(file);
  ImageDescriptor d{};
  EXPECT_EQ(ReadBmpInfo(d, path.c_str()), IMG_ERR_FORMAT);
  EXPECT_EQ(d.Palette[1].Red, 255);  // entries 0 and 1 set first
  // The size and the name are stored even though the file is refused.
  EXPECT_EQ(d.FileSize, 58u);
  EXPECT_STREQ(d.FileName, "fixture.bmp");
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_FORMAT);
}

TEST_F(BitmapTest, CompressedFilesAreRefusedByInfoAndLoad) {
  for (std::uint32_t compression : {1u, 2u, 3u, 4u, 5u, 6u, 0xFFFFFFFFu}) {
    Bytes file = Cat(BmpHeaderBytes(4, 1, 8, 1078, compression), ColourTable());
    file = Cat(file, {0, 4, 1, 2, 0, 0});
    const std::string path = Fixture(file);
    ImageDescriptor d{};
    EXPECT_EQ(ReadBmpInfo(d, path.c_str()), IMG_ERR_FORMAT) << compression;
    SinkRecord rec;
    BeginRecording(rec, 4, 1);
    // ReadBmpInfo refused the file, so size and sink are set by hand. A loader that went on
    // decoding would then leave rows in rec.
    d.Width = 4;
    d.Height = 1;
    d.Sink = RecordingSink;
    EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_FORMAT) << compression;
    EXPECT_TRUE(rec.Order.empty());
  }
}

TEST_F(BitmapTest, SixteenBitFiveFiveFive) {
  Bytes file = BmpHeaderBytes(3, 1, 16, 54);
  // The words are 0x7FFF, 0x8000 and 0x001F: white, the unused top bit alone, and full blue. A
  // 5-bit value is shifted up by 3, so 31 becomes 248. The last two bytes are padding.
  file = Cat(file, {0xFF, 0x7F, 0x00, 0x80, 0x1F, 0x00, 0x00, 0x00});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.BitsPerPixel, 16);
  EXPECT_EQ(rec.Rows[0], (Bytes{248, 248, 248, 0, 0, 0, 248, 0, 0}));
}

TEST_F(BitmapTest, ThirtyTwoBitDropsTheFourthByte) {
  Bytes file = BmpHeaderBytes(2, 2, 32, 54);
  // Two 4-byte pixels fill a row without padding. The fourth byte is dropped whether it is 99 or
  // 0.
  file = Cat(file, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 0, 10, 11, 12, 0});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.BitsPerPixel, 32);
  EXPECT_EQ(rec.Rows[1], (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rec.Rows[0], (Bytes{7, 8, 9, 10, 11, 12}));
}

// 1024 pixels is the widest row LoadBmp takes; the next test shows 1025 refused.
TEST_F(BitmapTest, Width1024InEveryDepthFitsTheBuffers) {
  for (std::uint16_t bits : {8, 16, 24, 32}) {
    const std::uint32_t offset = bits == 8 ? 1078 : 54;
    Bytes file = BmpHeaderBytes(1024, 2, bits, offset);
    if (bits == 8) file = Cat(file, ColourTable());
    file.resize(offset + 2u * 1024u * bits / 8u, 0x21);
    ImageDescriptor d{};
    SinkRecord rec;
    ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK) << bits;
    ASSERT_EQ(rec.Rows[0].size(), 3072u);
    // Byte 3069 is the blue of the last pixel, 1023 * 3. At 16 bits the word 0x2121 has 1 in its
    // low five bits, which gives 8; at 8 bits entry 0x21 has blue 0x21.
    const std::uint8_t expect = bits == 8 ? 0x21 : bits == 16 ? 0x08 : 0x21;
    EXPECT_EQ(rec.Rows[0][3069], expect) << bits;
  }
}

TEST_F(BitmapTest, Width1025IsRefusedWithTheFieldsStored) {
  Bytes file = BmpHeaderBytes(1025, 2, 24, 54);
  // 1025 * 3 = 3075 bytes, padded to 3076 a row, so the data is complete and only the width can be
  // the reason for refusal.
  file.resize(54 + 2 * 3076, 1);
  const std::string path = Fixture(file);
  ImageDescriptor d{};
  ASSERT_EQ(ReadBmpInfo(d, path.c_str()), IMG_OK);
  // A new descriptor, so the fields checked below must come from LoadBmp itself, which stores them
  // before it refuses the width.
  ImageDescriptor fresh{};
  SinkRecord rec;
  BeginRecording(rec, 1025, 2);
  fresh.Sink = RecordingSink;
  EXPECT_EQ(LoadBmp(fresh, path.c_str()), IMG_ERR_NOMEM);
  EXPECT_EQ(fresh.Width, 1025);
  EXPECT_EQ(fresh.Height, 2);
  EXPECT_EQ(fresh.BitsPerPixel, 24);
  EXPECT_TRUE(rec.Order.empty());
}

// Width and height must fit 16 bits after the sign of the height is taken off. INT32_MIN is the
// special case, having no positive counterpart in 32 bits.
TEST_F(BitmapTest, DimensionsBeyondSixteenBitsAreRefused) {
  for (auto [w, h] : {std::pair{70000, 1}, std::pair{-1, 1}, std::pair{1, 70000},
                      std::pair{1, -70000}, std::pair{1, INT32_MIN}}) {
    const std::string path = Fixture(Cat(BmpHeaderBytes(w, h, 24, 54), Bytes(16, 0)));
    ImageDescriptor d{};
    EXPECT_EQ(ReadBmpInfo(d, path.c_str()), IMG_ERR_FORMAT) << w << "x" << h;
    EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_FORMAT) << w << "x" << h;
  }
}

TEST_F(BitmapTest, LongerInformationHeadersPutTheTableAfterThem) {
  // A 108-byte (version 4) header: the colour table starts at 14 + 108.
  Bytes file = BmpHeaderBytes(2, 1, 8, 122 + 1024, 0, 108);
  // Zeros fill the header up to 14 + 108 = 122 bytes; the table follows there, and the pixels at
  // 1146.
  file.resize(122, 0);
  file = Cat(file, ColourTable());
  file = Cat(file, {3, 250, 0, 0});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(d.Palette[3].Blue, 3);
  EXPECT_EQ(rec.Rows[0], (Bytes{3, 252, 1, 250, 5, 125}));
}

TEST_F(BitmapTest, UnknownBitCountsAreRefusedByInfoAndLoad) {
  // The 64 bytes appended below lift both files over the 54-byte minimum, so the refusal comes
  // from the bit count and not from the length.
  for (std::uint16_t bits : {0, 3, 5, 7, 12, 30000}) {
    const std::string path = Fixture(Cat(BmpHeaderBytes(4, 1, bits, 54), Bytes(64, 0)));
    ImageDescriptor d{};
    EXPECT_EQ(ReadBmpInfo(d, path.c_str()), IMG_ERR_FORMAT) << bits;
    EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_FORMAT) << bits;
    const std::string core = Fixture(Cat(CoreHeader(4, 1, bits, 26), Bytes(64, 0)), "core.bmp");
    EXPECT_EQ(ReadBmpInfo(d, core.c_str()), IMG_ERR_FORMAT) << bits;
    EXPECT_EQ(LoadBmp(d, core.c_str()), IMG_ERR_FORMAT) << bits;
  }
}

TEST_F(BitmapTest, ShortOs2HeaderPutsTheTableRightAfterIt) {
  // A 16-byte OS/2 2.x header: the table (4 bytes an entry) starts at 30.
  Bytes file = BmpHeaderBytes(2, 1, 8, 30 + 1024, 0, 16);
  // Cuts the header to 14 + 16 = 30 bytes, so that the table begins where a longer header would
  // still have fields.
  file.resize(30);
  file = Cat(file, ColourTable());
  file = Cat(file, {9, 200, 0, 0});
  ImageDescriptor d{};
  SinkRecord rec;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_OK);
  EXPECT_EQ(rec.Rows[0], (Bytes{9, 246, 4, 200, 55, 100}));
}

// With a height of 0 no row read can fail, so the offset of 5000 in a file of 62 bytes has to be
// noticed by itself.
TEST_F(BitmapTest, PixelOffsetPastTheEndFailsEvenWithNoRows) {
  const std::string path = Fixture(Cat(BmpHeaderBytes(4, 0, 24, 5000), Bytes(8, 0)));
  ImageDescriptor d{};
  SinkRecord rec;
  EXPECT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, path, d, rec), IMG_ERR_READ);
}

// ---- failure rows ----

TEST_F(BitmapTest, MissingFileIsOpenError) {
  ImageDescriptor d{};
  const std::string path = dir.Path("nothing.bmp");
  EXPECT_EQ(ReadBmpInfo(d, path.c_str()), IMG_ERR_OPEN);
  // The name is stored before the file is opened, so a message can use it after the failure.
  EXPECT_STREQ(d.FileName, "nothing.bmp");
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_OPEN);
  // The first fault value makes opening fail, so even the valid file written next gives the open
  // error.
  SetFileFaults({1, 0, 0, 0, 0, 0});
  const std::string real = Fixture(Cat(BmpHeaderBytes(1, 1, 24, 54), {1, 2, 3, 0}));
  EXPECT_EQ(ReadBmpInfo(d, real.c_str()), IMG_ERR_OPEN);
}

TEST_F(BitmapTest, FewerThan54BytesIsFormatForInfoAndReadForLoad) {
  const std::string path = Fixture(Bytes{'B', 'M', 0, 0});
  ImageDescriptor d{};
  EXPECT_EQ(ReadBmpInfo(d, path.c_str()), IMG_ERR_FORMAT);
  EXPECT_EQ(d.FileSize, 4u);
  EXPECT_EQ(d.Palette[1].Blue, 255);
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_READ);
  // The second value makes reading fail: a complete file then gives the same error as one that is
  // too short.
  SetFileFaults({0, 1, 0, 0, 0, 0});
  const std::string real = Fixture(Cat(BmpHeaderBytes(1, 1, 24, 54), {1, 2, 3, 0}), "r.bmp");
  EXPECT_EQ(LoadBmp(d, real.c_str()), IMG_ERR_READ);
}

TEST_F(BitmapTest, ShortRowDeliversEarlierRowsThenFails) {
  for (std::uint16_t bits : {8, 16, 24, 32}) {
    const std::uint32_t offset = bits == 8 ? 1078 : 54;
    Bytes file = BmpHeaderBytes(4, 3, bits, offset);
    if (bits == 8) file = Cat(file, ColourTable());
    // One byte less than three full rows. Width 4 needs no padding at these depths, so just the
    // last stored row, row 0, is short.
    file.resize(offset + 3u * 4u * bits / 8u - 1u, 5);
    ImageDescriptor d{};
    SinkRecord rec;
    EXPECT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_ERR_READ) << bits;
    EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{2, 1})) << bits;
  }
}

TEST_F(BitmapTest, ClaimsWithoutDataFailFast) {
  // 65535 rows and none there; a pixel data offset beyond the end; a table cut short.
  const Bytes cases[] = {BmpHeaderBytes(1024, 65535, 24, 54), BmpHeaderBytes(1024, -65535, 8, 1078),
                         Cat(BmpHeaderBytes(4, 1, 24, 0x7FFFFFF0u), Bytes(16, 0)),
                         Cat(BmpHeaderBytes(4, 1, 24, 0xFFFFFFF0u), Bytes(16, 0)),
                         Cat(BmpHeaderBytes(4, 2, 8, 1078), Bytes(100, 0))};
  for (const Bytes& file : cases) {
    ImageDescriptor d{};
    SinkRecord rec;
    // The time limit catches a loader that works through all the rows a header claims before it
    // notices that the data is missing.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, Fixture(file), d, rec), IMG_ERR_READ);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(rec.Order.empty());
  }
}

// The caller sizes its buffer from ReadBmpInfo, so LoadBmp has to compare the header it reads
// again with the size in d before it delivers a row.
TEST_F(BitmapTest, AFileGrownSinceItsHeaderWasReadIsNotDeliveredPastTheSlot) {
  const std::string path = Fixture(Cat(BmpHeaderBytes(2, 2, 24, 54), Bytes(16, 1)));
  ImageDescriptor d{};
  ASSERT_EQ(ReadBmpInfo(d, path.c_str()), IMG_OK);
  WriteFileBytes(path, Cat(BmpHeaderBytes(2, 5, 24, 54), Bytes(40, 1)));
  SinkRecord rec;
  BeginRecording(rec, 2, 2);
  d.Sink = RecordingSink;
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_READ);
  EXPECT_TRUE(rec.Order.empty());
  WriteFileBytes(path, Cat(BmpHeaderBytes(9, 2, 24, 54), Bytes(56, 1)));
  // LoadBmp may have stored the changed file's size in d, so the expected 2 by 2 is put back
  // before the wider file is tried.
  d.Width = 2;
  d.Height = 2;
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ERR_READ);
  EXPECT_TRUE(rec.Order.empty());
}

TEST_F(BitmapTest, SinkStoppingGetsNoFurtherRow) {
  const Picture pic = MakePicture(3, 10);
  Bytes file = BmpHeaderBytes(3, 10, 24, 54);
  for (int y = 9; y >= 0; --y) file = Cat(Cat(file, pic.Rows[y]), {0, 0, 0});
  ImageDescriptor d{};
  const std::string path = Fixture(file);
  ASSERT_EQ(ReadBmpInfo(d, path.c_str()), IMG_OK);
  SinkRecord rec;
  // The sink stops at its sixth row, which is still recorded: rows 9 down to 4, and none after
  // them.
  rec.StopAt = 6;
  BeginRecording(rec, 3, 10);
  d.Sink = RecordingSink;
  CaptionRecorder captions;
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_ABORTED);
  EXPECT_EQ(rec.Order, (std::vector<std::uint16_t>{9, 8, 7, 6, 5, 4}));
  EXPECT_EQ(rec.Rows[4], pic.Rows[4]);
  EXPECT_EQ(captions.Captions, (std::vector<std::string>{"Orvanel - Loading " + path + ": 0%"}));
}

TEST_F(BitmapTest, LoadCaptionsFor100Rows) {
  // One pixel is padded from 3 to 4 bytes, so 100 rows take 400.
  Bytes file = Cat(BmpHeaderBytes(1, 100, 24, 54), Bytes(400, 3));
  const std::string path = Fixture(file, "LEFT.BMP");
  ImageDescriptor d{};
  SinkRecord rec;
  CaptionRecorder captions;
  ASSERT_EQ(InfoAndLoad(ReadBmpInfo, LoadBmp, path, d, rec), IMG_OK);
  std::vector<std::string> expected;
  // The caption moves in steps of 20 percent, not once for each row, and shows the full path as it
  // was passed.
  for (int p : {0, 20, 40, 60, 80, 100}) {
    expected.push_back("Orvanel - Loading " + path + ": " + std::to_string(p) + "%");
  }
  EXPECT_EQ(captions.Captions, expected);
}

// Neither ReadBmpInfo nor a sink is involved here: LoadBmp takes the size from the file's header
// and decodes the rows without handing them on.
TEST_F(BitmapTest, EmptySinkDecodesWithoutDelivering) {
  const std::string path = Fixture(Cat(BmpHeaderBytes(1, 2, 24, 54), Bytes(8, 1)));
  ImageDescriptor d{};
  EXPECT_EQ(LoadBmp(d, path.c_str()), IMG_OK);
  EXPECT_EQ(d.Width, 1);
  EXPECT_EQ(d.Height, 2);
}

}  // namespace
