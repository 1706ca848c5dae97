// Inputs the fuzz targets found trouble with, each opened the way the program opens a picture
// (read info, refuse fewer than 8 bits, obtain the pixel block, load through PutRow): the
// result stays what it is now, every file is closed and every block given back.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "codecs/bitmap.h"
#include "codecs/file_io.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/pcx.h"
#include "codecs/png.h"
#include "codecs/targa.h"
#include "codecs/webp.h"
#include "image/image_store.h"
#include "image/memory.h"

namespace {

struct Regression {
  const char* File;  // under tests/regressions/files
  CodecOperation ReadInfo;
  CodecOperation Load;
  std::int16_t InfoResult;
  std::int16_t LoadResult;  // when read-info succeeded with 8 bits or more
  const char* What;
};

const Regression kRegressions[] = {
    {"gif-tall-interlaced-64x65344.gif", ReadGifInfo, LoadGif, IMG_OK, IMG_OK,
     "interlaced picture far taller than its data; took seconds when saved again in full"},
    {"png-truncated-text-chunk-2gb.png", ReadPngInfo, LoadPng, IMG_ERR_FORMAT, IMG_OK,
     "a text chunk cut short: the library spent 4 s and 2 GB on it before text was skipped"},
    {"webp-animated-canvas-520x38306.webp", ReadWebpInfo, LoadWebp, IMG_OK, IMG_OK,
     "360 bytes of animation on a tall canvas: the animation decoder took 9 s for its first frame"},
};

class Regressions : public ::testing::TestWithParam<Regression> {
 protected:
  static void SetUpTestSuite() { AllocGifWorkBlocks(); }
  static void TearDownTestSuite() { FreeGifWorkBlocks(); }
};

TEST_P(Regressions, OpensAsBeforeAndReleasesEverything) {
  const Regression& r = GetParam();
  const std::string path = std::string(ORVANEL_SOURCE_DIR "/tests/regressions/files/") + r.File;
  const long blocks = MemBlocksOutstanding();
  CurrentSlot = SLOT_LEFT;
  ImageSlot& slot = ImageSlots[SLOT_LEFT];
  ClearDescriptor(slot.Descriptor);
  slot.Descriptor.Sink = PutRow;
  ASSERT_EQ(r.ReadInfo(slot.Descriptor, path.c_str()), r.InfoResult) << r.What;
  EXPECT_EQ(OpenFileCount(), 0);
  if (r.InfoResult == IMG_OK && slot.Descriptor.BitsPerPixel >= 8) {
    ASSERT_TRUE(AllocSlotPixels(slot.Descriptor));
    EXPECT_EQ(r.Load(slot.Descriptor, path.c_str()), r.LoadResult) << r.What;
    EXPECT_EQ(OpenFileCount(), 0);
  }
  FreeSlot();
  EXPECT_EQ(MemBlocksOutstanding(), blocks);
}

INSTANTIATE_TEST_SUITE_P(FuzzFindings, Regressions, ::testing::ValuesIn(kRegressions),
                         [](const auto& info) {
                           std::string name = info.param.File;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
