// The GIF writer: exact bytes of headers, the LZW stream and its sub-blocks, the comment, the
// caption sequence and every failure row.
#include "codecs/gif_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <vector>

#include "codecs/file_io.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/pcx.h"
#include "gifpcx_support.h"
#include "image/memory.h"

namespace gifpcx {
namespace {

// An indexed picture: one byte a pixel, held in the first Width bytes of each 24-bit row, as
// the writer takes rows of fewer than 8 bits per pixel.
Picture IndexRows(std::uint32_t width, const std::vector<Bytes>& rows) {
  // The height is taken from the number of rows, while the width is the caller's word: each row
  // must hold that many bytes.
  Picture p;
  p.Width = width;
  p.Height = static_cast<std::uint32_t>(rows.size());
  p.Rows = rows;
  return p;
}

// A fixed seed gives the same pixels on every run, so expected code positions stay valid. Levels
// limits the indices to 0 .. levels - 1 and must fit the depth saved; 1 gives a flat picture.
Picture Noise(std::uint32_t width, std::uint32_t height, unsigned seed, unsigned levels = 256) {
  std::mt19937 rng(seed);
  Picture p;
  p.Width = width;
  p.Height = height;
  for (std::uint32_t y = 0; y < height; ++y) {
    Bytes row(width);
    for (auto& v : row) v = static_cast<std::uint8_t>(rng() % levels);
    p.Rows.push_back(row);
  }
  return p;
}

// Save keeps the descriptor, the pixels, the source log and the path as members because the tests
// compare the written file with them afterwards.
class GifWriterTest : public CodecTest {
 protected:
  // Saves indices (8 bits: through the grid palette) and answers the result.
  std::int16_t Save(const Picture& indices, std::uint16_t bits, const std::string& name,
                    std::uint16_t background = 0) {
    ClearDescriptor(descriptor_);
    descriptor_.Width = static_cast<std::uint16_t>(indices.Width);
    descriptor_.Height = static_cast<std::uint16_t>(indices.Height);
    descriptor_.BitsPerPixel = bits;
    descriptor_.BackgroundIndex = background;
    for (unsigned i = 0; i < 256; ++i) {
      // Red equals the index and blue is 255 minus it, so no two entries are alike and a wrong
      // index shows up as a wrong colour.
      descriptor_.Palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i ^ 0x55),
                                static_cast<std::uint8_t>(255 - i)};
    }
    // At 8 bits the writer is given colours and has to arrive at the index again; below 8 bits it
    // takes the indices directly.
    pixels_ = bits == 8 ? GridPictureOf(indices) : indices;
    // Starts with an empty log, since a test may save several times and then compare the order of
    // rows for the last save.
    source_ = SourceRecord{};
    BeginSource(source_, pixels_, descriptor_);
    path_ = dir_.Path(name);
    return SaveGif(descriptor_, path_.c_str());
  }

  ImageDescriptor descriptor_{};
  Picture pixels_;
  SourceRecord source_;
  std::string path_;
};

TEST_F(GifWriterTest, WorkedExampleGivesItsExactBytes) {
  ASSERT_EQ(Save(IndexRows(8, {{0, 1, 0, 1, 0, 1, 0, 1}}), 2, "w.gif"), IMG_OK);
  const Bytes file = ReadFileBytes(path_);
  const std::size_t at = GifCodeSizeOffset(file);
  // Code size 2, a sub-block of 3 bytes and the terminator. The codes are 4, 0, 1, 6 at 3 bits and
  // 8, 1, 5 at 4 bits, 24 bits together, packed from the low bit up: 0x44 holds 4, 0 and the low
  // two bits of 1, 0x8C holds the rest of 1, then 6 and 8, and 0x51 holds 1 and 5.
  const Bytes expected = {0x02, 0x03, 0x44, 0x8C, 0x51, 0x00};
  ASSERT_GE(file.size(), at + expected.size());
  EXPECT_EQ(Bytes(file.begin() + static_cast<long>(at),
                  file.begin() + static_cast<long>(at + expected.size())),
            expected);
}

TEST_F(GifWriterTest, HeaderAndDescriptorBytesFollowTheDepth) {
  struct Case {
    std::uint16_t Bits;
    std::uint8_t ScreenFlags;
    std::size_t TableBytes;
    std::uint8_t ImageFlags;
    std::uint8_t CodeSize;
  };
  // With n = bits - 1 the screen flags are 0x80 | n << 4 | n, so 4 bits give 0xB3, and the image
  // flags are n. The table has 2^bits colours of 3 bytes. The code size equals the depth except at
  // 1 bit, where GIF asks for at least 2.
  for (const Case& c : {Case{8, 0xF7, 768, 0x07, 8}, Case{1, 0x80, 6, 0x00, 2},
                        Case{2, 0x91, 12, 0x01, 2}, Case{4, 0xB3, 48, 0x03, 4}}) {
    SCOPED_TRACE(c.Bits);
    ASSERT_EQ(Save(IndexRows(3, {{0, 1, 0}, {1, 1, 0}}), c.Bits, "h.gif", 0x1234), IMG_OK);
    const Bytes file = ReadFileBytes(path_);
    // Ten descriptor bytes, the code size and at least one byte more must follow the table,
    // otherwise the 12-byte slice below would run past the end.
    ASSERT_GT(file.size(), 13 + c.TableBytes + 11);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(file[6] | file[7] << 8, 3);
    EXPECT_EQ(file[8] | file[9] << 8, 2);
    EXPECT_EQ(file[10], c.ScreenFlags);
    EXPECT_EQ(file[11], 0x34);  // low byte of the background index
    EXPECT_EQ(file[12], 0);
    for (std::size_t i = 0; i < c.TableBytes / 3; ++i) {
      EXPECT_EQ(file[13 + 3 * i], descriptor_.Palette[i].Red);
      EXPECT_EQ(file[13 + 3 * i + 2], descriptor_.Palette[i].Blue);
    }
    const Bytes image(file.begin() + static_cast<long>(13 + c.TableBytes),
                      file.begin() + static_cast<long>(13 + c.TableBytes + 12));
    EXPECT_EQ(image[0], 0x2C);
    // Left and top are 0, then width 3 and height 2 as little-endian words, then the flags.
    EXPECT_EQ(Bytes(image.begin() + 1, image.begin() + 10),
              (Bytes{0, 0, 0, 0, 3, 0, 2, 0, c.ImageFlags}));
    EXPECT_EQ(image[10], c.CodeSize);
  }
}

TEST_F(GifWriterTest, FileEndsWithTheCommentAndTrailer) {
  ASSERT_EQ(Save(Noise(40, 7, 3), 8, "c.gif"), IMG_OK);
  const Bytes file = ReadFileBytes(path_);
  // Four bytes in front of the text: the terminator of the image data, the two bytes that open a
  // comment extension and the length 0x49 = 73. Behind it come the terminator of the comment and
  // the trailer.
  Bytes tail(4 + 73 + 2);
  tail[0] = 0x00;
  tail[1] = 0x21;
  tail[2] = 0xFE;
  tail[3] = 0x49;
  std::memcpy(&tail[4], GIF_COMMENT_TEXT, 73);
  tail[77] = 0x00;
  tail[78] = 0x3B;
  ASSERT_GT(file.size(), tail.size());
  EXPECT_EQ(Bytes(file.end() - static_cast<long>(tail.size()), file.end()), tail);
  const std::string text(GIF_COMMENT_TEXT);
  EXPECT_EQ(text,
            "This file was created by a program from\x0DTELK Software. \x0D\x0D    Use no hooks");
}

TEST_F(GifWriterTest, StringsRunAcrossRowEnds) {
  ASSERT_EQ(Save(IndexRows(2, {{7, 7}, {7, 7}}), 8, "s.gif"), IMG_OK);
  const Bytes file = ReadFileBytes(path_);
  const auto codes = TraceCodes(GifData(file, GifCodeSizeOffset(file), nullptr), 8);
  std::vector<unsigned> values;
  for (const auto& c : codes) values.push_back(c.Code);
  // The first 7 is sent when 7, 7 is missed and becomes 258. That string is then found again from
  // the end of row 0 into row 1. Strings that stopped at the row end would give 256, 7, 7, 258,
  // 257 instead.
  EXPECT_EQ(values, (std::vector<unsigned>{256, 7, 258, 7, 257}));
}

TEST_F(GifWriterTest, CodesWidenAfter512AndClearWhenTheTableIsFull) {
  // Random pixels seldom repeat a string, so 40,960 of them fill the table several times over.
  ASSERT_EQ(Save(Noise(1024, 40, 11), 8, "n.gif"), IMG_OK);
  const Bytes file = ReadFileBytes(path_);
  const auto codes = TraceCodes(GifData(file, GifCodeSizeOffset(file), nullptr), 8);
  ASSERT_GT(codes.size(), 4000u);
  ASSERT_EQ(codes[0].Code, 256u);
  // Code 512 is given out at the 255th miss: 255 data codes of 9 bits, then 10 bits.
  for (std::size_t i = 1; i <= 255; ++i) ASSERT_EQ(codes[i].Width, 9u) << i;
  // The encoder enters a string one code before the decoder can. It widens on giving out 512, the
  // decoder on filling 511, and both events fall on the same code, which keeps the two in step.
  EXPECT_EQ(codes[256].Width, 10u);
  // Codes 258 to 4095 take 3838 misses; the next miss sends its code and then the clear code.
  const std::size_t clearAt = 1 + 3838 + 1;
  for (std::size_t i = 1; i < clearAt; ++i) ASSERT_NE(codes[i].Code, 256u) << i;
  // Index 0 is the opening clear, 1 to 3838 are the misses that fill the table and 3839 is the
  // miss that finds it full. The clear at 3840 still has the old width of 12 bits; 9 bits start
  // with the code behind it.
  EXPECT_EQ(codes[clearAt].Code, 256u);
  EXPECT_EQ(codes[clearAt].Width, 12u);
  EXPECT_EQ(codes[clearAt - 1].Width, 12u);
  EXPECT_EQ(codes[clearAt + 1].Width, 9u);
  EXPECT_EQ(codes.back().Code, 257u);
}

TEST_F(GifWriterTest, SubBlocksHold254Or255BytesAndTheRestSplitsAt255) {
  // The rest exceeds 255 bytes only when the last codes are 10 bits or wider and end in a
  // window of a few bits: try sizes until one does.
  bool sawSplitRest = false;
  // Each size changes the width, the height and the seed together, which moves the point at which
  // the last code falls within a block.
  for (std::uint32_t size = 300; size < 4000 && !sawSplitRest; ++size) {
    ASSERT_EQ(Save(Noise(size / 4 + 200, size % 4 + 1, size), 8, "b.gif"), IMG_OK);
    const Bytes file = ReadFileBytes(path_);
    std::vector<std::size_t> lengths;
    const Bytes data = GifData(file, GifCodeSizeOffset(file), &lengths);
    // Replay the packing rule over the traced codes: flush once 254 bytes are complete.
    std::vector<std::size_t> expected;
    std::uint32_t bits = 0;
    for (const auto& code : TraceCodes(data, 8)) {
      // The check comes before a code is added. At most 2031 bits pass it, and a 12-bit code makes
      // that 2043, so a flushed block has 254 or 255 whole bytes and never more than a length byte
      // can express.
      if (bits / 8 >= 254) {
        expected.push_back(bits / 8);
        // The bits of the unfinished byte stay behind and open the next block.
        bits %= 8;
      }
      bits += code.Width;
    }
    std::size_t rest = (bits + 7) / 8;
    // This needs at least 2041 bits. From 2031 a 10-bit code just gets there, while a 9-bit code
    // stops at 2040, exactly 255 bytes. The 256 bytes are then written as 255 and 1.
    if (rest > 255) {
      sawSplitRest = true;
      expected.push_back(255);
      rest -= 255;
    }
    expected.push_back(rest);
    ASSERT_EQ(lengths, expected) << size;
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_GE(lengths[i], 254u);
  }
  EXPECT_TRUE(sawSplitRest) << "no width left 256 bytes at the end";
}

TEST_F(GifWriterTest, PutGifCodeFlushesCompleteBytesAndKeepsThePartialOne) {
  std::uint16_t prefix[GIF_HASH_SIZE], codes[GIF_HASH_SIZE];
  std::uint8_t pixels[GIF_HASH_SIZE];
  GifEncoder encoder{};
  // The encoder works on tables owned by the caller, here arrays on the stack, and they must be
  // attached before ResetGifTable prepares them.
  encoder.Table = {prefix, codes, pixels};
  ResetGifTable(encoder, 8);
  EXPECT_EQ(encoder.CodeWidth, 9u);
  EXPECT_EQ(encoder.NextCode, 258u);
  EXPECT_EQ(encoder.WidthLimit, 512u);
  OutputFile* out = CreateOutput(dir_.Path("raw.bin").c_str());
  ASSERT_NE(out, nullptr);
  // 254 complete bytes and 3 bits into the next: the next code flushes 254 bytes first.
  std::memset(encoder.Block, 0xAA, sizeof encoder.Block);
  // The three pending bits are 101. The 0xAA in the rest of the block makes visible which bytes
  // were written out and which were cleared.
  encoder.Block[254] = 0x05;
  encoder.BitPosition = 254 * 8 + 3;
  ASSERT_TRUE(PutGifCode(encoder, out, 0x1FF));
  EXPECT_EQ(encoder.BitPosition, 3u + 9u);
  // The pending 101 moves to byte 0 and the low five bits of the code fill it up to 0xFD. The
  // other four bits give 0x0F in byte 1, whose upper half is 0: nothing of the old 0xAA may remain
  // there.
  EXPECT_EQ(encoder.Block[0], 0x05 | (0x1F << 3));
  EXPECT_EQ(encoder.Block[1], 0x0F);
  ASSERT_TRUE(FinishOutput(out));
  const Bytes written = ReadFileBytes(dir_.Path("raw.bin"));
  // One length byte and 254 data bytes. The 12 bits still in the encoder are not written, since
  // closing the file does not flush them.
  ASSERT_EQ(written.size(), 255u);
  EXPECT_EQ(written[0], 254);
  EXPECT_EQ(written[254], 0xAA);
}

TEST_F(GifWriterTest, CaptionsFollowRowsOneTwentyOneAndEndOnePercentShort) {
  struct Case {
    std::uint32_t Rows;
    std::vector<std::string> Percents;
  };
  // The closing caption counts one row less than the picture has: 99 of 100, 1 of 2 and 0 of 1.
  // With two rows 50 therefore appears twice, once after row 1 and once at the end.
  for (const Case& c :
       {Case{100, {"1", "21", "41", "61", "81", "99"}}, Case{1, {"0"}}, Case{2, {"50", "50"}}}) {
    CaptionRecorder log;
    ASSERT_EQ(Save(Noise(5, c.Rows, 1), 8, "p.gif"), IMG_OK);
    std::vector<std::string> expected;
    for (const auto& p : c.Percents)
      expected.push_back("Orvanel - Writing " + path_ + ": " + p + "%");
    EXPECT_EQ(log.Captions, expected) << c.Rows;
    std::vector<std::uint16_t> order(c.Rows);
    for (std::uint32_t i = 0; i < c.Rows; ++i) order[i] = static_cast<std::uint16_t>(i);
    // The writer asks for each row once, from top to bottom.
    EXPECT_EQ(source_.Order, order);
  }
}

TEST_F(GifWriterTest, EveryFailureLeavesNoFileAndKeepsAnEarlierOne) {
  // Prepare damages the descriptor, the source or the work blocks, while Faults makes a file
  // operation fail. A case uses one of the two.
  struct Case {
    const char* Name;
    std::int16_t Expected;
    void (*Prepare)(ImageDescriptor&, SourceRecord&);
    FileFaults Faults{};
  };
  const Case ownCases[] = {
      {"block 1 missing", IMG_ERR_NOMEM,
       [](ImageDescriptor&, SourceRecord&) {
         // The pointer is set to null along with the free, so that FreeGifWorkBlocks at the start
         // of the next case does not release the block again.
         MemFree(GifWorkBlocks[0]), GifWorkBlocks[0] = nullptr;
       }},
      {"block 2 missing", IMG_ERR_NOMEM,
       [](ImageDescriptor&, SourceRecord&) {
         MemFree(GifWorkBlocks[1]), GifWorkBlocks[1] = nullptr;
       }},
      {"block 3 missing", IMG_ERR_NOMEM,
       [](ImageDescriptor&, SourceRecord&) {
         MemFree(GifWorkBlocks[2]), GifWorkBlocks[2] = nullptr;
       }},
      {"first lock fails", IMG_ERR_NOMEM, [](ImageDescriptor&, SourceRecord&) { FailNthLock(1); }},
      {"third lock fails", IMG_ERR_NOMEM, [](ImageDescriptor&, SourceRecord&) { FailNthLock(3); }},
      {"24 bits", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.BitsPerPixel = 24; }},
      {"0 bits", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.BitsPerPixel = 0; }},
      {"9 bits", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.BitsPerPixel = 9; }},
      {"1025 wide", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.Width = 1025; }},
      {"0 wide", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.Width = 0; }},
      {"0 high", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.Height = 0; }},
      {"source stops at row 0", IMG_ERR_WRITE,
       [](ImageDescriptor&, SourceRecord& s) { s.StopAt = 1; }},
      {"source stops at row 3", IMG_ERR_WRITE,
       [](ImageDescriptor&, SourceRecord& s) { s.StopAt = 4; }},
  };
  std::vector<Case> cases(ownCases, ownCases + std::size(ownCases));
  // The file failures come from a shared table and need no Prepare, hence the null pointer.
  for (const WriterFileFault& f : kWriterFileFaults)
    cases.push_back({f.Name, f.Expected, nullptr, f.Faults});
  const Picture picture = GridPictureOf(Noise(30, 6, 5));
  const std::string path = dir_.Path("out.gif");
  const Bytes earlier = {'o', 'l', 'd'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Builds the full set again, because the case before may have removed a block.
    FreeGifWorkBlocks();
    ASSERT_TRUE(AllocGifWorkBlocks());
    WriteFileBytes(path, earlier);
    ImageDescriptor d{};
    d.Width = 30;
    d.Height = 6;
    d.BitsPerPixel = 8;
    SourceRecord source;
    BeginSource(source, picture, d);
    // Runs after BeginSource so that its changes to the descriptor and the source are the last
    // word.
    if (c.Prepare != nullptr) c.Prepare(d, source);
    SetFileFaults(c.Faults);
    EXPECT_EQ(SaveGif(d, path.c_str()), c.Expected);
    ClearFileFaults();
    // Disarms a lock failure that was not used up, which would otherwise hit a later case.
    FailNthLock(0);
    EXPECT_EQ(ReadFileBytes(path), earlier);
    // The folder holds the old file and nothing else, so no partly written output under another
    // name is left either.
    EXPECT_EQ(dir_.Files(), std::vector<std::string>{"out.gif"});
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

TEST_F(GifWriterTest, MissingFolderCannotBeCreated) {
  ImageDescriptor d{};
  d.Width = d.Height = 1;
  d.BitsPerPixel = 8;
  const Picture picture = GridPictureOf(Noise(1, 1, 1));
  SourceRecord source;
  BeginSource(source, picture, d);
  // A target that cannot be created has its own result, apart from the IMG_ERR_WRITE of a failure
  // later on.
  EXPECT_EQ(SaveGif(d, dir_.Path("no/such/folder.gif").c_str()), IMG_ERR_CREATE);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(GifWriterTest, WriteFailuresAnywhereInALargeFileLeaveNoFile) {
  // Files beyond the 64 KB output buffer fail in the middle of the data, not at the close.
  const Picture picture = GridPictureOf(Noise(1024, 200, 9));
  const std::string path = dir_.Path("big.gif");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ImageDescriptor d{};
    d.Width = 1024;
    d.Height = 200;
    d.BitsPerPixel = 8;
    SourceRecord source;
    BeginSource(source, picture, d);
    // The n-th write fails. Noise hardly shrinks under LZW, so 204,800 pixels fill the output
    // buffer more than three times and all three failures come while codes are still being
    // written.
    SetFileFaults({0, 0, n, 0, 0, 0});
    EXPECT_EQ(SaveGif(d, path.c_str()), IMG_ERR_WRITE);
    ClearFileFaults();
    EXPECT_TRUE(dir_.Files().empty());
  }
}

// Every depth and shape decodes back to the indices written.
TEST_F(GifWriterTest, RoundTripsThroughTheReader) {
  struct Case {
    std::uint32_t Width, Height;
    std::uint16_t Bits;
    unsigned Levels;
    unsigned Seed;
  };
  // Covers a single pixel, the greatest width, a flat picture and depths of 1, 2, 4, 7 and 8 bits.
  // Levels stays within 2^bits in each case, as a larger index would not fit the depth.
  for (const Case& c :
       {Case{1, 1, 8, 256, 1}, Case{1024, 3, 8, 256, 2}, Case{333, 77, 8, 256, 3},
        Case{64, 64, 8, 2, 4}, Case{17, 9, 1, 2, 5}, Case{200, 50, 2, 4, 6},
        Case{101, 31, 4, 16, 7}, Case{1000, 20, 7, 128, 8}, Case{50, 50, 8, 1, 9}}) {
    SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << "x" << c.Bits);
    const Picture indices = Noise(c.Width, c.Height, c.Seed, c.Levels);
    ASSERT_EQ(Save(indices, c.Bits, "rt.gif"), IMG_OK);
    // The loader gets a descriptor read back from the file, not the one used for saving, so the
    // header is part of the round trip.
    ImageDescriptor info{};
    ASSERT_EQ(ReadGifInfo(info, path_.c_str()), IMG_OK);
    EXPECT_EQ(info.Width, c.Width);
    EXPECT_EQ(info.Height, c.Height);
    EXPECT_EQ(info.BitsPerPixel, c.Bits);
    SinkRecord log;
    BeginRecording(log, info);
    ASSERT_EQ(LoadGif(info, path_.c_str()), IMG_OK);
    ASSERT_EQ(log.Order.size(), c.Height);
    for (std::uint32_t y = 0; y < c.Height; ++y) {
      ASSERT_EQ(log.Order[y], y);
      for (std::uint32_t x = 0; x < c.Width; ++x) {
        const std::uint8_t index = indices.Rows[y][x];
        // At 8 bits the reader delivers blue, green, red from the palette in the file; at other
        // depths it delivers the index itself, one byte a pixel.
        if (c.Bits == 8) {
          const PaletteEntry& e = descriptor_.Palette[index];
          ASSERT_EQ(log.Delivered[y][3 * x], e.Blue) << x << "," << y;
          ASSERT_EQ(log.Delivered[y][3 * x + 1], e.Green);
          ASSERT_EQ(log.Delivered[y][3 * x + 2], e.Red);
        } else {
          ASSERT_EQ(log.Delivered[y][x], index) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gifpcx

namespace gifpcx {
namespace {

// Flat rows between grainy ones: strings of one colour are followed from row to row across
// many table resets, and everything decodes back (here and in giflib, see the interop tests).
TEST_F(GifWriterTest, FlatAndGrainyRowsAcrossTableResetsRoundTrip) {
  std::mt19937 rng(21);
  Picture indices;
  indices.Width = 1024;
  indices.Height = 300;
  for (std::uint32_t y = 0; y < indices.Height; ++y) {
    Bytes row(indices.Width);
    // Three flat rows alternate with three grainy ones.
    const bool flat = (y / 3) % 2 == 0;
    for (std::uint32_t x = 0; x < indices.Width; ++x) {
      // Flat rows change their value every 97 columns, so runs are long but still end inside a
      // row.
      row[x] = static_cast<std::uint8_t>(flat ? (x / 97 + y / 7) % 5 : rng() % 256);
    }
    indices.Rows.push_back(row);
  }
  ASSERT_EQ(Save(indices, 8, "mixed.gif"), IMG_OK);
  const Bytes file = ReadFileBytes(path_);
  std::size_t clears = 0;
  for (const auto& code : TraceCodes(GifData(file, GifCodeSizeOffset(file), nullptr), 8)) {
    clears += code.Code == 256 ? 1 : 0;
  }
  // Half of the 300 rows are random, 153,600 pixels, and a table is full after 3838 misses. That
  // makes some 40 resets, so the bound of 20 leaves room for strings that are found.
  EXPECT_GT(clears, 20u);
  ImageDescriptor info{};
  ASSERT_EQ(ReadGifInfo(info, path_.c_str()), IMG_OK);
  SinkRecord log;
  BeginRecording(log, info);
  ASSERT_EQ(LoadGif(info, path_.c_str()), IMG_OK);
  ASSERT_EQ(log.Delivered.size(), indices.Height);
  for (std::uint32_t y = 0; y < indices.Height; ++y) {
    for (std::uint32_t x = 0; x < indices.Width; ++x) {
      const PaletteEntry& e = descriptor_.Palette[indices.Rows[y][x]];
      ASSERT_EQ(log.Delivered[y][3 * x + 2], e.Red) << x << "," << y;
      ASSERT_EQ(log.Delivered[y][3 * x], e.Blue) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace gifpcx

namespace gifpcx {
namespace {

// A descriptor without a row source has nothing to write: no file may appear, and an old file
// of that name stays as it was.
TEST_F(CodecTest, WritersWithoutASourceCreateNothing) {
  struct Case {
    const char* Name;
    // Both writers have the same signature, so one loop can drive them. They answer a missing
    // source differently: IMG_ERR_WRITE from SaveGif, IMG_ABORTED from SavePcx.
    std::int16_t (*Save)(ImageDescriptor&, const char*);
    std::uint16_t Bits;
    std::int16_t Expected;
  };
  const Case cases[] = {{"a.gif", SaveGif, 8, IMG_ERR_WRITE},
                        {"a.pcx", SavePcx, 8, IMG_ABORTED},
                        {"b.pcx", SavePcx, 24, IMG_ABORTED}};
  for (const Case& c : cases) {
    // Zero-initialised and never passed to BeginSource, so it has no row source, while size and
    // depth are valid and cannot be the cause of the failure.
    ImageDescriptor descriptor{};
    descriptor.Width = 4;
    descriptor.Height = 2;
    descriptor.BitsPerPixel = c.Bits;
    const std::string path = dir_.Path(c.Name);
    EXPECT_EQ(c.Save(descriptor, path.c_str()), c.Expected) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.Name;
    EXPECT_EQ(OpenFileCount(), 0) << c.Name;
  }
}

}  // namespace
}  // namespace gifpcx
