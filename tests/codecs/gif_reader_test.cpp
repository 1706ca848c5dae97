// The GIF reader: header fields, colour tables, extensions, the LZW decoder's edge cases,
// interlace passes, captions and every failure row.
#include "codecs/gif_reader.h"

#include <gtest/gtest.h>

#include <chrono>

#include "codecs/file_io.h"
#include "codecs/gif_work_blocks.h"
#include "gifpcx_support.h"
#include "image/memory.h"

namespace gifpcx {
namespace {

using Codes = std::vector<std::pair<unsigned, unsigned>>;

// clear, p0, clear, p1, ..., end: every pixel a literal after a clear, so the code width never
// changes and nothing is added to the table.
Bytes LiteralData(unsigned codeSize, const Bytes& pixels, bool endCode = true) {
  // With codeSize 8 the clear code is 256 and the end code 257, so the pixels {5, 6} become 256,
  // 5, 256, 6, 257 at 9 bits apiece. The first code after a clear has no previous string to
  // extend, which is why the table stays empty however long the data runs.
  const unsigned clear = 1u << codeSize;
  Codes codes;
  for (std::uint8_t p : pixels) {
    codes.push_back({clear, codeSize + 1});
    codes.push_back({p, codeSize + 1});
  }
  // Without the end code the stream simply stops after its last pixel, which the tests of cut-off
  // data rely on.
  if (endCode) codes.push_back({clear + 1, codeSize + 1});
  return SubBlocks(PackCodes(codes));
}

// Load runs the reader's two steps in their order, header first and pixels second, on one shared
// descriptor. Tests that must change something between the steps, such as arming a fault, call
// ReadGifInfo and LoadGif themselves.
class GifReaderTest : public CodecTest {
 protected:
  // Calls that leave out the name share one path, so a test that needs two files at once has to
  // name one of them.
  std::string Write(const Bytes& bytes, const std::string& name = "t.gif") {
    const std::string path = dir_.Path(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  // ReadGifInfo, then LoadGif into the log.
  std::int16_t Load(const std::string& path, SinkRecord& log) {
    // ReadGifInfo leaves palette entries alone when no table covers them, so a test that loads in
    // a loop would carry colours from one picture to the next without this.
    ClearDescriptor(descriptor_);
    const std::int16_t info = ReadGifInfo(descriptor_, path.c_str());
    // A header failure comes back as it is and LoadGif is not called, so the log stays empty.
    if (info != IMG_OK) return info;
    BeginRecording(log, descriptor_);
    return LoadGif(descriptor_, path.c_str());
  }
  // Outlives Load so that a test can check what the loader wrote back, such as the interlace bit
  // in ImageFlags.
  ImageDescriptor descriptor_{};
};

TEST_F(GifReaderTest, HeaderFieldsFromScreenAndImage) {
  GifSpec spec;
  spec.Width = 37;
  spec.Height = 5;
  // The low three bits n announce 2^(n+1) entries: n = 3 gives 16, and so 4 bits per pixel.
  spec.ScreenFlags = 0xF3;  // 16 entries
  spec.CodeSize = 4;
  spec.Data = LiteralData(4, Bytes(37 * 5, 1));
  Bytes file = MakeGif(spec);
  file[3] = 'x';  // any version bytes are accepted
  file[11] = 9;   // background
  // The screen says 100 x 100; the image descriptor wins.
  file[6] = 100;
  // Bytes 6 and 8 are the low bytes of the little-endian screen width and height. Without this
  // difference the test could not tell which of the two sizes the reader takes.
  file[8] = 100;
  const std::string path = Write(file, "Picture.GIF");
  ImageDescriptor d{};
  ASSERT_EQ(ReadGifInfo(d, path.c_str()), IMG_OK);
  // The folder is dropped and the letter case of the name is kept.
  EXPECT_STREQ(d.FileName, "Picture.GIF");
  // The description is the six signature and version bytes as they stand in the file, including
  // the 'x' put in above.
  EXPECT_STREQ(d.Description, "GIFx9a");
  EXPECT_EQ(d.FileSize, file.size());
  EXPECT_EQ(d.Width, 37);
  EXPECT_EQ(d.Height, 5);
  EXPECT_EQ(d.BitsPerPixel, 4);
  EXPECT_EQ(d.BackgroundIndex, 9);
  // A row of 37 pixels at 4 bits is 148 bits, which rounds up to five 32-bit words or 20 bytes;
  // five rows make 100. The size is that of the unpacked picture, not of the LZW data.
  EXPECT_EQ(d.DataSize, 5u * 4u * 5u);
  // MakeGif's table gives entry i the red value i and the green value 255 - i, so entry 15 has
  // green 240.
  EXPECT_EQ(d.Palette[15].Red, 15);
  EXPECT_EQ(d.Palette[15].Green, 240);
  EXPECT_EQ(d.ImageFlags, 0);  // left to the loader
}

TEST_F(GifReaderTest, ColourTables) {
  // A 1-bit image shows black and white whatever its table says.
  {
    GifSpec spec;
    // The table bit with a size field of 0 means two entries, hence 1 bit per pixel. The code size
    // is still 2, the smallest that GIF allows.
    spec.ScreenFlags = 0x80;
    spec.CodeSize = 2;
    spec.Data = LiteralData(2, {1});
    ImageDescriptor d{};
    d.Palette[2] = {1, 2, 3};
    ASSERT_EQ(ReadGifInfo(d, Write(MakeGif(spec)).c_str()), IMG_OK);
    EXPECT_EQ(d.BitsPerPixel, 1);
    // The sum is 0 only if all three parts are 0, and the AND below is 255 only if all three are
    // 255, so each line checks a whole colour.
    EXPECT_EQ(d.Palette[0].Red + d.Palette[0].Green + d.Palette[0].Blue, 0);
    EXPECT_EQ(d.Palette[1].Red & d.Palette[1].Green & d.Palette[1].Blue, 255);
    EXPECT_EQ(d.Palette[2].Blue, 3);  // entries no table covers stay
  }
  // A local table of 16 entries over a global one of 256.
  {
    GifSpec spec;
    // The top bit announces a local table and the low bits 3 give it 16 entries. The depth follows
    // that table, so 4 bits are expected although the code size is 8.
    spec.ImageFlags = 0x83;
    for (int i = 0; i < 16; ++i) spec.LocalTable.insert(spec.LocalTable.end(), {7, 7, 7});
    spec.Data = LiteralData(8, {1});
    ImageDescriptor d{};
    ASSERT_EQ(ReadGifInfo(d, Write(MakeGif(spec)).c_str()), IMG_OK);
    EXPECT_EQ(d.BitsPerPixel, 4);
    EXPECT_EQ(d.Palette[15].Red, 7);
    // The local table replaces entries 0 to 15 and no more. From 16 on the global colours remain:
    // red 16 at entry 16, green 255 - 255 = 0 at entry 255.
    EXPECT_EQ(d.Palette[16].Red, 16);
    EXPECT_EQ(d.Palette[255].Green, 0);
  }
}

TEST_F(GifReaderTest, ExtensionsAndStrayBytesArePassedOver) {
  // A comma is 0x2C, the byte that opens an image descriptor. Several of these extensions carry
  // commas in their data, so a reader that searched for the next comma instead of following the
  // sub-block lengths would start the image in the wrong place.
  Bytes before;
  Append(before, {0x21, 0xF9, 4, 1, 2, 3, 4, 0});                  // graphic control
  Append(before, {0x21, 0xFE, 3, 'a', ',', 'c', 2, ',', ',', 0});  // comment with ","
  Append(before, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
  Append(before, {3, 1, 0, 0, 0});  // application
  Append(before, {0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, ',', ',', 0});  // text
  Append(before, {0x21, 0x2A, 2, ',', ',', 0});                                          // unknown
  // 0x3B is the trailer byte, yet ahead of the image it is skipped like any other stray. A 0x00 in
  // this position is treated differently, see FailureRows.
  Append(before, {0x3B, 0x3B, 0x99});  // stray bytes
  GifSpec spec;
  spec.Width = 2;
  spec.BeforeImage = before;
  spec.Data = LiteralData(8, {5, 6});
  SinkRecord log;
  ASSERT_EQ(Load(Write(MakeGif(spec)), log), IMG_OK);
  ASSERT_EQ(log.Delivered.size(), 1u);
  // An 8-bit image is delivered as colours in the order blue, green, red. Index 5 has red 5, green
  // 250 and blue 5 / 2 = 2, index 6 has red 6, green 249 and blue 3.
  EXPECT_EQ(log.Delivered[0], (Bytes{2, 250, 5, 3, 249, 6}));
}

TEST_F(GifReaderTest, FailureRows) {
  GifSpec good;
  good.Width = 3;
  good.Height = 2;
  good.Data = LiteralData(8, {1, 2, 3, 4, 5, 6});
  const Bytes valid = MakeGif(good);
  // Info is the answer of ReadGifInfo and Load that of LoadGif for the same damaged file. The two
  // differ in many rows because the loader parses the file again with its own rules: a file that
  // ends before any image is an error for the first and an empty success for the second.
  struct Case {
    const char* Name;
    Bytes File;
    std::int16_t Info;
    std::int16_t Load;  // with a descriptor filled by a valid file's header
    std::size_t Rows;
  };
  // Works on a copy of the good spec, so a change made for one row cannot leak into the next.
  auto with = [&](auto change) {
    GifSpec spec = good;
    change(spec);
    return MakeGif(spec);
  };
  // The first image starts after 6 signature bytes, 7 screen descriptor bytes and 256 colours of 3
  // bytes: offset 781. From there the separator and descriptor take 10 bytes, the code size is at
  // +10 and the first sub-block length at +11.
  const std::size_t imageAt = 13 + 768;
  std::vector<Case> cases = {
      {"12 header bytes", Bytes(valid.begin(), valid.begin() + 12), IMG_ERR_FORMAT, IMG_ERR_FORMAT,
       0},
      {"no GIF signature",
       [&] {
         Bytes b = valid;
         b[2] = 'T';
         return b;
       }(),
       IMG_ERR_FORMAT, IMG_ERR_FORMAT, 0},
      {"global table cut short", Bytes(valid.begin(), valid.begin() + 100), IMG_ERR_READ, IMG_OK,
       0},
      {"no image",
       [&] {
         Bytes b(valid.begin(), valid.begin() + imageAt);
         b.push_back(0x3B);
         return b;
       }(),
       IMG_ERR_FORMAT, IMG_OK, 0},
      {"0x00 before the image",
       [&] {
         Bytes b(valid.begin(), valid.begin() + imageAt);
         b.push_back(0);
         Append(b, Bytes(valid.begin() + imageAt, valid.end()));
         return b;
       }(),
       IMG_ERR_FORMAT, IMG_OK, 0},
      {"image descriptor of 8 bytes", Bytes(valid.begin(), valid.begin() + imageAt + 9),
       IMG_ERR_READ, IMG_ERR_READ, 0},
      {"local table cut short", with([](GifSpec& s) {
         // The flags announce 256 local colours, 768 bytes, but ten bytes of table follow.
         // ReadGifInfo reports the short read itself; LoadGif reports a format error.
         s.ImageFlags = 0x87;
         s.LocalTable = Bytes(10, 1);
         s.Data.clear();
         s.CodeSize = 8;
         s.Trailer = false;
       }),
       IMG_ERR_READ, IMG_ERR_FORMAT, 0},
      {"no code size byte", Bytes(valid.begin(), valid.begin() + imageAt + 10), IMG_OK,
       IMG_ERR_FORMAT, 0},
      {"code size 1", with([](GifSpec& s) { s.CodeSize = 1; }), IMG_OK, IMG_ERR_FORMAT, 0},
      {"code size 9", with([](GifSpec& s) { s.CodeSize = 9; }), IMG_OK, IMG_ERR_FORMAT, 0},
      {"1025 wide", with([](GifSpec& s) { s.Width = 1025; }), IMG_OK, IMG_ERR_NOMEM, 0},
      // Once every row is delivered the rest of the data is not read.
      {"data ends without end code after the last row", with([](GifSpec& s) {
         // Two rows of three pixels are complete after the sixth literal, so the loader is done
         // before it could notice that the end code is absent.
         s.Data = LiteralData(8, {1, 2, 3, 4, 5, 6}, false);
       }),
       IMG_OK, IMG_OK, 2},
      {"data ends without end code inside the last row", with([](GifSpec& s) {
         // Five pixels fill the first row and two thirds of the second. The finished row has
         // already gone to the sink when the error is found, hence one row and a failure.
         s.Data = LiteralData(8, {1, 2, 3, 4, 5}, false);
       }),
       IMG_OK, IMG_ERR_FORMAT, 1},
      {"file ends inside the data",
       [&] {
         Bytes b = valid;
         // Trailer, terminator and two data bytes go. The thirteen 9-bit codes take 117 bits, or
         // 15 bytes, in one sub-block; with 13 of them left no row comes out, so an incomplete
         // sub-block is not decoded in part.
         b.resize(b.size() - 4);
         return b;
       }(),
       IMG_OK, IMG_ERR_FORMAT, 0},
      {"sub-block shorter than its length",
       [&] {
         Bytes b = MakeGif(good);
         b.resize(b.size() - 1);
         b[imageAt + 11] = 200;
         return b;
       }(),
       IMG_OK, IMG_ERR_FORMAT, 0},
      {"code above the next free code", with([](GifSpec& s) {
         // After the clear and the literal 1 the next free code is 258. That one would still be
         // decodable as the string being built, but 259 refers to nothing.
         s.Data = SubBlocks(PackCodes({{256, 9}, {1, 9}, {259, 9}, {257, 9}}));
       }),
       IMG_OK, IMG_ERR_FORMAT, 0},
      {"next free code right after a clear", with([](GifSpec& s) {
         // The second clear forgets the previous string, so 258 has nothing to extend although it
         // is the next free code.
         s.Data = SubBlocks(PackCodes({{256, 9}, {1, 9}, {256, 9}, {258, 9}, {257, 9}}));
       }),
       IMG_OK, IMG_ERR_FORMAT, 0},
      {"next free code as the first code", with([](GifSpec& s) {
         s.Data = SubBlocks(PackCodes({{258, 9}, {257, 9}}));
       }),
       IMG_OK, IMG_ERR_FORMAT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.File);
    // This descriptor sees the damaged file alone. The loader gets another one, filled from the
    // valid file, so that LoadGif is tested even where ReadGifInfo refuses the file.
    ImageDescriptor d{};
    EXPECT_EQ(ReadGifInfo(d, path.c_str()), c.Info);
    EXPECT_EQ(OpenFileCount(), 0);
    ImageDescriptor loader{};
    ReadGifInfo(loader, Write(valid, "valid.gif").c_str());
    SinkRecord log;
    BeginRecording(log, loader);
    EXPECT_EQ(LoadGif(loader, path.c_str()), c.Load);
    EXPECT_EQ(log.Delivered.size(), c.Rows);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  ImageDescriptor d{};
  EXPECT_EQ(ReadGifInfo(d, dir_.Path("missing.gif").c_str()), IMG_ERR_OPEN);
  EXPECT_EQ(LoadGif(d, dir_.Path("missing.gif").c_str()), IMG_ERR_OPEN);
}

TEST_F(GifReaderTest, WorkBlockMissingOrUnlockableGivesNoMemory) {
  GifSpec spec;
  spec.Data = LiteralData(8, {1});
  const std::string path = Write(MakeGif(spec));
  ImageDescriptor d{};
  ASSERT_EQ(ReadGifInfo(d, path.c_str()), IMG_OK);
  // Arms the next lock to fail. LoadGif opens the file as well, so the open count afterwards shows
  // that this error path closes it.
  FailNthLock(1);
  EXPECT_EQ(LoadGif(d, path.c_str()), IMG_ERR_NOMEM);
  EXPECT_EQ(OpenFileCount(), 0);
  FreeGifWorkBlocks();
  EXPECT_EQ(LoadGif(d, path.c_str()), IMG_ERR_NOMEM);
  // Start-up that could not get every block: the reader's block is the fourth.
  FailNthAlloc(4);
  EXPECT_FALSE(AllocGifWorkBlocks());
  // A failed allocation keeps the blocks it did get: the first three stay and the fourth is null.
  // The reader must cope with that state, and FreeGifWorkBlocks must release a partial set without
  // losing count.
  EXPECT_NE(GifWorkBlocks[0], nullptr);
  EXPECT_EQ(GifWorkBlocks[3], nullptr);
  EXPECT_EQ(LoadGif(d, path.c_str()), IMG_ERR_NOMEM);
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_TRUE(FreeGifWorkBlocks());
  EXPECT_EQ(GifWorkBlocks[0], nullptr);
  EXPECT_EQ(MemBlocksOutstanding(), 0);
}

// With code size 2, clear is 4, end is 5 and the first free code is 6. The codes 0, 1, 6, 8 decode
// to 0, 1, 01 and 010, seven pixels in all. Code 8 arrives before the decoder has entered it, and
// it is also the first code of 4 bits because entry 7 filled the 3-bit range.
TEST_F(GifReaderTest, KwKwKCodeDecodesAsPreviousStringPlusItsFirstPixel) {
  GifSpec spec;
  spec.ScreenFlags = 0x81;  // 4 entries; BitsPerPixel 2: indices come out unchanged
  spec.CodeSize = 2;
  spec.Width = 7;
  // After 6 the table holds 6 = 01 and 7 = 10; 8, the next free code, is "01" + "0".
  spec.Data = SubBlocks(PackCodes({{4, 3}, {0, 3}, {1, 3}, {6, 3}, {8, 4}, {5, 4}}));
  SinkRecord log;
  ASSERT_EQ(Load(Write(MakeGif(spec)), log), IMG_OK);
  ASSERT_EQ(log.Delivered.size(), 1u);
  EXPECT_EQ(Bytes(log.Delivered[0].begin(), log.Delivered[0].begin() + 7),
            (Bytes{0, 1, 0, 1, 0, 1, 0}));
}

TEST_F(GifReaderTest, CodeWidthGrowsAfterEntry511AndTheFullTableStillDecodes) {
  // Code size 8: 256 literals fill entries 258 to 511, so the 256th literal is read at 10 bits.
  {
    Codes codes = {{256, 9}};
    Bytes expected;
    for (unsigned i = 0; i < 256; ++i) {
      // The first literal after a clear adds no entry, so 255 literals add 254, which are 258 to
      // 511. The switch to 10 bits therefore comes one code later than a count of literals
      // suggests.
      codes.push_back({i, i < 255 ? 9u : 10u});
      expected.push_back(static_cast<std::uint8_t>(i));
    }
    codes.push_back({257, 10});
    GifSpec spec;
    spec.Width = 256;
    spec.ScreenFlags = 0x87;
    spec.Data = SubBlocks(PackCodes(codes));
    ImageDescriptor d{};
    const std::string path = Write(MakeGif(spec));
    ASSERT_EQ(ReadGifInfo(d, path.c_str()), IMG_OK);
    SinkRecord log;
    BeginRecording(log, d);
    ASSERT_EQ(LoadGif(d, path.c_str()), IMG_OK);
    ASSERT_EQ(log.Delivered.size(), 1u);
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(log.Delivered[0][3 * i + 2], i);  // red = index
  }
  // Code size 2: 5000 literals without a clear code; the table fills at 4095 and the codes stay
  // 12 bits wide.
  {
    Codes codes = {{4, 3}};
    // A model of the decoder's table: next is the first free code and width the size of the next
    // code to be read. It starts behind clear (4) and end (5).
    unsigned next = 6, width = 3;
    Bytes expected;
    for (unsigned i = 0; i < 5000; ++i) {
      const unsigned pixel = (i * 7 + i / 3) % 4;
      codes.push_back({pixel, width});
      expected.push_back(static_cast<std::uint8_t>(pixel));
      // The first literal adds nothing, and nothing is added once next is 4096. That takes 4090
      // additions, so the last 909 of the 5000 codes are decoded with a full table.
      if (i > 0 && next < 4096) {
        ++next;
        // The width grows as soon as next reaches a power of two: next is 8 after the third
        // literal, so the fourth is written with 4 bits. At 4096 the limit of 12 bits holds.
        if (next == (1u << width) && width < 12) ++width;
      }
    }
    ASSERT_EQ(width, 12u);
    codes.push_back({5, 12});
    GifSpec spec;
    spec.Width = 1000;
    spec.Height = 5;
    spec.ScreenFlags = 0x81;
    spec.CodeSize = 2;
    spec.Data = SubBlocks(PackCodes(codes), 97);  // codes straddle odd sub-block ends
    SinkRecord log;
    ASSERT_EQ(Load(Write(MakeGif(spec)), log), IMG_OK);
    ASSERT_EQ(log.Delivered.size(), 5u);
    for (unsigned i = 0; i < 5000; ++i)
      ASSERT_EQ(log.Delivered[i / 1000][i % 1000], expected[i]) << i;
  }
}

TEST_F(GifReaderTest, InterlacedRowsComeInPassOrder) {
  struct Case {
    std::uint16_t Height;
    std::vector<std::uint16_t> Order;
  };
  // The passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2. In low pictures some
  // passes have no row and must be skipped: with a height of 3 the second pass would start at row
  // 4, so row 2 follows row 0 directly.
  for (const Case& c : {Case{10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, Case{3, {0, 2, 1}}, Case{1, {0}},
                        Case{2, {0, 1}}, Case{5, {0, 4, 2, 1, 3}},
                        Case{17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}}}) {
    SCOPED_TRACE(c.Height);
    GifSpec spec;
    spec.Width = 2;
    spec.Height = c.Height;
    spec.ImageFlags = 0x40;
    Bytes pixels;
    for (std::uint16_t i = 0; i < c.Height; ++i) pixels.insert(pixels.end(), {std::uint8_t(i), 9});
    spec.Data = LiteralData(8, pixels);
    SinkRecord log;
    ASSERT_EQ(Load(Write(MakeGif(spec)), log), IMG_OK);
    EXPECT_EQ(log.Order, c.Order);
    // ReadGifInfo leaves ImageFlags at 0; the interlace bit appears once LoadGif has run.
    EXPECT_EQ(descriptor_.ImageFlags, 0x40);
    // The i-th row of the file carries pixel i.
    for (std::size_t i = 0; i < log.Delivered.size(); ++i) EXPECT_EQ(log.Delivered[i][2], i);
  }
}

TEST_F(GifReaderTest, SurplusPixelsAreDroppedAndEarlyEndIsFine) {
  struct Case {
    const char* Name;
    std::uint16_t Height;
    std::uint8_t Flags;
    std::size_t Pixels;
    std::vector<std::uint16_t> Order;
  };
  // At a width of 2, "early end" has 5 pixels for 4 rows: two rows are delivered and the
  // half-filled third is not. The end code makes this a success, whereas the same shortage without
  // one is a format error.
  for (const Case& c :
       {Case{"surplus", 2, 0, 9, {0, 1}}, Case{"interlaced surplus", 3, 0x40, 20, {0, 2, 1}},
        Case{"early end", 4, 0, 5, {0, 1}}, Case{"no rows", 0, 0, 6, {}},
        Case{"no columns", 3, 0, 0, {}}}) {
    SCOPED_TRACE(c.Name);
    GifSpec spec;
    // A pixel count of 0 marks the case of zero width. Its data still holds 7 pixels, so the
    // loader has codes in front of it that belong to no row.
    spec.Width = c.Pixels == 0 ? 0 : 2;
    spec.Height = c.Height;
    spec.ImageFlags = c.Flags;
    spec.Data = LiteralData(8, Bytes(c.Pixels == 0 ? 7 : c.Pixels, 3));
    SinkRecord log;
    CaptionRecorder captions;
    const std::string path = Write(MakeGif(spec));
    ASSERT_EQ(Load(path, log), IMG_OK);
    EXPECT_EQ(log.Order, c.Order);
    for (std::uint16_t r : log.Order) EXPECT_LT(r, c.Height);
  }
}

TEST_F(GifReaderTest, NoDataIsReadOnceEveryRowIsDelivered) {
  // 4 x 4 and 0 x 0 pictures followed by some 150 KB of surplus codes, and the file cut off
  // without an end code. Reading is made to fail past the first 64 KB buffer, so any code the
  // decoder took after the last row would end the load with an error.
  for (const std::uint16_t size : {4, 0}) {
    SCOPED_TRACE(size);
    GifSpec spec;
    spec.Width = size;
    spec.Height = size;
    spec.Data = LiteralData(8, Bytes(16 + 70000, 3), false);
    spec.Data.pop_back();  // no terminator
    spec.Trailer = false;
    const std::string path = Write(MakeGif(spec));
    ClearDescriptor(descriptor_);
    ASSERT_EQ(ReadGifInfo(descriptor_, path.c_str()), IMG_OK);
    SinkRecord log;
    BeginRecording(log, descriptor_);
    CaptionRecorder captions;
    // Armed after ReadGifInfo so that the fault hits the loader's reads: the first buffer arrives
    // and the second read fails.
    FileFaults faults{};
    faults.ReadShort = 2;
    SetFileFaults(faults);
    EXPECT_EQ(LoadGif(descriptor_, path.c_str()), IMG_OK);
    ClearFileFaults();
    EXPECT_EQ(log.Order.size(), size);
    // The last caption is 100% for the 0 x 0 picture too, where a share of rows cannot be
    // computed.
    EXPECT_EQ(captions.Captions.back(), "Orvanel - Loading " + path + ": 100%");
  }
}

TEST_F(GifReaderTest, CaptionsAfterRowsOneTwentyOneAndAtTheEndCode) {
  struct Case {
    std::uint16_t Height;
    std::vector<std::string> Percents;
  };
  // Percentages are cut, not rounded: row 1 of 7 is 14, row 1 of 40 is 2 and row 21 of 40 is 52.
  // The comparison is of the whole list, so it also shows that ReadGifInfo, which Load calls
  // first, sets no caption.
  for (const Case& c : {Case{100, {"1", "21", "41", "61", "81", "100"}}, Case{7, {"14", "100"}},
                        Case{40, {"2", "52", "100"}}}) {
    GifSpec spec;
    spec.Width = 1;
    spec.Height = c.Height;
    spec.Data = LiteralData(8, Bytes(c.Height, 0));
    const std::string path = Write(MakeGif(spec));
    SinkRecord log;
    CaptionRecorder captions;
    ASSERT_EQ(Load(path, log), IMG_OK);
    std::vector<std::string> expected;
    for (const auto& p : c.Percents)
      expected.push_back("Orvanel - Loading " + path + ": " + p + "%");
    EXPECT_EQ(captions.Captions, expected) << c.Height;
  }
  // An end code after half the rows shows the share reached; a file without an image 100%.
  {
    GifSpec spec;
    spec.Width = 1;
    spec.Height = 4;
    spec.Data = LiteralData(8, {1, 2});
    const std::string path = Write(MakeGif(spec));
    SinkRecord log;
    CaptionRecorder captions;
    ASSERT_EQ(Load(path, log), IMG_OK);
    EXPECT_EQ(captions.Captions.back(), "Orvanel - Loading " + path + ": 50%");
  }
  {
    GifSpec spec;
    Bytes file = MakeGif(spec);
    // Cuts the file right behind the global table, so that the loader reaches the end without
    // having seen an image.
    file.resize(13 + 768);
    const std::string path = Write(file);
    ImageDescriptor d{};
    SinkRecord log;
    BeginRecording(log, d);
    CaptionRecorder captions;
    ASSERT_EQ(LoadGif(d, path.c_str()), IMG_OK);
    EXPECT_EQ(captions.Captions, std::vector<std::string>{"Orvanel - Loading " + path + ": 100%"});
    EXPECT_TRUE(log.Order.empty());
  }
}

TEST_F(GifReaderTest, SinkStopAtTheFirstRowAborts) {
  GifSpec spec;
  spec.Width = 1;
  spec.Height = 3;
  spec.Data = LiteralData(8, {1, 2, 3});
  const std::string path = Write(MakeGif(spec));
  SinkRecord log;
  // StopAt counts from 1. The row at which the sink stops is still recorded, so the log holds one
  // row after the abort.
  log.StopAt = 1;
  ImageDescriptor d{};
  ASSERT_EQ(ReadGifInfo(d, path.c_str()), IMG_OK);
  BeginRecording(log, d);
  EXPECT_EQ(LoadGif(d, path.c_str()), IMG_ABORTED);
  EXPECT_EQ(log.Order.size(), 1u);
  // The block was unlocked: the next load works.
  log.StopAt = 0;
  EXPECT_EQ(LoadGif(d, path.c_str()), IMG_OK);
}

TEST_F(GifReaderTest, DepthsOtherThanEightDeliverTheIndices) {
  GifSpec spec;
  spec.Width = 4;
  spec.ScreenFlags = 0x83;
  spec.CodeSize = 4;
  spec.Data = LiteralData(4, {15, 0, 7, 3});
  SinkRecord log;
  ASSERT_EQ(Load(Write(MakeGif(spec)), log), IMG_OK);
  // Below 8 bits a row carries one index per byte from its start instead of three colour bytes per
  // pixel, so the first four bytes are the four pixels.
  EXPECT_EQ(Bytes(log.Delivered[0].begin(), log.Delivered[0].begin() + 4), (Bytes{15, 0, 7, 3}));
}

TEST_F(GifReaderTest, WidestImageLoadsAndHugeHeaderWithoutDataFailsFast) {
  {
    GifSpec spec;
    // 1024 is the widest picture that loads; 1025 gives IMG_ERR_NOMEM in FailureRows.
    spec.Width = 1024;
    spec.Height = 2;
    spec.Data = LiteralData(8, Bytes(2048, 4));
    SinkRecord log;
    ASSERT_EQ(Load(Write(MakeGif(spec)), log), IMG_OK);
    EXPECT_EQ(log.Order.size(), 2u);
  }
  GifSpec spec;
  spec.Width = 1024;
  // The header promises 65535 rows and the file holds no codes. The time limit catches a loader
  // whose work follows the promised size instead of the data present.
  spec.Height = 65535;
  spec.Data = {};
  spec.Trailer = false;
  const std::string path = Write(MakeGif(spec));
  const auto start = std::chrono::steady_clock::now();
  SinkRecord log;
  EXPECT_EQ(Load(path, log), IMG_ERR_FORMAT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(log.Order.empty());
}

}  // namespace
}  // namespace gifpcx

namespace gifpcx {
namespace {

// A read that fails looks like the end of the file: the results of a short file, every file
// closed.
TEST_F(GifReaderTest, FailedReadsEndTheFileEarly) {
  GifSpec spec;
  spec.Width = 1024;
  spec.Height = 100;
  // 102,400 pixels with a clear before each are 204,800 codes of 9 bits, about 230 KB. That is
  // more than three buffers of 64 KB, so the third read still falls inside the data.
  Bytes pixels(1024 * 100);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  spec.Data = LiteralData(8, pixels);  // beyond one input buffer
  const std::string path = Write(MakeGif(spec));
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ImageDescriptor d{};
    SetFileFaults({0, n, 0, 0, 0, 0});
    const std::int16_t info = ReadGifInfo(d, path.c_str());
    // Header and colour table fit in the first buffer, so a failure of the second or third read
    // does not touch ReadGifInfo.
    EXPECT_EQ(info, n == 1 ? IMG_ERR_FORMAT : IMG_OK);
    EXPECT_EQ(OpenFileCount(), 0);
    ClearFileFaults();
    ASSERT_EQ(ReadGifInfo(d, path.c_str()), IMG_OK);
    SinkRecord log;
    BeginRecording(log, d);
    // Set again after the clean header read, so that it is the loader's reads that fail, with a
    // descriptor that is complete.
    SetFileFaults({0, n, 0, 0, 0, 0});
    EXPECT_EQ(LoadGif(d, path.c_str()), IMG_ERR_FORMAT);
    EXPECT_LT(log.Delivered.size(), 100u);
    EXPECT_EQ(OpenFileCount(), 0);
    ClearFileFaults();
  }
}

}  // namespace
}  // namespace gifpcx
