// --output-layout on real eyes, against ffmpeg's stereo3d filter given the same two eyes side by
// side, and against the anaglyph's own framing.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/output_layout.h"
#include "tests/stereo_out/stereo_fixture.h"

namespace {

using LayoutTest = StereoOutTest;

// Eyes of even and odd sizes (ffmpeg takes the pair side by side, so any eye size).
const int SIZES[][2] = {{40, 30}, {37, 23}};

// A full-size layout only moves pixels and PNG loses nothing, so the result has to equal the
// filter's output exactly, with no tolerance.
TEST_F(LayoutTest, FullSizeLayoutsPlaceEveryPixelAsStereo3dDoes) {
  for (const auto& size : SIZES) {
    // Two different pictures, so that any eye or pixel out of place shows.
    Source("left.png", "testsrc", size[0], size[1]);
    Source("right.png", "rgbtestsrc", size[0], size[1]);
    // Each name goes unchanged to both --output-layout and stereo3d, so a layout can be listed
    // here only if both know it by the same name.
    for (const char* layout :
         {"sbsl", "sbsr", "abl", "abr", "irl", "irr", "icl", "icr", "chl", "chr", "ml", "mr"}) {
      SCOPED_TRACE(std::string(layout) + " of " + std::to_string(size[0]) + " x " +
                   std::to_string(size[1]));
      const RunResult r = Cli({"convert", PathOf("left.png"), PathOf("right.png"),
                               PathOf("out.png"), "--output-layout", layout});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // hstack joins the two eyes into one left-first picture, which is the sbsl input stereo3d
      // then rearranges. The format step before it fixes the pixels to rgb24, so the filter works
      // on whole RGB pixels.
      const Rgb expected =
          Filtered({"left.png", "right.png"},
                   std::string("[0][1]hstack,format=rgb24,stereo3d=sbsl:") + layout);
      // An empty reference would prove nothing about the layout, so the test stops here.
      ASSERT_GT(expected.Width, 0);
      const Rgb ours = Read("out.png");
      EXPECT_EQ(ours.Width, expected.Width);
      EXPECT_EQ(ours.Height, expected.Height);
      EXPECT_TRUE(ours == expected);
    }
  }
}

TEST_F(LayoutTest, HalfLayoutsAreEachViewAreaAveragedToHalfItsSide) {
  for (const auto& size : SIZES) {
    // A smooth pair whose eyes differ everywhere: a view in the other's place is far off.
    Source("left.png", "nullsrc", size[0], size[1],
           "format=rgb24,geq=r='X*255/W':g='Y*255/H':b='128'");
    Source("right.png", "nullsrc", size[0], size[1],
           "format=rgb24,geq=r='255-Y*255/H':g='X*255/W':b='40'");
    // Each view is halved with the odd pixel dropped and the two halves are then joined: width 37
    // gives 2 * 18 = 36 and height 23 gives 2 * 11 = 22, while 40 and 30 stay as they are.
    const int halfWidth = 2 * (size[0] / 2), halfHeight = 2 * (size[1] / 2);
    const std::string wide =
        ",scale=" + std::to_string(halfWidth) + ":" + std::to_string(size[1]) + ":flags=area";
    const std::string high =
        ",scale=" + std::to_string(size[0]) + ":" + std::to_string(halfHeight) + ":flags=area";
    // Every half layout is paired with its full-size counterpart and the squeeze that follows it:
    // side by side shrinks only the width, above-below only the height.
    const std::pair<const char*, std::string> cases[] = {{"sbs2l", "sbsl" + wide},
                                                         {"sbs2r", "sbsr" + wide},
                                                         {"ab2l", "abl" + high},
                                                         {"ab2r", "abr" + high}};
    for (const auto& [layout, reference] : cases) {
      SCOPED_TRACE(std::string(layout) + " of " + std::to_string(size[0]) + " x " +
                   std::to_string(size[1]));
      const RunResult r = Cli({"convert", PathOf("left.png"), PathOf("right.png"),
                               PathOf("out.png"), "--output-layout", layout});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const Rgb expected = Filtered({"left.png", "right.png"},
                                    "[0][1]hstack,format=rgb24,stereo3d=sbsl:" + reference);
      // Equality is too strict here: at width 37 the reference squeezes 74 columns into 36, about
      // 2.06 source columns for each output column, so weights and rounding may differ slightly.
      // Swapped eyes would still stand out, as blue alone differs by 128 - 40 = 88 levels between
      // them.
      EXPECT_LE(MeanDifference(Read("out.png"), expected), 3.0);
    }
  }
}

// The layout's views are the eyes as the anaglyph sees them: the anaglyph of the views side by
// side (no framing) is the framed anaglyph of the eyes, byte for byte.
TEST_F(LayoutTest, FramingAppliesBeforeTheLayout) {
  MakePair(64, 48);
  const std::string left = PathOf("left.tga"), right = PathOf("right.tga");
  // A larger right eye for --fit, and one moved 5 rows down for --align.
  const RunResult big = Shell(Quote(ORVANEL_PAIR_TOOL) + " " + Quote(PathOf("big_left.tga")) + " " +
                              Quote(PathOf("big.tga")) + " 71 53");
  ASSERT_EQ(big.exitCode, 0) << big.err;
  // The crop drops the bottom five rows and the pad adds five at the top, so the picture moves
  // down while its height stays 43 + 5 = 48. Only the alignment differs from the ordinary right
  // eye, not the size.
  ASSERT_EQ(Shell("ffmpeg -v error -y -i " + Quote(right) +
                  " -vf 'crop=iw:ih-5:0:0,pad=iw:ih+5:0:5' " + Quote(PathOf("low.tga")))
                .exitCode,
            0);
  // Right is the path of the right eye; Options are added to both the anaglyph command and the
  // layout command.
  struct Case {
    std::string Right;
    std::vector<std::string> Options;
  };
  // The rows cover shifts in both directions, with and without cropping, a right eye of another
  // size with and without --fit, row alignment, and a resize with one side given as 0.
  const Case cases[] = {
      {right, {"--offset", "7"}},
      {right, {"--offset", "-6", "--vshift", "3", "--crop"}},
      {PathOf("big.tga"), {"--fit", "center", "--offset", "4", "--crop"}},
      {PathOf("big.tga"), {"--vshift", "-4"}},
      {PathOf("low.tga"), {"--align=rows", "--crop"}},
      {PathOf("big.tga"), {"--resize", "40x0", "--offset", "3"}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& option : c.Options) name += option + " ";
    SCOPED_TRACE(name + c.Right);
    std::vector<std::string> anaglyph = {"convert", left, c.Right, PathOf("a.tga")};
    std::vector<std::string> layout = {"convert",         left,  c.Right, PathOf("views.tga"),
                                       "--output-layout", "sbsl"};
    // Both commands take the same framing options, so any difference in the end comes from the
    // road taken and not from the settings.
    anaglyph.insert(anaglyph.end(), c.Options.begin(), c.Options.end());
    layout.insert(layout.end(), c.Options.begin(), c.Options.end());
    const RunResult a = Cli(anaglyph);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const RunResult v = Cli(layout);
    ASSERT_EQ(v.exitCode, 0) << v.err;
    // What alignment did is said on both roads.
    EXPECT_EQ(v.err, a.err);
    // The views are already framed, so this run gets no framing options; repeating --offset 7 here
    // would shift the eyes a second time. --layout describes the input picture, where
    // --output-layout above chose the output.
    const RunResult b = Cli({"convert", PathOf("views.tga"), PathOf("b.tga"), "--layout", "sbsl"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    Picture expected, ours;
    ASSERT_TRUE(Decode(PathOf("a.tga"), expected));
    ASSERT_TRUE(Decode(PathOf("b.tga"), ours));
    // Sizes are compared before the pixels so that a cropping difference shows as numbers rather
    // than as a bare false.
    EXPECT_EQ(ours.descriptor.Width, expected.descriptor.Width);
    EXPECT_EQ(ours.descriptor.Height, expected.descriptor.Height);
    EXPECT_TRUE(ours.pixels == expected.pixels);
  }
}

TEST_F(LayoutTest, AnaglyphOptionsAndUnfitOutputsAreUsageErrors) {
  MakePair(32, 24);
  const std::string left = PathOf("left.tga"), right = PathOf("right.tga");
  // Each case holds the output name followed by its options, then a text the error message must
  // contain. The text pins down the reason for the refusal: the last case must name --wiggle-ms,
  // although its output is also a .png.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"out.png", "--output-layout", "sbsl", "--mode", "dubois"}, "--mode"},
      {{"out.png", "--output-layout", "abl", "--left", "g"}, "--left"},
      {{"out.png", "--output-layout", "irl", "--weights", "1,2,3"}, "--weights"},
      {{"out.png", "--output-layout", "chl", "--glasses", "red-cyan"}, "--glasses"},
      {{"out.png", "--output-layout", "ml", "--ghost", "5,5"}, "--ghost"},
      {{"out.bmp", "--output-layout", "sbsr", "--colors", "256"}, "--colors 256"},
      {{"out.mpo", "--mode", "color"}, "--mode"},
      {{"out.png", "--wiggle-ms", "100"}, "--wiggle-ms"},
      {{"out.png", "--output-layout", "wiggle"}, ".gif or .webp"},
      {{"out.jps", "--output-layout", "sbsl"}, "right eye's first"},
      {{"out.mpo", "--output-layout", "abl"}, "two pictures"},
      {{"out.png", "--output-layout", "sbs3"}, "is not an output layout"},
      {{"out.png", "--output-layout", "wiggle", "--wiggle-ms", "5"}, "--wiggle-ms"},
  };
  for (const auto& [arguments, text] : cases) {
    // Only the first argument is a file name and gets the test folder put before it; the rest are
    // passed on as written.
    std::vector<std::string> command = {"convert", left, right, PathOf(arguments[0])};
    command.insert(command.end(), arguments.begin() + 1, arguments.end());
    SCOPED_TRACE(testsupport::CommandLine("convert", command));
    const RunResult r = Cli(command);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    // A refused command must leave no output behind. Several cases share out.png, so a file left
    // by one of them would make the later ones fail too.
    EXPECT_FALSE(std::filesystem::exists(PathOf(arguments[0])));
  }
  // The anaglyph keeps its options, and an explicit default layout changes nothing.
  const RunResult r = Cli({"convert", left, right, PathOf("a.gif"), "--output-layout", "anaglyph",
                           "--colors", "256", "--mode", "color"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(LayoutTest, BatchWritesEveryPairAsConvertDoes) {
  std::filesystem::create_directories(dir / "l");
  std::filesystem::create_directories(dir / "r");
  std::filesystem::create_directories(dir / "o");
  // The pairs get different sizes, 40, 42 and 44 by 30, so a picture saved under another pair's
  // number can't match.
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    const RunResult r =
        Shell(Quote(ORVANEL_PAIR_TOOL) + " " + Quote(PathOf("l/L" + n + ".tga")) + " " +
              Quote(PathOf("r/R" + n + ".tga")) + " " + std::to_string(40 + 2 * i) + " 30");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // One job runs the pairs in turn and three jobs allow all three at once; the files and their
  // numbering must be the same either way.
  for (const char* jobs : {"1", "3"}) {
    for (const char* layout : {"chr", "ab2l"}) {
      SCOPED_TRACE(std::string(layout) + " with --jobs " + jobs);
      // The folder is emptied before each run, or files from the run before could stand in for
      // ones this run failed to write.
      std::filesystem::remove_all(dir / "o");
      std::filesystem::create_directories(dir / "o");
      const RunResult r = Cli({"batch", PathOf("l/L*.tga"), PathOf("r/R*.tga"), PathOf("o/S*.png"),
                               "--output-layout", layout, "-j", jobs});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.out.find("All files converted"), std::string::npos) << r.out;
      // The star in the output pattern becomes a four-digit number counted from 0, so pair 2 is
      // S0002.png. Each is compared with a single convert of the same eyes, and one.png is
      // overwritten every time.
      for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        const RunResult c = Cli({"convert", PathOf("l/L" + n + ".tga"), PathOf("r/R" + n + ".tga"),
                                 PathOf("one.png"), "--output-layout", layout});
        ASSERT_EQ(c.exitCode, 0) << c.err;
        EXPECT_TRUE(Read("o/S000" + n + ".png") == Read("one.png")) << n;
      }
    }
  }
}

// Views of one pixel side: a squeezed side stays 1 pixel, every layout has its size.
TEST(OutputLayoutValues, TinyViewsKeepEveryLayoutsSize) {
  Result<Image> left = Image::Make(1, 1), right = Image::Make(1, 1);
  ASSERT_TRUE(left && right);
  // A pixel's bytes are stored blue, green, red, so index 2 is red and index 0 is blue.
  left.Value().Row(0)[2] = 200;   // red
  right.Value().Row(0)[0] = 100;  // blue
  // Halving a side of 1 in integers gives 0, so the squeezed side has to be held at 1: the half
  // side-by-side picture is then 2 * 1 = 2 wide, as large as the full one. The mono layout shows
  // one view and keeps the size 1 x 1.
  const std::tuple<OutputLayout, std::uint32_t, std::uint32_t> cases[] = {
      {OutputLayout::SideBySideLeft, 2, 1},      {OutputLayout::HalfSideBySideLeft, 2, 1},
      {OutputLayout::HalfAboveBelowRight, 1, 2}, {OutputLayout::RowsRight, 1, 2},
      {OutputLayout::CheckerLeft, 2, 1},         {OutputLayout::MonoRight, 1, 1},
  };
  for (const auto& [layout, width, height] : cases) {
    SCOPED_TRACE(OutputLayoutName(layout));
    Result<Image> out = ComposeLayout(left.Value(), right.Value(), layout);
    ASSERT_TRUE(out) << out.Failure().Text();
    EXPECT_EQ(out.Value().Width(), width);
    EXPECT_EQ(out.Value().Height(), height);
  }
  // The animation and the anaglyph are no picture of their own here.
  EXPECT_FALSE(ComposeLayout(left.Value(), right.Value(), OutputLayout::Wiggle));
  // Views of different sizes are refused rather than stretched or cropped, so a caller has to
  // bring both eyes to one size before composing.
  Result<Image> other = Image::Make(2, 1);
  ASSERT_TRUE(other);
  EXPECT_FALSE(ComposeLayout(left.Value(), other.Value(), OutputLayout::SideBySideLeft));
}

}  // namespace
