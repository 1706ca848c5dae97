// Both eyes from one file through orvanel-cli: side-by-side and above/below pictures split as
// ffmpeg's stereo3d filter splits them (its mono outputs ml and mr are the reference views).
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cli_runner.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

class StereoCliTest : public CliTest {
 protected:
  // ffmpeg's test picture of width x height as name.
  void MakePicture(const std::string& name, int width, int height) const {
    const RunResult r =
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) +
              "x" + std::to_string(height) + " -frames:v 1 -pix_fmt bgr24 " + Quote(PathOf(name)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // What ffmpeg's filter graph makes of input, as a Targa file.
  void Filter(const std::string& input, const std::string& graph, const std::string& output) const {
    const RunResult r = Shell("ffmpeg -nostdin -v error -y -i " + Quote(PathOf(input)) + " -vf " +
                              Quote(graph) + " -pix_fmt bgr24 " + Quote(PathOf(output)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string Bytes(const std::string& name) const { return ReadText(PathOf(name)); }
};

bool HavePillow() {
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

// The largest difference of two anaglyph files' pixels; -1 when they differ in size or do not
// decode.
int LargestDifference(const std::string& a, const std::string& b) {
  Picture first, second;
  if (!Decode(a, first) || !Decode(b, second) || first.pixels.size() != second.pixels.size()) {
    return -1;
  }
  int largest = 0;
  for (std::size_t i = 0; i < first.pixels.size(); ++i) {
    largest = std::max(largest, std::abs(first.pixels[i] - second.pixels[i]));
  }
  return largest;
}

class PillowStereoTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    const RunResult r =
        Shell("/usr/bin/python3 " +
              Quote(std::string(ORVANEL_SOURCE_DIR) + "/tests/cli/stereo_pictures.py") + " " +
              Quote(dir.string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The anaglyph of the two eye files, as the reference.
  void Pair(const std::string& left, const std::string& right) const {
    const RunResult r = Cli({"convert", PathOf(left), PathOf(right), PathOf("pair.tga")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};

TEST_F(PillowStereoTest, MpoFramesAreTheLeftAndRightEyes) {
  Pair("mpo_left.tga", "mpo_right.tga");
  const RunResult r = Cli({"convert", PathOf("pair.mpo"), PathOf("one.tga")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int largest = LargestDifference(PathOf("one.tga"), PathOf("pair.tga"));
  EXPECT_GE(largest, 0);
  EXPECT_LE(largest, 3);
  // The eyes the other way round are far off: the order is the index's.
  Pair("mpo_right.tga", "mpo_left.tga");
  EXPECT_GT(LargestDifference(PathOf("one.tga"), PathOf("pair.tga")), 3);
}

TEST_F(PillowStereoTest, JpsHoldsTheRightEyeOnTheLeftUnlessTheLayoutSaysOtherwise) {
  Pair("jps_left.tga", "jps_right.tga");
  RunResult r = Cli({"convert", PathOf("both.jps"), PathOf("one.tga")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int largest = LargestDifference(PathOf("one.tga"), PathOf("pair.tga"));
  EXPECT_GE(largest, 0);
  EXPECT_LE(largest, 3);
  r = Cli({"convert", PathOf("both.jps"), PathOf("sbsl.tga"), "--layout", "sbsl"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Pair("jps_right.tga", "jps_left.tga");
  EXPECT_LE(LargestDifference(PathOf("sbsl.tga"), PathOf("pair.tga")), 3);
  EXPECT_GE(LargestDifference(PathOf("sbsl.tga"), PathOf("pair.tga")), 0);
}

TEST_F(PillowStereoTest, LayoutsOfAPngGiveTheAnaglyphOfItsHalvesExactly) {
  for (const char* layout : {"sbsl", "sbsr", "abl", "abr"}) {
    SCOPED_TRACE(layout);
    Pair(std::string("half_") + layout + "_left.tga", std::string("half_") + layout + "_right.tga");
    const RunResult r = Cli({"convert", PathOf("both.png"), PathOf("one.tga"), "--layout", layout});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(PathOf("one.tga")), ReadText(PathOf("pair.tga")));
  }
  // Half-width views come back to the picture's width.
  const RunResult r = Cli({"convert", PathOf("both.png"), PathOf("wide.tga"), "--layout", "sbs2l"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Picture wide;
  ASSERT_TRUE(Decode(PathOf("wide.tga"), wide));
  EXPECT_EQ(wide.descriptor.Width, 80);
  EXPECT_EQ(wide.descriptor.Height, 60);
}

TEST_F(PillowStereoTest, AnMpoWithoutTwoPicturesWritesNothing) {
  for (const char* name : {"one.mpo", "empty.mpo", "cut.mpo"}) {
    SCOPED_TRACE(name);
    const RunResult r = Cli({"convert", PathOf(name), PathOf("out.tga")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, name)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.tga")));
  }
  EXPECT_TRUE(Contains(Cli({"convert", PathOf("one.mpo"), PathOf("out.tga")}).err, "one picture"));
  EXPECT_TRUE(Contains(Cli({"convert", PathOf("cut.mpo"), PathOf("out.tga")}).err, "damaged"));
  // An MPO's eyes are its pictures: a layout is a usage error.
  const RunResult r = Cli({"convert", PathOf("pair.mpo"), PathOf("out.tga"), "--layout", "sbsl"});
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(StereoCliTest, LayoutsGiveTheAnaglyphOfFfmpegsViews) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // Even sizes, where ffmpeg splits; a width of 3 columns more than a multiple of 4 pads rows.
  MakePicture("both.tga", 70, 36);
  for (const char* layout : {"sbsl", "sbsr", "abl", "abr"}) {
    SCOPED_TRACE(layout);
    Filter("both.tga", std::string("stereo3d=") + layout + ":ml", "l.tga");
    Filter("both.tga", std::string("stereo3d=") + layout + ":mr", "r.tga");
    RunResult r = Cli({"convert", PathOf("l.tga"), PathOf("r.tga"), PathOf("pair.tga")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"convert", PathOf("both.tga"), PathOf("one.tga"), "--layout", layout});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Bytes("one.tga").empty());
    EXPECT_EQ(Bytes("one.tga"), Bytes("pair.tga"));
  }
}

TEST_F(StereoCliTest, AnOddSideLeavesItsLastColumnOrRowOut) {
  // ffmpeg refuses to split an odd width (height); the views are cut where its offsets lie,
  // width / 2 apart, so the last column (row) belongs to neither.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  MakePicture("both.tga", 71, 37);
  struct Case {
    const char* Layout;
    const char* LeftCrop;
    const char* RightCrop;
  };
  const Case cases[] = {
      {"sbsl", "crop=35:37:0:0", "crop=35:37:35:0"},
      {"sbsr", "crop=35:37:35:0", "crop=35:37:0:0"},
      {"abl", "crop=71:18:0:0", "crop=71:18:0:18"},
      {"abr", "crop=71:18:0:18", "crop=71:18:0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Layout);
    Filter("both.tga", c.LeftCrop, "l.tga");
    Filter("both.tga", c.RightCrop, "r.tga");
    RunResult r = Cli({"convert", PathOf("l.tga"), PathOf("r.tga"), PathOf("pair.tga")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"convert", PathOf("both.tga"), PathOf("one.tga"), "--layout", c.Layout});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Bytes("one.tga"), Bytes("pair.tga"));
  }
}

TEST_F(StereoCliTest, HalfViewsAreStretchedAsFfmpegScalesThem) {
  // ffmpeg's filter leaves squeezed views squeezed (it marks the pixels' aspect); stretched back
  // by its scaler (bicubic) they differ from ours (an interpolating cubic) by a level or two
  // at sharp edges, 5 at most on this fractal, a tenth of a level on average.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const RunResult made = Shell(
      "ffmpeg -nostdin -v error -y -f lavfi -i mandelbrot=size=96x64 -frames:v 1 -pix_fmt bgr24 " +
      Quote(PathOf("both.tga")));
  ASSERT_EQ(made.exitCode, 0) << made.err;
  struct Case {
    const char* Layout;
    const char* Scale;
  };
  for (const Case& c : {Case{"sbs2l", "scale=iw*2:ih"}, Case{"sbs2r", "scale=iw*2:ih"},
                        Case{"ab2l", "scale=iw:ih*2"}, Case{"ab2r", "scale=iw:ih*2"}}) {
    SCOPED_TRACE(c.Layout);
    Filter("both.tga", std::string("stereo3d=") + c.Layout + ":ml," + c.Scale, "l.tga");
    Filter("both.tga", std::string("stereo3d=") + c.Layout + ":mr," + c.Scale, "r.tga");
    RunResult r = Cli({"convert", PathOf("l.tga"), PathOf("r.tga"), PathOf("pair.tga")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"convert", PathOf("both.tga"), PathOf("one.tga"), "--layout", c.Layout});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture ours, theirs;
    ASSERT_TRUE(Decode(PathOf("one.tga"), ours));
    ASSERT_TRUE(Decode(PathOf("pair.tga"), theirs));
    // The full size: the picture's, since its sides are even.
    EXPECT_EQ(ours.descriptor.Width, 96);
    EXPECT_EQ(ours.descriptor.Height, 64);
    ASSERT_EQ(ours.pixels.size(), theirs.pixels.size());
    int largest = 0;
    double sum = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
      const int difference = std::abs(ours.pixels[i] - theirs.pixels[i]);
      largest = std::max(largest, difference);
      sum += difference;
    }
    EXPECT_LE(largest, 5);
    EXPECT_LT(sum / static_cast<double>(ours.pixels.size()), 0.25);
  }
}

TEST_F(StereoCliTest, MistakesSayWhatIsWrongAndWriteNothing) {
  MakePair(1, 8);
  const std::string picture = PathOf("left.tga"), out = PathOf("out.tga");
  struct Case {
    std::vector<std::string> Arguments;
    int Exit;
    const char* Message;
  };
  const Case cases[] = {
      {{"convert", picture}, 2, "OUTPUT"},
      {{"convert", picture, out}, 2, "--layout"},
      {{"convert", picture, out, "--layout", "sbs"}, 2, "sbsl, sbsr"},
      {{"convert", picture, PathOf("right.tga"), out, "--layout", "sbsl"}, 2, "--layout"},
      // One column holds no two views.
      {{"convert", picture, out, "--layout", "sbsl"}, 1, "too small to hold two views"},
      {{"convert", PathOf("none.tga"), out, "--layout", "abl"}, 1, "none.tga"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.Arguments) shown += a + " ";
    const RunResult r = Cli(c.Arguments);
    EXPECT_EQ(r.exitCode, c.Exit) << shown << "\n" << r.err;
    EXPECT_TRUE(Contains(r.err, c.Message)) << shown << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << shown;
  }
}

TEST_F(StereoCliTest, BatchOverOnePatternNumbersEachFile) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  MakePicture("S1.tga", 40, 20);
  MakePicture("S2.tga", 24, 30);
  std::filesystem::create_directories(dir / "out");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const RunResult r =
        Cli({"batch", PathOf("S*.tga"), PathOf("out/G*.tga"), "--layout", "sbsr", "--jobs", jobs});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "Left: S1.tga   Right: S1.tga   Anaglyph Generated!\n"
              "Left: S2.tga   Right: S2.tga   Anaglyph Generated!\nAll files converted\n");
    for (const char* n : {"1", "2"}) {
      const RunResult one = Cli({"convert", PathOf(std::string("S") + n + ".tga"),
                                 PathOf("one.tga"), "--layout", "sbsr"});
      ASSERT_EQ(one.exitCode, 0) << one.err;
      EXPECT_EQ(Bytes(std::string("out/G000") + (n[0] == '1' ? "0" : "1") + ".tga"),
                Bytes("one.tga"))
          << n;
    }
  }
  // Without a layout the pictures' format has none: a usage error before anything is read.
  const RunResult r = Cli({"batch", PathOf("S*.tga"), PathOf("out/H*.tga")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "--layout")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(PathOf("out/H0000.tga")));
}

}  // namespace
