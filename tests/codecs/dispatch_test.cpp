// Format dispatch: the extension rule, CurrentFilterIndex, and that each operation
// runs the chosen codec.
#include "app/engine/dispatch.h"

#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "codecs/bitmap.h"
#include "codecs/targa.h"

using namespace codectest;

namespace {

// Taken before main, so before any test has run a dispatch.
const std::uint16_t kFilterIndexAtStart = CurrentFilterIndex;

// The constant was copied during static initialisation, so this holds in whatever order the tests
// run, although other tests leave CurrentFilterIndex at 1 or 2.
TEST(Dispatch, CurrentFilterIndexStartsAt1) {
  EXPECT_EQ(kFilterIndexAtStart, 1);
}

struct ExtensionCase {
  const char* Path;
  std::uint16_t Index;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExtensionCase. Without it a case would be printed as raw bytes.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << c.Path;
}

class ExtensionRule : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionRule, ChoosesTheCodec) {
  EXPECT_EQ(FilterIndexForPath(GetParam().Path), GetParam().Index) << GetParam().Path;
}

// Only the first three characters after the last dot of the last path component count, in either
// case: "a.bmpx" gives 2, "photo.bmp.tga" gives 1. A dot in a folder name does not count, with
// either slash. Whatever is not bmp falls to 1, the empty path included.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExtensionRule,
    ::testing::Values(ExtensionCase{"PHOTO.bmp", 2}, ExtensionCase{"PHOTO.BMP", 2},
                      ExtensionCase{"photo.Bmp", 2}, ExtensionCase{"photo.bMp", 2},
                      ExtensionCase{"C:\\PICS\\LEFT.BMP", 2}, ExtensionCase{"/tmp/x/left.bmp", 2},
                      ExtensionCase{"archive.tar.bmp", 2}, ExtensionCase{"a.bmpx", 2},
                      ExtensionCase{"PHOTO.TGA", 1}, ExtensionCase{"photo.tga", 1},
                      ExtensionCase{"photo.GIF", 1}, ExtensionCase{"photo.pcx", 1},
                      ExtensionCase{"photo", 1}, ExtensionCase{"", 1}, ExtensionCase{"photo.", 1},
                      ExtensionCase{"photo.bm", 1}, ExtensionCase{"photo.bmp.tga", 1},
                      ExtensionCase{"dir.bmp/photo", 1}, ExtensionCase{"dir.bmp\\photo", 1},
                      ExtensionCase{"C:photo.bmp", 2}, ExtensionCase{".bmp", 2},
                      ExtensionCase{"photo.b\xC3\xA9p", 1}));

class DispatchTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(DispatchTest, EachOperationSetsTheIndexAndRunsTheChosenCodec) {
  const std::string bmp = dir.Path("PHOTO.bmp");
  const std::string tga = dir.Path("PHOTO.TGA");
  const Picture pic = MakePicture(3, 2);
  // The calls alternate between the two names, so each expected index differs from the one before
  // it and a call that left the index alone would show.
  ASSERT_EQ(SavePicture(SaveImage, bmp, pic, 24), IMG_OK);
  EXPECT_EQ(CurrentFilterIndex, 2);
  ASSERT_EQ(SavePicture(SaveImage, tga, pic, 24), IMG_OK);
  EXPECT_EQ(CurrentFilterIndex, 1);
  // 54 bytes of headers, then two rows of 3 * 3 = 9 bytes, each padded to 12: 54 + 24 = 78.
  EXPECT_EQ(ReadFileBytes(bmp).size(), 78u);  // a bitmap file
  // An 18-byte header and two unpadded rows of 9 bytes: 18 + 18 = 36.
  EXPECT_EQ(ReadFileBytes(tga).size(), 36u);  // a Targa file

  ImageDescriptor d{};
  ASSERT_EQ(ReadImageInfo(d, bmp.c_str()), IMG_OK);
  EXPECT_EQ(CurrentFilterIndex, 2);
  ASSERT_EQ(ReadImageInfo(d, tga.c_str()), IMG_OK);
  EXPECT_EQ(CurrentFilterIndex, 1);
  // The descriptor was last filled from the Targa file. It serves for the bitmap as well because
  // both hold the same 3 by 2 picture.
  EXPECT_EQ(LoadImage(d, bmp.c_str()), IMG_OK);
  EXPECT_EQ(CurrentFilterIndex, 2);
  EXPECT_EQ(LoadImage(d, tga.c_str()), IMG_OK);
  EXPECT_EQ(CurrentFilterIndex, 1);
}

TEST_F(DispatchTest, AFailingCallStillSetsTheIndex) {
  ImageDescriptor d{};
  // The file does not exist, so the index can only come from the name.
  EXPECT_EQ(ReadImageInfo(d, dir.Path("missing.bmp").c_str()), IMG_ERR_OPEN);
  EXPECT_EQ(CurrentFilterIndex, 2);
  EXPECT_EQ(ReadImageInfo(d, dir.Path("missing.tga").c_str()), IMG_ERR_OPEN);
  EXPECT_EQ(CurrentFilterIndex, 1);
  EXPECT_EQ(LoadImage(d, dir.Path("missing.BMP").c_str()), IMG_ERR_OPEN);
  EXPECT_EQ(CurrentFilterIndex, 2);
  // A width of 1025 makes the save fail with IMG_ERR_NOMEM, and the index must still go from 2
  // back to 1.
  d.Width = 1025;
  d.Height = 1;
  d.Source = PictureSource;
  EXPECT_EQ(SaveImage(d, dir.Path("wide.tga").c_str()), IMG_ERR_NOMEM);
  EXPECT_EQ(CurrentFilterIndex, 1);
}

TEST_F(DispatchTest, GifPcxAndNoExtensionGoToTheTargaCodec) {
  const Picture pic = MakePicture(2, 2);
  for (const char* name : {"x.gif", "x.PCX", "noext"}) {
    const std::string path = dir.Path(name);
    ASSERT_EQ(SavePicture(SaveImage, path, pic, 24), IMG_OK);
    // The size identifies the codec: 18 bytes of Targa header and 2 * 2 * 3 = 12 bytes of pixels.
    EXPECT_EQ(ReadFileBytes(path).size(), 18u + 12u) << name;
    ImageDescriptor d{};
    SinkRecord rec;
    ASSERT_EQ(InfoAndLoad(ReadImageInfo, LoadImage, path, d, rec), IMG_OK);
    EXPECT_TRUE(RecordedPicture(rec) == pic);
  }
  // A bitmap under a Targa name is read by the Targa codec: 'B' = 66 bytes of ID, type 'M'.
  const std::string bmp = dir.Path("b.bmp");
  ASSERT_EQ(SavePicture(SaveImage, bmp, pic, 24), IMG_OK);
  const std::string disguised = dir.Path("b.gif");
  // The bytes stay the same and only the name changes, so the error below shows that the extension
  // picks the codec, not the content.
  WriteFileBytes(disguised, ReadFileBytes(bmp));
  ImageDescriptor d{};
  EXPECT_EQ(ReadImageInfo(d, disguised.c_str()), IMG_ERR_FORMAT);
}

}  // namespace
