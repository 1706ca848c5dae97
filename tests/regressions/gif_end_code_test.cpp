// The GIF writer once wrote the end code one bit too narrow when the last string code brought a
// decoder's table to the width limit; when the data then ended on a byte boundary, the file did
// not read back (LZW data ended before its end code).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/file_io.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/gif_writer.h"
#include "image/image_store.h"

namespace {

// Code size 2: the strings 6 and 7 fill the 3-bit codes, the last code makes the decoder widen,
// and the data comes to exactly six bytes.
const std::uint8_t kIndices[] = {0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1};

std::int16_t IndexSource(std::uint8_t* buffer, std::uint16_t) {
  std::memset(buffer, 0, ROW_BUFFER_SIZE);
  std::memcpy(buffer, kIndices, sizeof kIndices);
  return 0;
}

std::vector<std::uint8_t> delivered;
std::int16_t KeepRow(std::uint8_t* row, std::uint16_t) {
  delivered.assign(row, row + sizeof kIndices);
  return 0;
}

class GifEndCode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocGifWorkBlocks());
    ResetConversionSettings();
  }
  void TearDown() override {
    ResetImageStore();
    FreeGifWorkBlocks();
    std::remove(path.c_str());
  }
  std::string path = ::testing::TempDir() + "orvanel-gif-end-code.gif";
};

TEST_F(GifEndCode, LastCodeThatWidensTheDecodersTable) {
  ImageDescriptor out{};
  out.Width = sizeof kIndices;
  out.Height = 1;
  out.BitsPerPixel = 2;
  out.Source = IndexSource;
  ASSERT_EQ(SaveGif(out, path.c_str()), IMG_OK);

  ImageDescriptor in{};
  ASSERT_EQ(ReadGifInfo(in, path.c_str()), IMG_OK);
  in.Sink = KeepRow;
  delivered.clear();
  EXPECT_EQ(LoadGif(in, path.c_str()), IMG_OK);
  EXPECT_EQ(delivered, std::vector<std::uint8_t>(std::begin(kIndices), std::end(kIndices)));
}

// The fuzz input that found it: a 128 x 128 picture whose 8-bit file ended that way.
TEST_F(GifEndCode, FuzzPictureSavesAndReadsBack) {
  const std::string input =
      ORVANEL_SOURCE_DIR "/tests/regressions/files/gif-saved-end-code-one-bit-short.gif";
  CurrentSlot = SLOT_LEFT;
  ImageDescriptor& loaded = ImageSlots[SLOT_LEFT].Descriptor;
  loaded.Sink = PutRow;
  ASSERT_EQ(ReadGifInfo(loaded, input.c_str()), IMG_OK);
  ASSERT_TRUE(AllocSlotPixels(loaded));
  ASSERT_EQ(LoadGif(loaded, input.c_str()), IMG_OK);

  ImageDescriptor out = loaded;
  out.Sink = nullptr;
  out.Source = GetRow;
  BuildGridPalette(out, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  ASSERT_EQ(SaveGif(out, path.c_str()), IMG_OK);

  CurrentSlot = SLOT_RIGHT;
  ImageDescriptor& back = ImageSlots[SLOT_RIGHT].Descriptor;
  back.Sink = PutRow;
  ASSERT_EQ(ReadGifInfo(back, path.c_str()), IMG_OK);
  ASSERT_TRUE(AllocSlotPixels(back));
  EXPECT_EQ(LoadGif(back, path.c_str()), IMG_OK);
  EXPECT_EQ(OpenFileCount(), 0);

  // Every pixel comes back as the grid colour it was written as.
  std::uint8_t a[ROW_BUFFER_SIZE];
  std::uint8_t b[ROW_BUFFER_SIZE];
  for (std::uint16_t r = 0; r < out.Height; ++r) {
    CurrentSlot = SLOT_LEFT;
    GetRow(a, r);
    CurrentSlot = SLOT_RIGHT;
    GetRow(b, r);
    for (std::uint32_t x = 0; x < out.Width; ++x) {
      const PaletteEntry& e = out.Palette[GridIndex(a + 3 * x, ConversionSettings.LeftMask,
                                                    ConversionSettings.RightMask)];
      ASSERT_EQ(b[3 * x], e.Blue) << "row " << r << " pixel " << x;
      ASSERT_EQ(b[3 * x + 1], e.Green) << "row " << r << " pixel " << x;
      ASSERT_EQ(b[3 * x + 2], e.Red) << "row " << r << " pixel " << x;
    }
  }
}

}  // namespace
