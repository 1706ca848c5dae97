// Round trips through each writer and reader, and the dispatch's choice of codec.
#include <gtest/gtest.h>

#include <cstring>

#include "anaglyph/conversion.h"
#include "anaglyph/grid_palette.h"
#include "app/engine/dispatch.h"
#include "codec_test_util.h"
#include "codecs/bitmap.h"
#include "codecs/targa.h"

using namespace codectest;

namespace {

// Saves a generated picture with one writer, reads it back with the matching reader and compares
// the rows, once for each entry of a table. An entry holds the save, info and load steps as
// values, so the same test body drives a codec directly or through the dispatch. The info step
// fills the descriptor, the load step then sends rows to a recorder, and the recorder's rows are
// rebuilt into a picture.
struct RoundTripCase {
  const char* Name;
  Op Save;
  Op Info;
  Op Load;
  const char* Extension;
  int Bits;
  std::uint32_t Width;
  std::uint32_t Height;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.Name;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, WriterThenReaderGivesThePictureBack) {
  const RoundTripCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Path(std::string("pic") + c.Extension);
  // Eight-bit files keep palette indices, so this picture must use grid colours or it would not
  // come back exactly. The other picture is seeded by its size: 37 x 23 gives 37 * 31 + 23 = 1170.
  const Picture picture = c.Bits == 8 ? MakeGridPicture(c.Width, c.Height)
                                      : MakePicture(c.Width, c.Height, c.Width * 31 + c.Height);
  ASSERT_EQ(SavePicture(c.Save, path, picture, c.Bits), IMG_OK);
  // Checked before reading starts, so a file left open by the writer is not blamed on the reader.
  EXPECT_EQ(OpenFileCount(), 0);
  ImageDescriptor d{};
  SinkRecord record;
  ASSERT_EQ(InfoAndLoad(c.Info, c.Load, path, d, record), IMG_OK);
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_EQ(d.Width, c.Width);
  EXPECT_EQ(d.Height, c.Height);
  EXPECT_EQ(d.BitsPerPixel, c.Bits);
  EXPECT_EQ(record.Order.size(), c.Height);
  EXPECT_TRUE(RecordedPicture(record) == picture);
  if (c.Bits == 8) {
    ImageDescriptor grid{};
    BuildGridPalette(grid, CHANNEL_RED, CHANNEL_BLUE);
    EXPECT_EQ(0, std::memcmp(grid.Palette, d.Palette, sizeof grid.Palette));
  }
}

// Names become test names and must be unique, with letters, digits and underscores. Odd widths
// make BMP pad its rows: 5 pixels are 15 bytes, stored as 16.
const RoundTripCase kRoundTrips[] = {
    {"tga24", SaveTga, ReadTgaInfo, LoadTga, ".tga", 24, 37, 23},
    {"tga8", SaveTga, ReadTgaInfo, LoadTga, ".tga", 8, 37, 23},
    {"tga24_1x1", SaveTga, ReadTgaInfo, LoadTga, ".tga", 24, 1, 1},
    {"tga24_1024", SaveTga, ReadTgaInfo, LoadTga, ".tga", 24, 1024, 3},
    {"tga8_1024", SaveTga, ReadTgaInfo, LoadTga, ".tga", 8, 1024, 3},
    {"bmp24", SaveBmp, ReadBmpInfo, LoadBmp, ".bmp", 24, 37, 23},
    {"bmp8", SaveBmp, ReadBmpInfo, LoadBmp, ".bmp", 8, 37, 23},
    {"bmp24_1x1", SaveBmp, ReadBmpInfo, LoadBmp, ".bmp", 24, 1, 1},
    {"bmp24_w5", SaveBmp, ReadBmpInfo, LoadBmp, ".bmp", 24, 5, 4},
    {"bmp8_w3", SaveBmp, ReadBmpInfo, LoadBmp, ".bmp", 8, 3, 2},
    {"bmp24_1024", SaveBmp, ReadBmpInfo, LoadBmp, ".bmp", 24, 1024, 3},
    {"bmp8_1024", SaveBmp, ReadBmpInfo, LoadBmp, ".bmp", 8, 1024, 3},
    {"dispatch_tga24", SaveImage, ReadImageInfo, LoadImage, ".TGA", 24, 20, 21},
    {"dispatch_bmp8", SaveImage, ReadImageInfo, LoadImage, ".Bmp", 8, 20, 21},
};

INSTANTIATE_TEST_SUITE_P(Codecs, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
