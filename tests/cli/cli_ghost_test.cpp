// Ghost compensation through orvanel-cli: --ghost on convert and batch, in the grey rule and in
// the matrix modes.
#include <string>
#include <vector>

#include "anaglyph/ghost.h"
#include "anaglyph/settings.h"
#include "cli_runner.h"

namespace {

class CliGhostTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    MakePair(97, 31);
  }
  // The anaglyph of the pair under the options, decoded.
  std::vector<std::uint8_t> Convert(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> arguments{"convert", PathOf("left.tga"), PathOf("right.tga"),
                                       PathOf(name)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult r = Cli(arguments);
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
  EXPECT_EQ(ReadText(PathOf("a.tga")), ReadText(PathOf("z.tga")));

  struct Case {
    std::vector<std::string> mode;
    std::uint8_t left, right;  // the eyes' channel sets
  };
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
    options.insert(options.end(), {"--ghost", "4.5,12"});
    const std::vector<std::uint8_t> o = Convert("o.tga", options);
    EXPECT_NE(o, t);
    EXPECT_EQ(o, Compensated(t, 4.5, 12, c.left, c.right)) << testing::PrintToString(c.mode);
  }
}

TEST_F(CliGhostTest, BatchCompensatesEveryPair) {
  std::filesystem::create_directories(dir / "out");
  const RunResult r =
      Cli({"batch", PathOf("l*.tga"), PathOf("r*.tga"), PathOf("out/G*.tga"), "--ghost", "10,3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Picture batch;
  ASSERT_TRUE(Decode(PathOf("out/G0000.tga"), batch));
  const std::vector<std::uint8_t> t = Convert("t.tga", {});
  EXPECT_EQ(batch.pixels, Compensated(t, 10, 3, CHANNEL_RED, CHANNEL_BLUE));
}

TEST_F(CliGhostTest, LeaksOutsideTheRangeAreUsageErrors) {
  for (const char* leaks : {"50.5,0", "0,-1", "nan,1", "5", "a,b"}) {
    const RunResult r = Cli(
        {"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("x.tga"), "--ghost", leaks});
    EXPECT_EQ(r.exitCode, 2) << leaks;
    EXPECT_NE(r.err.find("--ghost"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("x.tga")));
  }
}

}  // namespace
