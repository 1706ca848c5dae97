// Offsets and shifts beyond the picture are refused, and large shifts are taken as given, not
// wrapped in 16 bits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/cli_runner.h"

namespace {

using FramingLimits = CliTest;

TEST_F(FramingLimits, OffsetsAndShiftsThatLeaveTheEyesApartAreRefused) {
  MakePair(16, 12);
  struct Case {
    const char* Option;
    const char* Value;
    int Exit;
    const char* Says;
  };
  const Case cases[] = {
      {"--offset", "16", 1, "the offset of 16 columns is not smaller than the picture width 16"},
      {"--offset", "-50", 1, "the offset of -50 columns is not smaller than the picture width 16"},
      {"--offset", "15", 0, ""},
      {"--offset", "-15", 0, ""},
      {"--vshift", "12", 1,
       "the vertical shift of 12 rows is not smaller than the picture height 12"},
      {"--vshift", "65535", 1, "the vertical shift of 65535 rows"},
      {"--vshift", "-65535", 1, "the vertical shift of -65535 rows"},
      {"--vshift", "-11", 0, ""},
  };
  for (const Case& c : cases) {
    const RunResult r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("out.tga"),
                             "-q", c.Option, c.Value});
    EXPECT_EQ(r.exitCode, c.Exit) << c.Option << " " << c.Value << ": " << r.err;
    EXPECT_NE(r.err.find(c.Says), std::string::npos) << c.Option << " " << c.Value << ": " << r.err;
  }
}

TEST_F(FramingLimits, ShiftsPast32767AreNotWrapped) {
  MakePair(4, 40000);
  RunResult r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("down.tga"), "-q",
                     "--vshift", "33000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("up.tga"), "-q", "--vshift",
           "-32536"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadText(PathOf("down.tga")), ReadText(PathOf("up.tga")));
  // Moved 33000 rows down, the right eye's rows are black in the top 33000 rows of the output, so
  // its blue channel there is 0.
  Picture down;
  ASSERT_TRUE(Decode(PathOf("down.tga"), down));
  for (std::size_t i = 0; i < std::size_t{4} * 3 * 32999; i += 3) {
    ASSERT_EQ(down.pixels[i], 0) << "byte " << i;
  }
}

}  // namespace
