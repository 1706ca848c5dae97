// The value road of a conversion: which road a pair is planned into, the same file on every road,
// and failures as Error values naming the step, the file and the cause.
#include "convert/pair_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/codec.h"
#include "image/result.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

// The header, load and save functions are null in these formats. Pictures are reached through the
// codec in the last field, which is what Open passes to OpenPicture.
const ImageFormat TARGA{".tga", "TGA",   nullptr, nullptr, nullptr, false,
                        false,  nullptr, nullptr, nullptr, nullptr, &TARGA_CODEC};
const ImageFormat BITMAP{".bmp", "BMP",   nullptr, nullptr, nullptr, false,
                         false,  nullptr, nullptr, nullptr, nullptr, &BITMAP_CODEC};
const ImageFormat JPEG{".jpg", "JPEG",  nullptr, nullptr, nullptr, false,
                       false,  nullptr, nullptr, nullptr, nullptr, &JPEG_CODEC};
const ImageFormat PNG{".png", "PNG",   nullptr, nullptr, nullptr, false,
                      false,  nullptr, nullptr, nullptr, nullptr, &PNG_CODEC};

const ImageFormat* ByExtension(const std::string& path, std::string& problem) {
  for (const ImageFormat* format : {&TARGA, &BITMAP, &JPEG, &PNG}) {
    const std::string extension = format->Extension;
    if (path.size() > extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
      return format;
    }
  }
  problem = path + ": no format";
  return nullptr;
}

class PairConversion : public ::testing::Test {
 protected:
  // An expectation that fails here is recorded but does not stop the test, and the caller then
  // receives null. Callers therefore have to check the pointer before they dereference it.
  std::unique_ptr<PictureReader> Open(const std::string& path, const ImageFormat& format) {
    Result<std::unique_ptr<PictureReader>> reader = OpenPicture(*format.Codec, Source{path}, {});
    EXPECT_TRUE(reader) << path;
    return reader ? std::move(reader).Value() : nullptr;
  }
  TempDir folder;
};

TEST_F(PairConversion, PlansEachPairOnceFromItsFilesAndOptions) {
  const std::string tga = folder.Path("eye.tga"), bmp = folder.Path("eye.bmp"),
                    png = folder.Path("eye.png");
  testsupport::WriteTga24(tga, 8, 6, 1);
  testsupport::WriteBmp24(bmp, 8, 6, 2);
  {
    // A PNG eye, written by our own saver.
    Result<Image> picture = Image::Make(8, 6);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(SavePicture(PNG_CODEC, picture.Value(), {}, Target{png}));
  }
  const auto l = Open(tga, TARGA), b = Open(bmp, BITMAP), p = Open(png, PNG);
  // The table below dereferences all three readers, so a failed open has to end the test here.
  ASSERT_TRUE(l && b && p);
  // Each of the other option sets differs from plain in one setting, so the road a case gets can
  // be put down to that setting alone.
  Conversion plain;
  Conversion shifted;
  shifted.Frame.VerticalShift = 2;
  Conversion eightBit;
  eightBit.TrueColor = false;
  Conversion ghost;
  ghost.Ghost = {5, 5};
  Conversion resized;
  resized.ResizeWidth = 4;
  // Holds references, so the readers and option sets must outlive the table.
  struct Case {
    const char* What;
    const PictureReader& Left;
    const PictureReader& Right;
    const ImageFormat& Output;
    const Conversion& Options;
    ConversionRoad Road;
  };
  // The output format matters as much as the eyes: a PNG eye goes by stripes to JPEG but by whole
  // pictures to Targa. A ghost alone keeps the streamed road, while a shift, a resize or 8-bit
  // output gives it up even for eyes that could stream.
  const Case cases[] = {
      {"Targa and bitmap to bitmap", *l, *b, BITMAP, plain, ConversionRoad::StreamedRows},
      {"to JPEG", *l, *b, JPEG, plain, ConversionRoad::StreamedRows},
      {"ghost is per row", *l, *l, TARGA, ghost, ConversionRoad::StreamedRows},
      {"a PNG eye to JPEG", *l, *p, JPEG, plain, ConversionRoad::JpegStripesOnArrival},
      {"a PNG eye to Targa", *p, *l, TARGA, plain, ConversionRoad::WholePictures},
      {"to PNG", *l, *b, PNG, plain, ConversionRoad::WholePictures},
      {"a shift", *l, *b, TARGA, shifted, ConversionRoad::WholePictures},
      {"8-bit output", *l, *b, BITMAP, eightBit, ConversionRoad::WholePictures},
      {"resized", *l, *b, JPEG, resized, ConversionRoad::WholePictures},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanConversion(c.Left, c.Right, c.Output, c.Options), c.Road) << c.What;
  }
}

// The streamed road and the whole pictures' road write the same bytes: eyes of one size meet at
// their top-left corners as they do centred, but centring takes the whole road.
TEST_F(PairConversion, EveryRoadWritesTheSameFile) {
  // At 37 pixels a bitmap row holds 111 bytes of colour and is padded to 112. The right eye is a
  // bitmap and one output is too, so padding is met both on reading and on writing.
  const std::string left = folder.Path("L.tga"), right = folder.Path("R.bmp");
  testsupport::WriteTga24(left, 37, 21, 3);  // odd: a bitmap's rows are padded
  testsupport::WriteBmp24(right, 37, 21, 7);
  Conversion streamed;
  streamed.Offset = 5;
  streamed.Ghost = {4, 9};
  Conversion whole = streamed;
  // With both eyes 37 by 21 there is nothing to centre, so this changes the road and not the
  // picture. Eyes of different sizes would make the two files differ for a good reason.
  whole.Frame.Fit = FIT_CENTER;
  for (const std::string extension : {".tga", ".bmp", ".png"}) {
    // The two jobs share their eyes and differ only in the output name, so the second conversion
    // cannot overwrite the file it is compared with.
    const PairJob a{left, right, folder.Path("a" + extension), {}};
    const PairJob b{left, right, folder.Path("b" + extension), {}};
    ASSERT_TRUE(ConvertPairFiles(a, streamed, ByExtension)) << extension;
    ASSERT_TRUE(ConvertPairFiles(b, whole, ByExtension)) << extension;
    EXPECT_EQ(testsupport::ReadFileBytes(a.Output), testsupport::ReadFileBytes(b.Output))
        << extension;
  }
}

TEST_F(PairConversion, FailuresNameTheStepTheFileAndTheCause) {
  const std::string good = folder.Path("good.tga"), four = folder.Path("four.bmp");
  testsupport::WriteTga24(good, 8, 6, 1);
  testsupport::WriteBmp4(four, 8, 6);
  Conversion noWeights;
  // With all three weights at zero no grey value can be formed, so this case fails while
  // generating, after both eyes were found good.
  noWeights.Grey.RedScale = noWeights.Grey.GreenScale = noWeights.Grey.BlueScale = 0;
  noWeights.Frame.VerticalShift = 1;  // the whole road
  struct Case {
    const char* What;
    PairJob Job;
    Conversion Options;
    const char* Step;
    std::string Path;
    bool Cause;
  };
  // An unknown output format belongs to no step, so its step is null, its path empty, and the
  // cause carries the explanation. A generating failure has a step but no single file to blame. In
  // the four-bit case the path must be that of the right eye, not of the good left one. For the
  // missing folder the table does not ask for a cause.
  const std::vector<Case> cases = {
      {"no format", {good, good, folder.Path("out.xyz"), {}}, {}, nullptr, "", true},
      {"missing",
       {folder.Path("none.tga"), good, folder.Path("o.tga"), {}},
       {},
       INFO_FAILED_TEXT,
       folder.Path("none.tga"),
       true},
      {"four bits", {good, four, folder.Path("o.tga"), {}}, {}, FEW_COLOURS_TEXT, four, true},
      {"no grey weight",
       {good, folder.Path("good2.tga"), folder.Path("o.tga"), {}},
       noWeights,
       GENERATE_FAILED_TEXT,
       "",
       true},
      {"no folder",
       {good, good, folder.Path("no/o.tga"), {}},
       {},
       SAVE_FAILED_TEXT,
       folder.Path("no/o.tga"),
       false},
  };
  // The table holds only paths, so this eye can be written after it, but it must exist before the
  // loop reaches the case without grey weight.
  testsupport::WriteTga24(folder.Path("good2.tga"), 8, 6, 2);
  for (const Case& c : cases) {
    const Result<void> done = ConvertPairFiles(c.Job, c.Options, ByExtension);
    // Must stop the test on an unexpected success, because the error is read from the result right
    // below.
    ASSERT_FALSE(done) << c.What;
    const Error& error = done.Failure();
    EXPECT_EQ(error.Step, c.Step) << c.What;
    EXPECT_EQ(error.Path, c.Path) << c.What;
    if (c.Cause) {
      EXPECT_FALSE(error.Cause.empty()) << c.What;
    }
    EXPECT_NE(error.Code, IMG_OK) << c.What;
  }
}

}  // namespace
