// Ghost compensation through orvanel-cli: --ghost on convert and batch, in the grey rule and in
// the matrix modes.
#include <cmath>
#include <string>
#include <vector>

#include "anaglyph/conversion.h"
#include "anaglyph/ghost.h"
#include "cli_runner.h"
#include "codecs/codec.h"

namespace {

// Two ways to the same pixels meet here: Convert runs the program and decodes its file, while
// Compensated calls the engine directly on the uncompensated anaglyph. Equality therefore shows
// that --ghost reaches the engine with the right leaks and channel sets; whether the rule itself
// cancels a leak is what CheckChart tests.
class CliGhostTest : public CliTest {
 protected:
  void SetUp() override {
    // The base must come first, because it creates the folder into which MakePair writes.
    CliTest::SetUp();
    MakePair(97, 31);
  }
  // The anaglyph of the pair under the options, decoded.
  std::vector<std::uint8_t> Convert(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> arguments{"convert", PathOf("left.tga"), PathOf("right.tga"),
                                       PathOf(name)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult r = Cli(arguments);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. If
    // the file's header cannot be read, the result is empty and the caller's comparison fails as
    // well.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Picture picture;
    EXPECT_TRUE(Decode(PathOf(name), picture)) << name;
    return picture.pixels;
  }
  // What the engine makes of the uncompensated anaglyph t for these eyes and leaks.
  static std::vector<std::uint8_t> Compensated(std::vector<std::uint8_t> t, double kL, double kR,
                                               std::uint8_t left, std::uint8_t right) {
    GhostRule rule;
    EXPECT_TRUE(MakeGhostRule(kL, kR, left, right, rule));
    // The whole picture goes in as a single row, 97 x 31 = 3007 pixels. That matches the program's
    // row by row work only as long as compensation looks at one pixel at a time.
    CompensateGhostRow(rule, t.data(), static_cast<std::uint32_t>(t.size() / 3));
    return t;
  }
};

TEST_F(CliGhostTest, NoLeakIsTheSameFileAndLeaksCompensateInEveryMode) {
  const RunResult plain =
      Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("a.tga")});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const RunResult zero =
      Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("z.tga"), "--ghost", "0,0"});
  ASSERT_EQ(zero.exitCode, 0) << zero.err;
  // Whole files are compared, headers included, so 0,0 must not change a single byte.
  EXPECT_EQ(ReadText(PathOf("a.tga")), ReadText(PathOf("z.tga")));

  struct Case {
    std::vector<std::string> mode;
    std::uint8_t left, right;  // the eyes' channel sets
  };
  // The sets are what the engine must be given, so a wrong one fails the comparison. In the matrix
  // case the first nine numbers belong to the left eye and the last nine to the right, in rows for
  // output red, green and blue: the left eye feeds only blue (0.3, 0.6, 0.1), the right eye only
  // red and green.
  const Case cases[] = {
      {{}, CHANNEL_RED, CHANNEL_BLUE},
      {{"--left", "g", "--right", "rb"}, CHANNEL_GREEN, CHANNEL_RED | CHANNEL_BLUE},
      // The glasses' channel sets, also where the grey rule puts the eyes elsewhere.
      {{"--glasses", "amber-blue"}, CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE},
      {{"--mode", "dubois", "--glasses", "red-cyan"}, CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE},
      {{"--mode", "agmh"}, CHANNEL_GREEN, CHANNEL_RED | CHANNEL_BLUE},
      {{"--mode", "aybc"}, CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE},
      // A matrix of one's own: each output channel goes with the eye that feeds it most.
      {{"--matrix", "0,0,0,0,0,0,0.3,0.6,0.1,1,0,0,0,1,0,0,0,0"},
       CHANNEL_BLUE,
       CHANNEL_RED | CHANNEL_GREEN},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> t = Convert("t.tga", c.mode);
    std::vector<std::string> options = c.mode;
    // Both runs share the mode options, so they differ by the compensation alone. The leaks are
    // unequal to make swapped eyes show.
    options.insert(options.end(), {"--ghost", "4.5,12"});
    const std::vector<std::uint8_t> o = Convert("o.tga", options);
    // Guards the next check: if compensation changed nothing for this pair, that check would also
    // pass with --ghost ignored.
    EXPECT_NE(o, t);
    EXPECT_EQ(o, Compensated(t, 4.5, 12, c.left, c.right)) << testing::PrintToString(c.mode);
  }
}

TEST_F(CliGhostTest, BatchCompensatesEveryPair) {
  std::filesystem::create_directories(dir / "out");
  // The folder holds one pair, which becomes number 0000. The patterns match by first letter, so a
  // new file starting with l or r would join the batch.
  const RunResult r =
      Cli({"batch", PathOf("l*.tga"), PathOf("r*.tga"), PathOf("out/G*.tga"), "--ghost", "10,3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Picture batch;
  ASSERT_TRUE(Decode(PathOf("out/G0000.tga"), batch));
  const std::vector<std::uint8_t> t = Convert("t.tga", {});
  EXPECT_EQ(batch.pixels, Compensated(t, 10, 3, CHANNEL_RED, CHANNEL_BLUE));
}

TEST_F(CliGhostTest, LeaksOutsideTheRangeAreUsageErrors) {
  // Too high, too low, not a number, one value missing, and no numbers. The nan needs its own case
  // because each ordering comparison with it is false, so a test for "below the minimum or above
  // the maximum" would let it pass.
  for (const char* leaks : {"50.5,0", "0,-1", "nan,1", "5", "a,b"}) {
    const RunResult r = Cli(
        {"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("x.tga"), "--ghost", leaks});
    EXPECT_EQ(r.exitCode, 2) << leaks;
    EXPECT_NE(r.err.find("--ghost"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("x.tga")));
  }
}

// The chart by the model: for each column, the rows of its squares (the pixels that light the
// other eye's channels fully) fall into sixteen bands from the top, k = 0, 2, ... 30 percent.
// Looking with the column's eye alone at a leak of band k, that band's squares must vanish into
// the ground, and bands three steps away must not.
struct ChartCase {
  // The two sets must not overlap: CheckChart looks for pixels with the other eye's channels at
  // 255 and its own below 255, which a shared channel could never meet.
  const char* glasses;
  std::uint8_t left, right;
};

// Undoes the sRGB coding, giving linear light from 0 to 1, because a leak adds up as light and not
// as byte values. Byte 128 gives about 0.216, not 0.5; byte 10 takes the straight part near black
// and gives about 0.003.
double Light(std::uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// The set must name at least one channel, or the result is 0 / 0. For the bytes 0, 255, 255 (blue,
// green, red) and the set red and blue it is (0 + 1) / 2 = 0.5.
double EyeMean(const std::uint8_t* p, std::uint8_t channels) {
  constexpr std::uint8_t BIT[3] = {CHANNEL_BLUE, CHANNEL_GREEN, CHANNEL_RED};
  double sum = 0;
  int n = 0;
  for (int c = 0; c < 3; ++c) {
    if (channels & BIT[c]) {
      sum += Light(p[c]);
      ++n;
    }
  }
  return sum / n;
}

void CheckChart(const Picture& chart, const ChartCase& c) {
  const int width = chart.descriptor.Width, height = chart.descriptor.Height;
  const std::uint8_t* ground = nullptr;
  for (int eye = 0; eye < 2; ++eye) {
    const std::uint8_t own = eye == 0 ? c.left : c.right;
    const std::uint8_t other = eye == 0 ? c.right : c.left;
    // One square pixel of each band, top to bottom, in this half of the chart.
    std::vector<const std::uint8_t*> bands;
    // A band starts at a row with a lit pixel that follows a row without one. Bands must thus be
    // parted by at least one unlit row, or two would count as one.
    bool previousRow = false;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* found = nullptr;
      for (int x = eye * width / 2; x < (eye + 1) * width / 2 && found == nullptr; ++x) {
        const std::uint8_t* p = &chart.pixels[3 * (static_cast<std::size_t>(y) * width + x)];
        // The ground is the first pixel with three equal bytes above 100, which passes over black
        // and dark grey. It is found once and serves both eyes.
        if (ground == nullptr && p[0] == p[1] && p[1] == p[2] && p[0] > 100) ground = p;
        bool lit = true;
        for (int ch = 0; ch < 3; ++ch) {
          const std::uint8_t bit = ch == 0 ? CHANNEL_BLUE : ch == 1 ? CHANNEL_GREEN : CHANNEL_RED;
          // For the left eye of red-cyan, green and blue must be 255 and red below it. A channel
          // in neither set, such as green for red-blue, is not looked at.
          if ((other & bit) != 0 && p[ch] != 255) lit = false;
          if ((own & bit) != 0 && p[ch] == 255) lit = false;
        }
        if (lit) found = p;
      }
      if (found != nullptr && !previousRow) bands.push_back(found);
      previousRow = found != nullptr;
    }
    // The index of a band stands for its leak below, so a missing or extra band would shift all
    // comparisons after it.
    ASSERT_EQ(bands.size(), 16u) << c.glasses << " eye " << eye;
    ASSERT_NE(ground, nullptr);
    for (int leakBand = 0; leakBand < 16; ++leakBand) {
      const double k = 0.02 * leakBand;
      // The leak falls on ground and square alike. With ground light 0.5 and k = 0.1 the ground is
      // seen as 0.55, so a square whose other channels are at 1 vanishes if its own are at 0.45.
      const double seenGround = EyeMean(ground, own) + k * EyeMean(ground, other);
      for (int b = 0; b < 16; ++b) {
        const double seen = EyeMean(bands[b], own) + k * EyeMean(bands[b], other);
        const double difference = std::abs(seen - seenGround) / seenGround;
        if (b == leakBand) {
          EXPECT_LE(difference, 0.01) << c.glasses << " eye " << eye << " band " << b;
        } else if (std::abs(b - leakBand) >= 3) {
          EXPECT_GE(difference, 0.02)
              << c.glasses << " eye " << eye << " band " << b << " leak band " << leakBand;
        }
      }
    }
  }
}

TEST_F(CliGhostTest, CalibrationChartsVanishInTheBandOfTheLeak) {
  const ChartCase cases[] = {
      {"red-blue", CHANNEL_RED, CHANNEL_BLUE},
      {"red-cyan", CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE},
      {"green-magenta", CHANNEL_GREEN, CHANNEL_RED | CHANNEL_BLUE},
      {"amber-blue", CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE},
  };
  for (const ChartCase& c : cases) {
    const RunResult r =
        Cli({"calibrate", PathOf("chart.tga"), "--glasses", c.glasses, "--size", "640x400"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture chart;
    ASSERT_TRUE(Decode(PathOf("chart.tga"), chart));
    EXPECT_EQ(chart.descriptor.Width, 640);
    EXPECT_EQ(chart.descriptor.Height, 400);
    CheckChart(chart, c);
  }
}

TEST_F(CliGhostTest, CalibrationChartIsFullHdByDefaultAndReadableByOthers) {
  const RunResult r = Cli({"calibrate", PathOf("chart.bmp")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Our decoder, as orvanel-cli does, reads pictures this wide once the limit is raised.
  SetImageWidthLimit(LARGE_IMAGE_WIDTH);
  Picture chart;
  ASSERT_TRUE(Decode(PathOf("chart.bmp"), chart));
  EXPECT_EQ(chart.descriptor.Width, 1920);
  EXPECT_EQ(chart.descriptor.Height, 1080);
  EXPECT_EQ(chart.descriptor.BitsPerPixel, 24);
  // The setting outlives this test, so it is put back for whatever runs next in the process. The
  // chart is already decoded and no longer depends on it.
  SetImageWidthLimit(MAX_IMAGE_WIDTH);
  CheckChart(chart, {"red-blue", CHANNEL_RED, CHANNEL_BLUE});
  if (testsupport::FindTool("identify").empty()) GTEST_SKIP() << "ImageMagick missing";
  const RunResult id = Shell("identify -format '%w %h %[channels]' " + Quote(PathOf("chart.bmp")));
  EXPECT_EQ(id.exitCode, 0) << id.err;
  // Only the size is compared, as the channel list after it is ImageMagick's own wording.
  EXPECT_EQ(id.out.substr(0, 9), "1920 1080");
}

TEST_F(CliGhostTest, CalibrationUsageErrors) {
  // One thing is wrong in each command. GIF is refused here although convert writes it.
  const std::vector<std::string> cases[] = {
      {"calibrate", PathOf("c.tga"), "--size", "300x240"},
      {"calibrate", PathOf("c.tga"), "--size", "640x"},
      {"calibrate", PathOf("c.tga"), "--size", "20000x1000"},
      {"calibrate", PathOf("c.tga"), "--glasses", "blue-red"},
      {"calibrate", PathOf("c.gif")},
      {"calibrate", PathOf("c.xyz")},
  };
  for (const auto& arguments : cases) {
    const RunResult r = Cli(arguments);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(arguments);
    EXPECT_NE(r.err, "");
  }
  // One check after the loop covers the four cases that name c.tga.
  EXPECT_FALSE(std::filesystem::exists(PathOf("c.tga")));
}

}  // namespace
