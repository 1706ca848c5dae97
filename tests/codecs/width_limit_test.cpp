// The run-time width limit: raised, the Targa, bitmap, GIF and PCX codecs read and write
// pictures up to LARGE_IMAGE_WIDTH wide and 65535 high; at its default they refuse 1025.
#include <gtest/gtest.h>

#include <cstdlib>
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

// Each row ties the three operations of a format to the depth it is saved at. The first three
// letters of Name double as the file extension, so a new row's name has to begin with one.
struct Codec {
  const char* Name;
  Op Info;
  Op Load;
  Op Save;
  int Bits;
};
const Codec kCodecs[] = {
    {"tga24", ReadTgaInfo, LoadTga, SaveTga, 24}, {"tga8", ReadTgaInfo, LoadTga, SaveTga, 8},
    {"bmp24", ReadBmpInfo, LoadBmp, SaveBmp, 24}, {"bmp8", ReadBmpInfo, LoadBmp, SaveBmp, 8},
    {"gif8", ReadGifInfo, LoadGif, SaveGif, 8},   {"pcx24", ReadPcxInfo, LoadPcx, SavePcx, 24},
    {"pcx8", ReadPcxInfo, LoadPcx, SavePcx, 8}};
// googletest finds this overload by argument type and prints the name in messages instead of the
// raw bytes of the struct.
void PrintTo(const Codec& c, std::ostream* os) {
  *os << c.Name;
}

class WidthLimit : public ::testing::TestWithParam<Codec> {
 protected:
  // The GIF work blocks are allocated for the other formats too, which keeps the fixture the same
  // for the whole table. A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(AllocGifWorkBlocks()); }
  // The width limit outlives a test. TearDown also runs after a failed ASSERT, so a raised limit
  // can't leak into the next test.
  void TearDown() override {
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
    FreeGifWorkBlocks();
  }
  std::string Path() const {
    // "tga24" and "tga8" both give "p.tga"; each test has its own folder, so the two don't meet.
    return dir_.Path(std::string("p.") + std::string(GetParam().Name, 3));
  }
  TempDir dir_;
};

// Pictures the 8-bit writers keep exactly: grid colours.
Picture Sample(const Codec& c, std::uint32_t width, std::uint32_t height) {
  return c.Bits == 8 ? MakeGridPicture(width, height) : MakePicture(width, height, width);
}

TEST_P(WidthLimit, RaisedLimitWritesAndReadsTheWidestAndTallestPictures) {
  const Codec& c = GetParam();
  SetImageWidthLimit(LARGE_IMAGE_WIDTH);
  ASSERT_EQ(ImageWidthLimit(), LARGE_IMAGE_WIDTH);
  // One size tries the width limit, one a middling width, and one the largest height that fits in
  // 16 bits.
  for (const auto& [width, height] :
       {std::pair<std::uint32_t, std::uint32_t>{16383, 3}, {4000, 2}, {3, 65535}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const Picture picture = Sample(c, width, height);
    ASSERT_EQ(SavePicture(c.Save, Path(), picture, c.Bits), IMG_OK);
    // The descriptor and record are new for each size, so values left from the size before can't
    // satisfy the checks.
    ImageDescriptor d{};
    SinkRecord record;
    ASSERT_EQ(InfoAndLoad(c.Info, c.Load, Path(), d, record), IMG_OK);
    EXPECT_EQ(d.Width, width);
    EXPECT_EQ(d.Height, height);
    EXPECT_TRUE(RecordedPicture(record) == picture);
  }
}

TEST_P(WidthLimit, WidthsAboveTheLimitAreRefused) {
  const Codec& c = GetParam();
  // The GIF writer reports a picture that is too wide as a write error, the other writers as out
  // of memory. The readers have no such split: line by line they are expected to give
  // IMG_ERR_NOMEM.
  const std::int16_t refused = c.Save == SaveGif ? IMG_ERR_WRITE : IMG_ERR_NOMEM;
  // The default still refuses 1025; a limit asked above the largest is the largest.
  for (const auto& [limit, width] : {std::pair<std::uint16_t, std::uint32_t>{MAX_IMAGE_WIDTH, 1025},
                                     {2000, 2001},
                                     {0xFFFF, 16384}}) {
    SCOPED_TRACE(width);
    // The limit goes up first so that a file too wide for the limit under test can be made at all.
    // 1025 and 2001 are saved here, while 16384 is refused even now.
    SetImageWidthLimit(LARGE_IMAGE_WIDTH);
    ASSERT_EQ(SavePicture(c.Save, Path(), Sample(c, width, 1), c.Bits),
              width > LARGE_IMAGE_WIDTH ? refused : IMG_OK);
    // Asking for 0xFFFF doesn't open the way for 16384: the save below still fails, as the limit
    // stops at LARGE_IMAGE_WIDTH.
    SetImageWidthLimit(limit);
    if (width <= LARGE_IMAGE_WIDTH) {
      ImageDescriptor d{};
      SinkRecord record;
      EXPECT_EQ(InfoAndLoad(c.Info, c.Load, Path(), d, record), IMG_ERR_NOMEM);
      // The refusal has to come before the sink is handed anything.
      EXPECT_TRUE(record.Order.empty());
    }
    // Without this, the file saved above would make the check for a left-over file fail. For 16384
    // there is nothing to remove, which is no error.
    std::filesystem::remove(Path());
    EXPECT_EQ(SavePicture(c.Save, Path(), Sample(c, width, 1), c.Bits), refused);
    EXPECT_FALSE(FileExists(Path()));
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, WidthLimit, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files of 16383 x 2 written by Pillow read the same as Pillow reads them, at the raised limit.
TEST(WidthLimitInterop, PillowFilesOfTheLargestWidth) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Pillow is not installed";
  }
  ASSERT_TRUE(AllocGifWorkBlocks());
  TempDir dir;
  // The fixed seed repeats the same pixels on every run. The expected picture is Pillow's own
  // reading of each file, saved as PPM, and not the random original, because a GIF holds at most
  // 256 colours a frame and can't keep them.
  const std::string script =
      "import random,sys\n"
      "from PIL import Image\n"
      "random.seed(5)\n"
      "im=Image.new('RGB',(16383,2))\n"
      "im.putdata([(random.randrange(256),random.randrange(256),random.randrange(256))"
      " for _ in range(16383*2)])\n"
      "d=sys.argv[1]\n"
      "for e in ('tga','bmp','pcx','gif'):\n"
      "  im.save(d+'/p.'+e)\n"
      "  Image.open(d+'/p.'+e).convert('RGB').save(d+'/p.'+e+'.ppm')\n";
  WriteFileBytes(dir.Path("make.py"), Bytes(script.begin(), script.end()));
  ASSERT_EQ(
      std::system(("/usr/bin/python3 " + dir.Path("make.py") + " " + dir.Root().string()).c_str()),
      0);
  SetImageWidthLimit(LARGE_IMAGE_WIDTH);
  const struct {
    const char* Extension;
    Op Info;
    Op Load;
  } readers[] = {{"tga", ReadTgaInfo, LoadTga},
                 {"bmp", ReadBmpInfo, LoadBmp},
                 {"pcx", ReadPcxInfo, LoadPcx},
                 {"gif", ReadGifInfo, LoadGif}};
  for (const auto& r : readers) {
    SCOPED_TRACE(r.Extension);
    const std::string path = dir.Path(std::string("p.") + r.Extension);
    Picture expected;
    ASSERT_TRUE(ReadPnm(path + ".ppm", expected));
    ImageDescriptor d{};
    SinkRecord record;
    ASSERT_EQ(InfoAndLoad(r.Info, r.Load, path, d, record), IMG_OK);
    EXPECT_TRUE(RecordedPicture(record) == expected);
  }
  // There is no fixture behind this test, so it puts the limit back and frees the work blocks
  // itself.
  SetImageWidthLimit(MAX_IMAGE_WIDTH);
  FreeGifWorkBlocks();
}

}  // namespace
}  // namespace codectest
