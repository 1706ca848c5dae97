// A file that changes between read-info and load: no loader may deliver more columns or rows
// than the slot was given for the first file, nor leave the descriptor claiming more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codec_test_util.h"
#include "codecs/bitmap.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/gif_writer.h"
#include "codecs/pcx.h"
#include "codecs/targa.h"

namespace codectest {
namespace {

// A table of info, load and save functions runs one test over four picture formats. The test reads
// a small file's header, allocates a slot for that size, and has a hook overwrite the file with a
// larger picture when the loader opens it. The load must then fail with the descriptor still
// within the small size.
struct Format {
  const char* Extension;
  Op Info;
  Op Load;
  Op Save;
};
const Format kFormats[] = {{".tga", ReadTgaInfo, LoadTga, SaveTga},
                           {".bmp", ReadBmpInfo, LoadBmp, SaveBmp},
                           {".gif", ReadGifInfo, LoadGif, SaveGif},
                           {".pcx", ReadPcxInfo, LoadPcx, SavePcx}};
// GoogleTest picks this up to show the extension instead of the struct's raw bytes.
void PrintTo(const Format& c, std::ostream* os) {
  *os << c.Extension;
}

// The next open of Target gets the bytes of Replacement first.
std::string hookTarget;
Bytes hookReplacement;
void SwapOnOpen(const char* path) {
  if (hookTarget.empty() || hookTarget != path) return;
  WriteFileBytes(hookTarget, hookReplacement);
  // Clearing the target makes the swap happen once, and the test reads the empty string as proof
  // that it ran.
  hookTarget.clear();
}

class ChangedFile : public ::testing::TestWithParam<Format> {
 protected:
  // The GIF functions need these blocks; they are allocated for the other formats as well.
  void SetUp() override { ASSERT_TRUE(AllocGifWorkBlocks()); }
  void TearDown() override {
    SetInputOpenHook(nullptr);
    ResetImageStore();
    FreeGifWorkBlocks();
  }
  TempDir dir_;
};

TEST_P(ChangedFile, LargerPictureAtLoadIsRefusedWithinTheSlot) {
  const Format& f = GetParam();
  const std::string path = dir_.Path(std::string("eye") + f.Extension);
  const std::string large = dir_.Path(std::string("large") + f.Extension);
  for (int bits : {8, 24}) {
    // The GIF writer is only run at 8 bits.
    if (f.Save == SaveGif && bits == 24) continue;
    SCOPED_TRACE(bits);
    ASSERT_EQ(SavePicture(f.Save, path, MakePicture(4, 2), bits), IMG_OK);
    ASSERT_EQ(SavePicture(f.Save, large, MakePicture(300, 40), bits), IMG_OK);

    ResetImageStore();
    CurrentSlot = SLOT_LEFT;
    ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
    d.Sink = PutRow;
    ASSERT_EQ(f.Info(d, path.c_str()), IMG_OK);
    ASSERT_TRUE(AllocSlotPixels(d));
    hookTarget = path;
    hookReplacement = ReadFileBytes(large);
    // The hook goes in after info and allocation, so the slot is sized for 4x2 when the 300x40
    // file appears.
    SetInputOpenHook(SwapOnOpen);
    const std::int16_t result = f.Load(d, path.c_str());
    SetInputOpenHook(nullptr);
    EXPECT_TRUE(hookTarget.empty()) << "the load did not open the file";
    EXPECT_TRUE(result == IMG_ERR_READ || result == IMG_ERR_FORMAT) << result;
    EXPECT_LE(d.Width, 4);
    EXPECT_LE(d.Height, 2);
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

// Skipping the dot turns ".tga" into "tga", since test names may not contain dots.
INSTANTIATE_TEST_SUITE_P(Loaders, ChangedFile, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.Extension + 1); });

}  // namespace
}  // namespace codectest
