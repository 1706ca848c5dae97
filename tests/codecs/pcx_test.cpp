// The PCX codec: header fields and palettes by version, the run-length row coder both ways,
// the writer's exact output, captions and every failure row.
#include "codecs/pcx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/file_io.h"
#include "gifpcx_support.h"

namespace gifpcx {
namespace {

// Defaults make the smallest picture that MakePcx can lay out: version 5, 8 bits, one plane, one
// pixel. XMax and YMax are the last column and row, so 0 to 0 means one pixel, and a test sets
// only the fields it is about.
struct PcxSpec {
  std::uint8_t Manufacturer = 0x0A;
  std::uint8_t Version = 5;
  std::uint8_t Bits = 8;
  std::uint16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  std::uint8_t Planes = 1;
  // Length of one plane's row as written to the header. Nothing ties it to XMax, so a test that
  // widens the picture must raise it as well; LoadPcx refuses a value below the width.
  std::uint16_t BytesPerLine = 1;
  // Bytes already in coded form, placed after the header as they stand. A value of 0xC0 or more
  // therefore acts as a run marker and not as a pixel.
  Bytes Data;
  bool Palette256 = false;
};

// The arguments follow the order of the fields. Six of them share one integer type, so two swapped
// values compile without a word. Manufacturer, Data and Palette256 keep their defaults.
PcxSpec Header(std::uint8_t version, std::uint8_t bits, std::uint16_t xMin, std::uint16_t yMin,
               std::uint16_t xMax, std::uint16_t yMax, std::uint8_t planes,
               std::uint16_t bytesPerLine) {
  PcxSpec spec;
  spec.Version = version;
  spec.Bits = bits;
  spec.XMin = xMin;
  spec.YMin = yMin;
  spec.XMax = xMax;
  spec.YMax = yMax;
  spec.Planes = planes;
  spec.BytesPerLine = bytesPerLine;
  return spec;
}

// Lays out the 128-byte header, then the coded data, then the optional 256-entry palette. No field
// is checked against another, which lets the failure tests build headers that contradict
// themselves.
Bytes MakePcx(const PcxSpec& spec) {
  Bytes file(128, 0);
  file[0] = spec.Manufacturer;
  file[1] = spec.Version;
  file[2] = 1;
  file[3] = spec.Bits;
  // Low byte first whatever the host's byte order: 447 is 0x01BF and is stored as 0xBF, 0x01.
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(4, spec.XMin);
  put16(6, spec.YMin);
  put16(8, spec.XMax);
  put16(10, spec.YMax);
  // Header palette of 16 entries, whose bytes count up from 100. The red of entry i is 100 + 3i,
  // so entry 0 gives 100 and entry 15 gives 145; a test can tell by these numbers that the colours
  // came from here.
  for (int i = 0; i < 48; ++i) file[16 + i] = static_cast<std::uint8_t>(100 + i);
  file[65] = spec.Planes;
  put16(66, spec.BytesPerLine);
  Append(file, spec.Data);
  // The marker and 768 palette bytes make up the last 769 bytes of the file. The bytes count down
  // from 255, so red is 255 in entry 0, 255 - 45 = 210 in entry 15 and 255 - 48 = 207 in entry 16.
  if (spec.Palette256) {
    file.push_back(0x0C);
    for (int i = 0; i < 768; ++i) file.push_back(static_cast<std::uint8_t>(255 - i % 256));
  }
  return file;
}

// Encodes bytes with EncodePcxRow into a file and answers what was written.
Bytes Encode(const TempDir& dir, const Bytes& row) {
  // The same name serves every call, so a later row replaces an earlier one. The checks below are
  // EXPECT forms because the ASSERT forms need a function that returns nothing.
  const std::string path = dir.Path("row.bin");
  OutputFile* out = CreateOutput(path.c_str());
  EXPECT_NE(out, nullptr);
  EXPECT_EQ(EncodePcxRow(row.data(), out, static_cast<std::uint32_t>(row.size())), 0);
  // Has to come before the file is read back: output goes through a buffer, and the bytes are
  // complete on disk only once the file is finished.
  EXPECT_TRUE(FinishOutput(out));
  return ReadFileBytes(path);
}

class PcxTest : public CodecTest {
 protected:
  // Answers the path so that the call can stand inside another one. In ReadPcxInfo(d,
  // Write(...).c_str()) the temporary string lives until the whole expression ends, long enough
  // for the call.
  std::string Write(const Bytes& bytes, const std::string& name = "t.pcx") {
    const std::string path = dir_.Path(name);
    WriteFileBytes(path, bytes);
    return path;
  }
};

// Width and height count both ends of the window: 10 to 19 is 19 - 10 + 1 = 10 columns. Three
// planes of 8 bits are reported as 24 bits with 10 x 3 x 2 = 60 bytes, whereas four planes of 4
// bits stay at 4 bits with 4 x 3 = 12 bytes.
TEST_F(PcxTest, HeaderFields) {
  struct Case {
    const char* Name;
    PcxSpec Spec;
    std::uint16_t Width, Height, Bits;
    std::uint32_t DataSize;
  };
  const Case cases[] = {
      {"window 10..19 x 0..4", Header(5, 8, 10, 0, 19, 4, 1, 10), 10, 5, 8, 50},
      {"8 bits x 3 planes", Header(5, 8, 0, 0, 9, 1, 3, 10), 10, 2, 24, 60},
      {"4 bits x 4 planes", Header(5, 4, 0, 0, 7, 2, 4, 4), 8, 3, 4, 12},
      {"1 bit x 1 plane", Header(2, 1, 1, 1, 447, 144, 1, 56), 447, 144, 1, 56 * 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes file = MakePcx(c.Spec);
    ImageDescriptor d{};
    // The background index and the description start with leftovers, so the checks below prove
    // that ReadPcxInfo resets them and does not merely leave a zeroed descriptor alone.
    d.BackgroundIndex = 7;
    std::strcpy(d.Description, "left over");
    ASSERT_EQ(ReadPcxInfo(d, Write(file, "Name.PCX").c_str()), IMG_OK);
    // The folder is dropped from the path and the letter case is kept.
    EXPECT_STREQ(d.FileName, "Name.PCX");
    EXPECT_STREQ(d.Description, "");
    EXPECT_EQ(d.FileSize, file.size());
    EXPECT_EQ(d.Width, c.Width);
    EXPECT_EQ(d.Height, c.Height);
    EXPECT_EQ(d.BitsPerPixel, c.Bits);
    EXPECT_EQ(d.BackgroundIndex, 0);
    EXPECT_EQ(d.DataSize, c.DataSize);
    EXPECT_EQ(d.ImageFlags, 0);
  }
}

// Each possible source of colours leaves its own red values. The file's tail gives 255, 210, 207;
// the header gives 100, 145 and leaves entry 16 alone; version 3 gives the built-in colours. With
// 24 bits the header palette is taken even though a tail palette is present.
TEST_F(PcxTest, PaletteByVersion) {
  struct Case {
    const char* Name;
    std::uint8_t Version;
    std::uint8_t Bits;
    std::uint8_t Planes;
    bool Palette256;
    // Expected entries 0, 15 and 16 (red only).
    int Red0, Red15, Red16;
  };
  const Case cases[] = {
      {"version 5, 8 bits, marker", 5, 8, 1, true, 255, 210, 207},
      {"version 5, 8 bits, no marker", 5, 8, 1, false, 100, 145, 77},
      {"version 3", 3, 8, 1, false, 0, 0, 77},
      {"version 3, 4 bits", 3, 4, 1, false, 0, 0, 77},
      {"version 2", 2, 8, 1, false, 100, 145, 77},
      {"version 5, 24 bits", 5, 8, 3, true, 100, 145, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PcxSpec spec;
    spec.Version = c.Version;
    spec.Bits = c.Bits;
    spec.Planes = c.Planes;
    // Without a tail palette the file has 128 + 900 = 1028 bytes, so the byte 769 from the end is
    // at offset 259, inside this filler. It is 0x01 and not the 0x0C marker, hence the fall back
    // to the header.
    spec.Data = Bytes(900, 0x01);  // enough that the tail is not the header
    spec.Palette256 = c.Palette256;
    ImageDescriptor d{};
    // A colour that no source in the table produces. Where red is still 77 afterwards, the reader
    // did not write the entry, as with entry 16 after a 16-entry palette.
    for (auto& e : d.Palette) e = {77, 77, 77};
    ASSERT_EQ(ReadPcxInfo(d, Write(MakePcx(spec)).c_str()), IMG_OK);
    EXPECT_EQ(d.Palette[0].Red, c.Red0);
    EXPECT_EQ(d.Palette[15].Red, c.Red15);
    EXPECT_EQ(d.Palette[16].Red, c.Red16);
  }
  // The default palette of version 3, whole.
  PcxSpec spec;
  // No data follows the header here, since the default colours are not taken from the file.
  spec.Version = 3;
  ImageDescriptor d{};
  ASSERT_EQ(ReadPcxInfo(d, Write(MakePcx(spec)).c_str()), IMG_OK);
  EXPECT_EQ(d.Palette[4].Red, 248);
  EXPECT_EQ(d.Palette[4].Green, 1);
  EXPECT_EQ(d.Palette[4].Blue, 44);
  EXPECT_EQ(d.Palette[12].Blue, 217);
  EXPECT_EQ(d.Palette[15].Green, 104);
}

TEST_F(PcxTest, DecodeRowCases) {
  struct Case {
    const char* Name;
    Bytes Coded;
    std::uint32_t Count;
    std::int16_t Result;
    Bytes Decoded;
  };
  // The low six bits of a marker are the run length: 0xC3 repeats the next byte three times and
  // 0xFF repeats it 63 times. A run that does not fit the row is an error and is not clipped. A
  // length of zero still uses up its value byte, so 0x99 vanishes, and 0xC1 is the way to store a
  // literal 0xC0.
  const Case cases[] = {
      {"run then literal", {0xC3, 0x20, 0x41}, 4, 0, {0x20, 0x20, 0x20, 0x41}},
      {"run past the row", {0xC3, 0x20, 0x41}, 2, IMG_ERR_READ, {}},
      {"marker 0xC0 stores nothing", {0xC0, 0x99, 0x05, 0xC1, 0xC0}, 2, 0, {0x05, 0xC0}},
      {"longest run",
       {0xFF, 0x07, 0x01},
       64,
       0,
       [] {
         Bytes b(63, 7);
         b.push_back(1);
         return b;
       }()},
      {"file ends in a run", {0xC5}, 5, IMG_ERR_READ, {}},
      {"file ends before the row", {0x01, 0x02}, 3, IMG_ERR_READ, {}},
      {"zero bytes", {}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.Coded, "row.bin");
    InputFile* in = OpenInput(path.c_str());
    ASSERT_NE(in, nullptr);
    // Filled with a guard value and longer than the longest row of the table (64), so that a write
    // beyond Count shows up in the loop at the end.
    Bytes buffer(128, 0xEE);
    EXPECT_EQ(DecodePcxRow(buffer.data(), in, c.Count), c.Result);
    CloseInput(in);
    // After an error the row may be partly filled, so its content is compared only on success. The
    // guard bytes beyond Count are checked either way.
    if (c.Result == 0) {
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.Count), c.Decoded);
    }
    // Nothing past the row is touched.
    for (std::size_t i = c.Count; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
  }
}

// Rows follow each other without separators, so the decoder must use up exactly the bytes of one
// row. One byte too many or too few would spoil each row after it. The fixed seed gives the same
// rows on every run.
TEST_F(PcxTest, DecodeRowAcrossTheFileBuffer) {
  // Rows coded back to back beyond the 64 KB input buffer: markers and values straddle refills.
  std::mt19937 rng(4);
  Bytes coded;
  std::vector<Bytes> rows;
  for (int r = 0; r < 300; ++r) {
    Bytes row(777);
    for (std::size_t x = 0; x < row.size();) {
      const std::size_t run = 1 + rng() % 70;
      const std::uint8_t v = static_cast<std::uint8_t>(rng());
      // Within a stretch about half the bytes repeat v and the others are random, which mixes
      // short runs, literals and values that need a marker.
      for (std::size_t k = 0; k < run && x < row.size(); ++k) row[x++] = (rng() & 1) ? v : rng();
    }
    rows.push_back(row);
    Append(coded, Encode(dir_, row));
  }
  // Guards the test itself: if the generator were changed to give less data, the input buffer
  // might not be refilled and the test would pass without trying the refill.
  ASSERT_GT(coded.size(), 2 * FILE_BUFFER_SIZE);
  const std::string path = Write(coded, "rows.bin");
  InputFile* in = OpenInput(path.c_str());
  ASSERT_NE(in, nullptr);
  Bytes buffer(777);
  for (const Bytes& row : rows) {
    ASSERT_EQ(DecodePcxRow(buffer.data(), in, 777), 0);
    ASSERT_EQ(buffer, row);
  }
  // The end of the file right after the last row shows that no coded byte was left over.
  EXPECT_EQ(ReadByte(in), -1);
  CloseInput(in);
}

TEST_F(PcxTest, EncodeRowCases) {
  struct Case {
    const char* Name;
    Bytes Row;
    Bytes Coded;
  };
  // The last byte of a run is coded on its own, after a marker for those before it. A hundred
  // nines become 63 (0xFF) + 36 (0xE4) + 1 literal. Two 0xC8 become two markers of length one,
  // because a lone byte of 0xC0 or more would be read as a marker. The expected bytes are exact,
  // so an equally valid but different split fails here.
  const Case cases[] = {
      {"run of three and a single", {5, 5, 5, 7}, {0xC2, 0x05, 0x05, 0x07}},
      {"two marker-like bytes", {0xC8, 0xC8}, {0xC1, 0xC8, 0xC1, 0xC8}},
      {"100 equal bytes", Bytes(100, 9), {0xFF, 0x09, 0xE4, 0x09, 0x09}},
      {"64 equal bytes", Bytes(64, 3), {0xFF, 0x03, 0x03}},
      {"65 equal bytes", Bytes(65, 3), {0xFF, 0x03, 0xC1, 0x03, 0x03}},
      {"single bytes", {0xBF, 0xC0, 0x00, 0xFF}, {0xBF, 0xC1, 0xC0, 0x00, 0xC1, 0xFF}},
      {"run at the end", {1, 2, 2}, {0x01, 0xC1, 0x02, 0x02}},
      {"one byte", {0xC0}, {0xC1, 0xC0}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Encode(dir_, c.Row), c.Coded);
  }
  // Random rows: no run above 63, every coded row decodes back.
  std::mt19937 rng(8);
  for (int r = 0; r < 200; ++r) {
    Bytes row(1 + rng() % 1024);
    for (std::size_t x = 0; x < row.size();) {
      // Up to 150 equal bytes, more than twice the longest run of 63, so that some stretches have
      // to be split into three or more pieces.
      const std::size_t run = 1 + rng() % 150;
      // One value in three is forced into 0xC0 to 0xFF, the range that needs a marker even for a
      // single byte.
      const std::uint8_t v = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xC0 + rng() % 64 : rng());
      for (std::size_t k = 0; k < run && x < row.size(); ++k) row[x++] = v;
    }
    const Bytes coded = Encode(dir_, row);
    const std::string path = Write(coded, "rt.bin");
    InputFile* in = OpenInput(path.c_str());
    Bytes back(row.size());
    ASSERT_EQ(DecodePcxRow(back.data(), in, static_cast<std::uint32_t>(row.size())), 0);
    EXPECT_EQ(ReadByte(in), -1);
    CloseInput(in);
    ASSERT_EQ(back, row);
  }
}

TEST_F(PcxTest, LoadsEightAndTwentyFourBitRows) {
  // 24 bits: planes red 1, 2 / green 3, 4 / blue 5, 6 become blue, green, red pixels.
  {
    PcxSpec spec;
    spec.XMax = 1;
    spec.Planes = 3;
    spec.BytesPerLine = 2;
    spec.Data = {1, 2, 3, 4, 5, 6};
    const std::string path = Write(MakePcx(spec));
    ImageDescriptor d{};
    ASSERT_EQ(ReadPcxInfo(d, path.c_str()), IMG_OK);
    SinkRecord log;
    // The order matters: ReadPcxInfo fills the descriptor, BeginRecording attaches the log to it,
    // and only then does LoadPcx hand out rows.
    BeginRecording(log, d);
    ASSERT_EQ(LoadPcx(d, path.c_str()), IMG_OK);
    ASSERT_EQ(log.Delivered.size(), 1u);
    EXPECT_EQ(log.Delivered[0], (Bytes{5, 3, 1, 6, 4, 2}));
  }
  // 8 bits with padding bytes per line: palette colours, rows 0 to Height - 1 in order.
  {
    PcxSpec spec;
    spec.XMax = 2;
    spec.YMax = 2;
    spec.BytesPerLine = 4;
    // Each row decodes to three pixels and one padding byte. Row 0 is four literals, row 1 is one
    // run of four 3s that also covers the padding, and row 2 is two 255s, one 254 and the padding
    // 0x77.
    spec.Data = {0, 1, 2, 0x77, 0xC4, 3, 0xC2, 0xFF, 0xC1, 0xFE, 0xC1, 0x77};
    spec.Palette256 = true;
    const std::string path = Write(MakePcx(spec));
    ImageDescriptor d{};
    ASSERT_EQ(ReadPcxInfo(d, path.c_str()), IMG_OK);
    SinkRecord log;
    BeginRecording(log, d);
    ASSERT_EQ(LoadPcx(d, path.c_str()), IMG_OK);
    EXPECT_EQ(log.Order, (std::vector<std::uint16_t>{0, 1, 2}));
    // Palette entry i is (255 - 3i, 254 - 3i, 253 - 3i) as red, green, blue, modulo 256.
    auto bgr = [](int i) {
      return Bytes{static_cast<std::uint8_t>(253 - 3 * i), static_cast<std::uint8_t>(254 - 3 * i),
                   static_cast<std::uint8_t>(255 - 3 * i)};
    };
    Bytes row0 = bgr(0), row1 = bgr(3), row2 = bgr(255 % 256);
    Append(row0, bgr(1));
    Append(row0, bgr(2));
    Append(row1, bgr(3));
    Append(row1, bgr(3));
    EXPECT_EQ(log.Delivered[0], row0);
    EXPECT_EQ(log.Delivered[1], row1);
    // Index 255 checks the modulo: 253 - 765 = -512 gives blue 0, and green and red are 1 and 2.
    // Only the first of the three pixels is compared.
    EXPECT_EQ(Bytes(log.Delivered[2].begin(), log.Delivered[2].begin() + 3), bgr(255));
  }
}

// Info and Load are expected separately, because ReadPcxInfo accepts many headers whose rows
// LoadPcx refuses. Rows counts what reached the sink before the error.
TEST_F(PcxTest, LoadFailureRows) {
  struct Case {
    const char* Name;
    PcxSpec Spec;
    std::size_t Truncate;  // bytes kept; 0: all
    std::int16_t Info, Load;
    std::size_t Rows;
  };
  // A valid picture of 3 x 2 pixels from which the cases depart, so that each case fails for its
  // own change alone.
  PcxSpec row3;
  row3.XMax = 2;
  row3.YMax = 1;
  row3.BytesPerLine = 3;
  row3.Data = {1, 2, 3, 4, 5, 6};
  // Works on a copy, so row3 stays valid for the later cases and for the good file written below.
  auto with = [&](auto change) {
    PcxSpec s = row3;
    change(s);
    return s;
  };
  // Cutting the file at 128 + 4 leaves one full row of three bytes and one byte of the next, hence
  // one delivered row. The two row buffer cases ask for 3 x 1025 = 3075 and 3073 bytes, just over
  // the 3 x 1024 = 3072 of the widest 24-bit row.
  const Case cases[] = {
      {"manufacturer 0x0B", with([](PcxSpec& s) { s.Manufacturer = 0x0B; }), 0, IMG_ERR_FORMAT,
       IMG_ERR_FORMAT, 0},
      {"127 header bytes", row3, 127, IMG_ERR_FORMAT, IMG_ERR_FORMAT, 0},
      {"file ends inside the second row", row3, 128 + 4, IMG_OK, IMG_ERR_READ, 1},
      {"run crosses the row end", with([](PcxSpec& s) {
         s.Data = {0xC4, 1, 2, 3};
       }),
       0, IMG_OK, IMG_ERR_READ, 0},
      {"1025 wide", with([](PcxSpec& s) {
         s.XMax = 1024;
         s.BytesPerLine = 1025;
       }),
       0, IMG_OK, IMG_ERR_NOMEM, 0},
      {"bytes per line below the width", with([](PcxSpec& s) { s.BytesPerLine = 2; }), 0, IMG_OK,
       IMG_ERR_FORMAT, 0},
      {"24-bit row beyond the row buffer", with([](PcxSpec& s) {
         s.Planes = 3;
         s.BytesPerLine = 1025;
       }),
       0, IMG_OK, IMG_ERR_FORMAT, 0},
      {"8-bit row beyond the row buffer", with([](PcxSpec& s) { s.BytesPerLine = 3073; }), 0,
       IMG_OK, IMG_ERR_FORMAT, 0},
      // Only one 8-bit plane and three are decoded; no other depth hands out a row.
      {"16 bits, 1 plane", with([](PcxSpec& s) { s.Bits = 16; }), 0, IMG_OK, IMG_ERR_FORMAT, 0},
      {"24 bits, 1 plane", with([](PcxSpec& s) { s.Bits = 24; }), 0, IMG_OK, IMG_ERR_FORMAT, 0},
      {"8 bits, 2 planes", with([](PcxSpec& s) { s.Planes = 2; }), 0, IMG_OK, IMG_ERR_FORMAT, 0},
      {"8 bits, 4 planes", with([](PcxSpec& s) { s.Planes = 4; }), 0, IMG_OK, IMG_ERR_FORMAT, 0},
      {"4 bits, 1 plane", with([](PcxSpec& s) { s.Bits = 4; }), 0, IMG_OK, IMG_ERR_FORMAT, 0},
      {"1 bit, 4 planes", with([](PcxSpec& s) {
         s.Bits = 1;
         s.Planes = 4;
       }),
       0, IMG_OK, IMG_ERR_FORMAT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes file = MakePcx(c.Spec);
    if (c.Truncate != 0) file.resize(c.Truncate);
    const std::string path = Write(file);
    ImageDescriptor d{};
    EXPECT_EQ(ReadPcxInfo(d, path.c_str()), c.Info);
    EXPECT_EQ(OpenFileCount(), 0);
    // A refused header gives no picture size to work with, so the descriptor is filled from a good
    // file. LoadPcx then has to reject the bad file by its own check.
    if (c.Info != IMG_OK) ReadPcxInfo(d, Write(MakePcx(row3), "good.pcx").c_str());
    SinkRecord log;
    BeginRecording(log, d);
    EXPECT_EQ(LoadPcx(d, path.c_str()), c.Load);
    EXPECT_EQ(log.Delivered.size(), c.Rows);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  ImageDescriptor d{};
  EXPECT_EQ(ReadPcxInfo(d, dir_.Path("none.pcx").c_str()), IMG_ERR_OPEN);
  EXPECT_EQ(LoadPcx(d, dir_.Path("none.pcx").c_str()), IMG_ERR_OPEN);
  // A sink that stops: no further rows.
  const std::string path = Write(MakePcx(row3));
  ASSERT_EQ(ReadPcxInfo(d, path.c_str()), IMG_OK);
  SinkRecord log;
  // The picture has two rows, so a stop after the first leaves one that must not be delivered.
  log.StopAt = 1;
  BeginRecording(log, d);
  EXPECT_EQ(LoadPcx(d, path.c_str()), IMG_ABORTED);
  EXPECT_EQ(log.Delivered.size(), 1u);
}

// The largest height that fits 16 bits, with 1024 x 65535 bytes of rows claimed by a file of 128
// bytes. Loading must stop at the first row that cannot be read, without working through the rest.
TEST_F(PcxTest, HugeHeaderWithoutDataFailsFast) {
  PcxSpec spec;
  spec.XMax = 1023;
  spec.YMax = 65534;
  spec.BytesPerLine = 1024;
  const std::string path = Write(MakePcx(spec));
  ImageDescriptor d{};
  ASSERT_EQ(ReadPcxInfo(d, path.c_str()), IMG_OK);
  EXPECT_EQ(d.Height, 65535);
  SinkRecord log;
  BeginRecording(log, d);
  // A steady clock, so that a change of the system time during the test cannot alter the result.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LoadPcx(d, path.c_str()), IMG_ERR_READ);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(log.Delivered.empty());
}

// Save leaves the descriptor, the source and the path in members. Tests read the path back
// afterwards and take the expected colours from the descriptor's palette.
class PcxSaveTest : public PcxTest {
 protected:
  // The descriptor is cleared and given its size, depth and palette before BeginSource and SavePcx
  // use it. The source record is renewed too, so several saves in one test do not affect each
  // other.
  std::int16_t Save(const Picture& picture, std::uint16_t bits, const std::string& name = "o.pcx") {
    ClearDescriptor(descriptor_);
    descriptor_.Width = static_cast<std::uint16_t>(picture.Width);
    descriptor_.Height = static_cast<std::uint16_t>(picture.Height);
    descriptor_.BitsPerPixel = bits;
    BuildGridPalette(descriptor_, ConversionSettings.LeftMask, ConversionSettings.RightMask);
    source_ = SourceRecord{};
    BeginSource(source_, picture, descriptor_);
    path_ = dir_.Path(name);
    return SavePcx(descriptor_, path_.c_str());
  }
  ImageDescriptor descriptor_{};
  SourceRecord source_;
  std::string path_;
};

Picture RandomPicture(std::uint32_t width, std::uint32_t height, unsigned seed) {
  std::mt19937 rng(seed);
  Picture p;
  p.Width = width;
  p.Height = height;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Three bytes per pixel in the order blue, green, red. Runs are made over these bytes and not
    // over whole pixels, so a run may begin or end inside a pixel.
    Bytes row(width * 3);
    for (std::size_t x = 0; x < row.size();) {
      const std::size_t run = 1 + rng() % 9;
      const std::uint8_t v = static_cast<std::uint8_t>(rng());
      for (std::size_t k = 0; k < run && x < row.size(); ++k) row[x++] = (rng() & 1) ? v : rng();
    }
    p.Rows.push_back(row);
  }
  return p;
}

TEST_F(PcxSaveTest, EightBitFileLayout) {
  // 3 x 2 pixels: grid indices 0x12, 0x12, 0xC5 / 0, 0, 0.
  Picture indices;
  indices.Width = 3;
  indices.Height = 2;
  indices.Rows = {{0x12, 0x12, 0xC5}, {0, 0, 0}};
  ASSERT_EQ(Save(GridPictureOf(indices), 8), IMG_OK);
  const Bytes file = ReadFileBytes(path_);
  // The header, eight coded bytes, and the marker with 768 palette bytes: 128 + 8 + 769 = 905.
  ASSERT_EQ(file.size(), 128u + 8 + 769);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x0A, 0x05, 0x01, 0x08}));
  EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 12), (Bytes{0, 0, 0, 0, 2, 0, 1, 0}));
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), (Bytes{0, 0, 0, 0}));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(file[16 + 3 * i], descriptor_.Palette[i].Red);
    EXPECT_EQ(file[16 + 3 * i + 2], descriptor_.Palette[i].Blue);
  }
  EXPECT_EQ(file[64], 0);
  EXPECT_EQ(file[65], 1);
  // The row length is the width itself, 3, and is not rounded up to an even number.
  EXPECT_EQ(file[66] | file[67] << 8, 3);
  EXPECT_EQ(file[68] | file[69] << 8, 1);
  EXPECT_EQ(Bytes(file.begin() + 70, file.begin() + 128), Bytes(58, 0));
  const std::size_t tail = file.size() - 769;
  // Runs end with their row. Row 0 gives 0xC1 0x12 0x12 for the pair and 0xC1 0xC5 for a byte that
  // needs a marker; row 1 starts afresh with 0xC2 0x00 0x00 for its three zeros.
  EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + static_cast<long>(tail)),
            (Bytes{0xC1, 0x12, 0x12, 0xC1, 0xC5, 0xC2, 0x00, 0x00}));
  EXPECT_EQ(file[tail], 0x0C);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(file[tail + 1 + 3 * i], descriptor_.Palette[i].Red);
    EXPECT_EQ(file[tail + 2 + 3 * i], descriptor_.Palette[i].Green);
    EXPECT_EQ(file[tail + 3 + 3 * i], descriptor_.Palette[i].Blue);
  }
}

TEST_F(PcxSaveTest, TwentyFourBitFileHasThreePlanesRedFirstAndNoPalette) {
  Picture p;
  p.Width = 2;
  p.Height = 1;
  // The bytes mirror the 24-bit loading test. All are distinct and below 0xC0, so they are stored
  // as literals and the order of the planes can be read straight from the file.
  p.Rows = {{5, 3, 1, 6, 4, 2}};  // blue, green, red
  ASSERT_EQ(Save(p, 24), IMG_OK);
  const Bytes file = ReadFileBytes(path_);
  EXPECT_EQ(file[65], 3);
  EXPECT_EQ(file[66], 2);
  EXPECT_EQ(Bytes(file.begin() + 128, file.end()), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(PcxSaveTest, CaptionsEveryTwentyRowsAndAtTheEnd) {
  for (std::uint16_t bits : {8, 24}) {
    // Made anew for each depth and before Save, so that it catches the first caption. With 100
    // rows the row number and the percentage are the same.
    CaptionRecorder log;
    ASSERT_EQ(Save(RandomPicture(4, 100, 1), bits), IMG_OK);
    std::vector<std::string> expected;
    for (const char* p : {"0", "20", "40", "60", "80", "100"}) {
      expected.push_back("Orvanel - Writing " + path_ + ": " + p + "%");
    }
    EXPECT_EQ(log.Captions, expected);
    log.Captions.clear();
    ImageDescriptor d{};
    ASSERT_EQ(ReadPcxInfo(d, path_.c_str()), IMG_OK);
    ASSERT_EQ(LoadPcx(d, path_.c_str()), IMG_OK);
    // Both words have seven letters. The first match is the one in the caption's fixed text,
    // because that comes before the path.
    for (auto& e : expected) e.replace(e.find("Writing"), 7, "Loading");
    EXPECT_EQ(log.Captions, expected);
  }
}

TEST_F(PcxSaveTest, RoundTripsThroughTheReader) {
  struct Case {
    std::uint32_t Width, Height;
    std::uint16_t Bits;
  };
  // 1024 is the widest picture that is accepted, and 1 x 1 the smallest. A depth of 5 is also
  // saved as an 8-bit file, which is why the reader reports 8 for it.
  for (const Case& c : {Case{1, 1, 24}, Case{1024, 4, 24}, Case{333, 17, 24}, Case{1, 1, 8},
                        Case{1024, 4, 8}, Case{77, 30, 8}, Case{5, 5, 5}}) {
    SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << "x" << c.Bits);
    const Picture picture = RandomPicture(c.Width, c.Height, c.Width + c.Bits);
    ASSERT_EQ(Save(picture, c.Bits), IMG_OK);
    ImageDescriptor d{};
    ASSERT_EQ(ReadPcxInfo(d, path_.c_str()), IMG_OK);
    EXPECT_EQ(d.Width, c.Width);
    EXPECT_EQ(d.Height, c.Height);
    EXPECT_EQ(d.BitsPerPixel, c.Bits == 24 ? 24 : 8);
    SinkRecord log;
    BeginRecording(log, d);
    ASSERT_EQ(LoadPcx(d, path_.c_str()), IMG_OK);
    ASSERT_EQ(log.Delivered.size(), c.Height);
    for (std::uint32_t y = 0; y < c.Height; ++y) {
      Bytes expected = picture.Rows[y];
      // Eight bits cannot keep the original colours, so the expected row is rebuilt from the index
      // that GridIndex picks for each pixel and the palette used for saving.
      if (c.Bits != 24) {
        // Shown through the grid palette: the colour of each pixel's grid index.
        for (std::uint32_t x = 0; x < c.Width; ++x) {
          const std::uint8_t index = GridIndex(&picture.Rows[y][3 * x], 1, 4);
          const PaletteEntry& e = descriptor_.Palette[index];
          expected[3 * x] = e.Blue;
          expected[3 * x + 1] = e.Green;
          expected[3 * x + 2] = e.Red;
        }
      }
      ASSERT_EQ(log.Delivered[y], expected) << y;
    }
  }
}

TEST_F(PcxSaveTest, EveryFailureLeavesNoFileAndKeepsAnEarlierOne) {
  struct Case {
    const char* Name;
    std::int16_t Expected;
    // Changes the descriptor or the source after both are set up. It is null for the file faults,
    // which need no such change.
    void (*Prepare)(ImageDescriptor&, SourceRecord&);
    FileFaults Faults{};
  };
  const Case ownCases[] = {
      {"1025 wide", IMG_ERR_NOMEM, [](ImageDescriptor& d, SourceRecord&) { d.Width = 1025; }},
      {"4 bits", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.BitsPerPixel = 4; }},
      {"16 bits", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.BitsPerPixel = 16; }},
      {"32 bits", IMG_ERR_WRITE, [](ImageDescriptor& d, SourceRecord&) { d.BitsPerPixel = 32; }},
      {"source stops", IMG_ABORTED, [](ImageDescriptor&, SourceRecord& s) { s.StopAt = 3; }},
  };
  std::vector<Case> cases(ownCases, ownCases + std::size(ownCases));
  for (const WriterFileFault& f : kWriterFileFaults)
    cases.push_back({f.Name, f.Expected, nullptr, f.Faults});
  const Picture picture = RandomPicture(30, 6, 2);
  const std::string path = dir_.Path("out.pcx");
  const Bytes earlier = {'o', 'l', 'd'};
  for (std::uint16_t bits : {8, 24}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.Name << " " << bits);
      // Written again for each case, so that every save starts with an earlier file that it could
      // damage.
      WriteFileBytes(path, earlier);
      ImageDescriptor d{};
      d.Width = 30;
      d.Height = 6;
      d.BitsPerPixel = bits;
      SourceRecord source;
      BeginSource(source, picture, d);
      if (c.Prepare != nullptr) c.Prepare(d, source);
      // The faults are in force for the save alone and are cleared before the checks below use
      // files themselves.
      SetFileFaults(c.Faults);
      EXPECT_EQ(SavePcx(d, path.c_str()), c.Expected);
      ClearFileFaults();
      EXPECT_EQ(ReadFileBytes(path), earlier);
      // The exact listing also shows that no temporary file stays in the folder.
      EXPECT_EQ(dir_.Files(), std::vector<std::string>{"out.pcx"});
      EXPECT_EQ(OpenFileCount(), 0);
    }
  }
  // A file beyond the output buffer fails in the middle of the rows.
  const Picture big = RandomPicture(1024, 100, 3);
  for (int n = 1; n <= 3; ++n) {
    ImageDescriptor d{};
    d.Width = 1024;
    d.Height = 100;
    d.BitsPerPixel = 24;
    SourceRecord source;
    BeginSource(source, big, d);
    SetFileFaults({0, 0, n, 0, 0, 0});
    EXPECT_EQ(SavePcx(d, dir_.Path("big.pcx").c_str()), IMG_ERR_WRITE) << n;
    ClearFileFaults();
    EXPECT_FALSE(FileExists(dir_.Path("big.pcx")));
  }
  // The folder x does not exist, so the output cannot be created. The static descriptor outlives
  // the lambda and gives SavePcx an object to refer to.
  EXPECT_EQ(SavePcx(
                *[] {
                  static ImageDescriptor d{};
                  return &d;
                }(),
                dir_.Path("x/y.pcx").c_str()),
            IMG_ERR_CREATE);
}

}  // namespace
}  // namespace gifpcx

namespace gifpcx {
namespace {

// The first read brings in the header, so its failure is a format error for both functions. Later
// failures cut off the rows and concern LoadPcx alone; a 24-bit header needs nothing from further
// on. The picture has 1024 x 60 x 3 = 184320 bytes before coding, enough to need several reads.
TEST_F(PcxSaveTest, FailedReadsEndTheFileEarly) {
  ASSERT_EQ(Save(RandomPicture(1024, 60, 5), 24), IMG_OK);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ImageDescriptor d{};
    ASSERT_EQ(ReadPcxInfo(d, path_.c_str()), IMG_OK);
    SetFileFaults({0, n, 0, 0, 0, 0});
    EXPECT_EQ(LoadPcx(d, path_.c_str()), n == 1 ? IMG_ERR_FORMAT : IMG_ERR_READ);
    ClearFileFaults();
    EXPECT_EQ(OpenFileCount(), 0);
    SetFileFaults({0, n, 0, 0, 0, 0});
    EXPECT_EQ(ReadPcxInfo(d, path_.c_str()), n == 1 ? IMG_ERR_FORMAT : IMG_OK);
    ClearFileFaults();
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

}  // namespace
}  // namespace gifpcx
