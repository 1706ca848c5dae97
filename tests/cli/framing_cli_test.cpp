// orvanel-cli's framing options on pictures that Pillow draws.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli_runner.h"

namespace {

// Checks orvanel-cli's shift, crop, fit and align options on pictures whose right answer is known
// beforehand. Each test first has a Python script draw BMP inputs in the test's folder, then runs
// the program on them through Convert or Cli, and last decodes the Targa output or compares whole
// files. Options that find a position themselves are held against the same position given by hand,
// so both runs have to agree byte for byte. Noise and seeded random pixels make a slip of one row
// or column show up. Exit codes and stderr are checked beside the pictures.
class FramingCliTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The redirection keeps Python's import error out of the test log. A missing interpreter gives
    // a nonzero status as well, so both cases skip. A skip in SetUp keeps the test body from
    // running.
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    }
  }
  // Runs a Python script with Pillow imported as Image, ImageDraw, ImageFilter, in the folder.
  void Pillow(const std::string& script) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file below. The chdir lets the scripts save under bare names that PathOf
    // finds again.
    std::ofstream(PathOf("make.py")) << "import os, random\nfrom PIL import Image, ImageDraw, "
                                        "ImageFilter\nos.chdir("
                                     << "'" << dir.string() << "')\n"
                                     << script;
    const RunResult r = Shell("/usr/bin/python3 " + Quote(PathOf("make.py")));
    // A fatal failure returns from this helper alone; the calling test carries on after it.
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // EXPECT is used because gtest's ASSERT macros need a void function. After a failed decode the
  // caller still gets p, so the size checks in the tests have to come before any pixel is indexed.
  Picture Read(const std::string& name) const {
    Picture p;
    EXPECT_TRUE(Decode(PathOf(name), p)) << name;
    return p;
  }
  // Options go after the three paths. The exit code is left to the caller, since some tests want a
  // failure.
  RunResult Convert(const std::string& left, const std::string& right, const std::string& output,
                    const std::vector<std::string>& options) const {
    std::vector<std::string> arguments = {"convert", PathOf(left), PathOf(right), PathOf(output)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return Cli(arguments);
  }
};

TEST_F(FramingCliTest, VerticalShiftMovesTheRightEyesLine) {
  Pillow(
      "l = Image.new('RGB', (64, 48))\n"
      "r = Image.new('RGB', (64, 48))\n"
      "ImageDraw.Draw(r).line([(0, 10), (63, 10)], fill=(255, 255, 255))\n"
      "l.save('l.bmp'); r.save('r.bmp')\n");
  // The line is drawn at row 10, so these shifts put it at rows 15, 5, 10 and 47. The last is the
  // bottom row of a picture 48 high.
  for (int shift : {5, -5, 0, 37}) {
    const RunResult r = Convert("l.bmp", "r.bmp", "a.tga", {"--vshift", std::to_string(shift)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Picture a = Read("a.tga");
    ASSERT_EQ(a.descriptor.Height, 48);
    for (int y = 0; y < 48; ++y) {
      for (int x : {0, 30, 63}) {
        // The left eye is all black, so a 255 in a pixel's first byte can come from the right eye
        // alone. The rows that the shift uncovers have to be 0 too.
        EXPECT_EQ(a.pixels[(y * 64 + x) * 3], y == 10 + shift ? 255 : 0)
            << "shift " << shift << " row " << y << " column " << x;
      }
    }
  }
}

TEST_F(FramingCliTest, CropAndFitCenterGiveTheCommonArea) {
  Pillow(
      "random.seed(7)\n"
      "def noisy(w, h):\n"
      "    im = Image.new('RGB', (w, h))\n"
      "    im.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(w * h)])\n"
      "    return im\n"
      "l = noisy(64, 40); r = noisy(64, 40); l.save('l.bmp'); r.save('r.bmp')\n"
      "l = noisy(70, 50); r = noisy(64, 57); l.save('big-l.bmp'); r.save('big-r.bmp')\n"
      // What fit center lays over each other: 3 columns off the left eye, 3 rows off the right.
      "l.crop((3, 0, 67, 50)).save('cut-l.bmp'); r.crop((0, 3, 64, 53)).save('cut-r.bmp')\n");
  // --crop with --offset 10 on 64-wide eyes: columns 5..58 of the uncropped anaglyph.
  ASSERT_EQ(Convert("l.bmp", "r.bmp", "whole.tga", {"--offset", "10"}).exitCode, 0);
  // An offset of 10 leaves 64 - 10 = 54 common columns, and the kept part starts at 10 / 2 = 5.
  const RunResult r = Convert("l.bmp", "r.bmp", "crop.tga", {"--offset", "10", "--crop"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture whole = Read("whole.tga"), crop = Read("crop.tga");
  ASSERT_EQ(crop.descriptor.Width, 54);
  ASSERT_EQ(crop.descriptor.Height, 40);
  for (int y = 0; y < 40; ++y) {
    // The two pictures have different row lengths, 54 and 64 pixels, so each row is compared by
    // itself. Row 1 of the crop starts at byte 162, its match in the whole picture at (64 + 5) * 3
    // = 207.
    ASSERT_TRUE(std::equal(crop.pixels.begin() + y * 54 * 3, crop.pixels.begin() + (y + 1) * 54 * 3,
                           whole.pixels.begin() + (y * 64 + 5) * 3))
        << "row " << y;
  }

  // Fit center, then a shift, an offset and the crop, against the same steps done by hand.
  const std::vector<std::string> moves = {"--offset", "-7", "--vshift", "-2"};
  // No crop here: by-hand.tga stays 64 wide, which the row arithmetic below counts on. The common
  // area of the big pair is 64 x 50, the size of both cut pictures.
  ASSERT_EQ(Convert("cut-l.bmp", "cut-r.bmp", "by-hand.tga", moves).exitCode, 0);
  std::vector<std::string> options = moves;
  options.insert(options.end(), {"--fit", "center", "--crop"});
  const RunResult fit = Convert("big-l.bmp", "big-r.bmp", "fit.tga", options);
  ASSERT_EQ(fit.exitCode, 0) << fit.err;
  const Picture byHand = Read("by-hand.tga"), fitted = Read("fit.tga");
  // Offset -7: columns 3..59; shift -2: rows 0..47.
  ASSERT_EQ(fitted.descriptor.Width, 57);
  // 50 common rows less the 2 of the shift.
  ASSERT_EQ(fitted.descriptor.Height, 48);
  for (int y = 0; y < 48; ++y) {
    ASSERT_TRUE(std::equal(fitted.pixels.begin() + y * 57 * 3,
                           fitted.pixels.begin() + (y + 1) * 57 * 3,
                           byHand.pixels.begin() + (y * 64 + 3) * 3))
        << "row " << y;
  }
  // Top-left stays the default and equals no framing at all.
  ASSERT_EQ(Convert("big-l.bmp", "big-r.bmp", "plain.tga", {}).exitCode, 0);
  // The capitals also check that the value is taken in either case.
  ASSERT_EQ(Convert("big-l.bmp", "big-r.bmp", "top-left.tga", {"--fit", "TOP-LEFT"}).exitCode, 0);
  EXPECT_EQ(ReadText(PathOf("plain.tga")), ReadText(PathOf("top-left.tga")));
}

TEST_F(FramingCliTest, AlignMatchesTheOppositeShiftAndSaysSo) {
  // Smooth blobs under grain, cut from a taller scene: the right eye is the left moved s rows.
  Pillow(
      "random.seed(11)\n"
      "scene = Image.effect_noise((180, 240), 90).filter(ImageFilter.GaussianBlur(3))\n"
      "scene = Image.merge('RGB', [scene, scene.rotate(90), "
      "scene.transpose(Image.FLIP_LEFT_RIGHT)])\n"
      "scene.crop((0, 40, 180, 200)).save('l.bmp')\n"
      "for s in (-37, -8, 0, 3, 22, 40):\n"
      "    scene.crop((0, 40 - s, 180, 200 - s)).save('r%d.bmp' % s)\n");
  // The crops start at row 40 - s of a scene 240 high, so s may run from -40 to 40 before one
  // leaves the scene. A feature in row y of the left eye sits in row y + s of the right, and a
  // shift of -s brings it back.
  const struct {
    int s;
    const char* said;
  } cases[] = {{-37, "aligned (rows): "}, {-8, "aligned (rows): "}, {0, "not moved: "},
               {3, "aligned (rows): "},   {22, "aligned (rows): "}, {40, "aligned (rows): "}};
  for (const auto& c : cases) {
    const std::string right = "r" + std::to_string(c.s) + ".bmp";
    const RunResult shifted =
        Convert("l.bmp", right, "shift.tga", {"--vshift", std::to_string(-c.s), "--crop"});
    ASSERT_EQ(shifted.exitCode, 0) << shifted.err;
    const RunResult aligned = Convert("l.bmp", right, "align.tga", {"--align", "rows", "--crop"});
    ASSERT_EQ(aligned.exitCode, 0) << aligned.err;
    // One line, and the rows it moved the right eye down (negative: up).
    char shift[32];
    // The negation is done on the int, so s = 0 prints as 0.0 and not -0.0. Adding 0.0 makes the
    // double that %.1f needs: s = -37 gives "37.0".
    std::snprintf(shift, sizeof shift, "vertical shift %.1f rows", -c.s + 0.0);
    // rfind with position 0 can match at the very start only, which makes this a prefix test.
    EXPECT_EQ(
        aligned.err.rfind(std::string("orvanel-cli") + ": " + PathOf(right) + ": " + c.said, 0), 0u)
        << aligned.err;
    EXPECT_NE(aligned.err.find(shift), std::string::npos) << aligned.err;
    EXPECT_EQ(std::count(aligned.err.begin(), aligned.err.end(), '\n'), 1) << aligned.err;
    // -q keeps it to itself.
    EXPECT_EQ(Convert("l.bmp", right, "quiet.tga", {"--align", "rows", "-q"}).err, "");
    // Equal files mean that the alignment found exactly -s rows; a fraction of a row or a
    // different crop would change the bytes.
    EXPECT_EQ(ReadText(PathOf("align.tga")), ReadText(PathOf("shift.tga"))) << "shift " << c.s;
  }
}

TEST_F(FramingCliTest, FramingThatCannotWorkIsRefused) {
  Pillow(
      "Image.new('RGB', (40, 30), (9, 99, 199)).save('l.bmp')\n"
      "Image.new('RGB', (44, 28), (9, 99, 199)).save('r.bmp')\n");
  // The common area of the two pictures is 40 x 28, which is where the 28 and the 40 in the
  // messages come from. Cases that depend on the picture sizes end with 1, those refused for the
  // options themselves with 2.
  const struct {
    std::vector<std::string> options;
    int exitCode;
    const char* said;
  } cases[] = {
      {{"--vshift", "28"},
       1,
       "the vertical shift of 28 rows is not smaller than the picture height 28"},
      {{"--vshift", "-99999"}, 2, "--vshift"},
      {{"--align", "--vshift", "3"}, 2, "excludes"},
      {{"--fit", "middle"}, 2, "--fit"},
      {{"--crop", "--offset", "-40"},
       1,
       "cropping keeps nothing: the offset of -40 columns is not smaller than the picture width "
       "40"},
  };
  for (const auto& c : cases) {
    // Clears the path first, so the check that no output exists speaks for this run. Removing a
    // file that is not there is no error.
    std::filesystem::remove(PathOf("a.tga"));
    const RunResult r = Convert("l.bmp", "r.bmp", "a.tga", c.options);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.said << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("a.tga"))) << c.said;
  }
  // A flat pair has nothing to line up; it is left as it is and still converted.
  const RunResult flat = Convert("l.bmp", "r.bmp", "a.tga", {"--align"});
  EXPECT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_NE(flat.err.find("warning: cannot align: "), std::string::npos) << flat.err;
  // The largest shift that fits, with an offset that crop keeps one column of.
  const RunResult edge =
      Convert("l.bmp", "r.bmp", "a.tga", {"--vshift", "-27", "--crop", "--offset", "39"});
  ASSERT_EQ(edge.exitCode, 0) << edge.err;
  const Picture a = Read("a.tga");
  // 40 - 39 leaves one column and 28 - 27 one row, the smallest picture a crop can give.
  EXPECT_EQ(a.descriptor.Width, 1);
  EXPECT_EQ(a.descriptor.Height, 1);
}

TEST_F(FramingCliTest, BatchFramesEveryPair) {
  Pillow(
      "random.seed(5)\n"
      "os.makedirs('L'); os.makedirs('R')\n"
      "scene = Image.effect_noise((90, 140), "
      "80).filter(ImageFilter.GaussianBlur(2)).convert('RGB')\n"
      "for i, s in enumerate((4, -6)):\n"
      "    scene.crop((0, 20, 90, 120)).save('L/l%d.bmp' % i)\n"
      "    scene.crop((0, 20 - s, 90, 120 - s)).save('R/r%d.bmp' % i)\n");
  // Pair 0 has its right eye 4 rows lower, pair 1 has it 6 rows higher, so each pair needs a shift
  // of its own.
  const RunResult r = Cli({"batch", PathOf("L/l*.bmp"), PathOf("R/r*.bmp"), PathOf("A*.tga"),
                           "--align", "rows", "--crop", "--offset", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::size_t said0 = r.err.find(PathOf("R/r0.bmp") + ": aligned (rows): ");
  const std::size_t said1 = r.err.find(PathOf("R/r1.bmp") + ": aligned (rows): ");
  ASSERT_NE(said0, std::string::npos) << r.err;
  ASSERT_NE(said1, std::string::npos) << r.err;
  // The messages have to come in the order of the pairs, also if the second pair is done first.
  EXPECT_LT(said0, said1) << r.err;
  EXPECT_NE(r.err.find("vertical shift -4.0 rows"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vertical shift 6.0 rows"), std::string::npos) << r.err;
  const Picture first = Read("A0000.tga"), second = Read("A0001.tga");
  // Width is 90 - 4 for the offset. The heights are 100 less each pair's own shift: 100 - 4 = 96
  // and 100 - 6 = 94.
  EXPECT_EQ(first.descriptor.Width, 86);
  EXPECT_EQ(first.descriptor.Height, 96);
  EXPECT_EQ(second.descriptor.Height, 94);
  const RunResult shifted = Cli({"batch", PathOf("L/l*.bmp"), PathOf("R/r*.bmp"), PathOf("S*.tga"),
                                 "--vshift", "30", "--crop"});
  ASSERT_EQ(shifted.exitCode, 0) << shifted.err;
  // A shift given by hand holds for the later pairs too: 100 - 30 = 70 rows.
  EXPECT_EQ(Read("S0001.tga").descriptor.Height, 70);
}

}  // namespace
