// A kept side of --resize follows from the picture's stored size on every road: a JPEG that
// its library decodes at 1/8 first gets the size a PNG of the same size gets.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_runner.h"

namespace {

using ResizeRounding = CliTest;

TEST_F(ResizeRounding, KeptSidesAreTheSameForEveryFormat) {
  const std::string convert = testsupport::FindTool("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // 1001 x 1000: at 1/8 it is 126 x 125, whose ratio rounds 100 wide to 99 rows.
  for (const char* name : {"eye.jpg", "eye.png", "eye.webp"}) {
    const RunResult made =
        Shell(Quote(convert) + " -size 1001x1000 plasma:fractal -seed 3 " + Quote(PathOf(name)));
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  const struct {
    const char* Request;
    const char* Size;
  } cases[] = {{"100x0", "100x100"}, {"x99", "99x99"}, {"125x", "125x125"}, {"0x250", "250x250"}};
  for (const char* name : {"eye.jpg", "eye.png", "eye.webp"}) {
    for (const auto& c : cases) {
      const RunResult r = Cli(
          {"convert", PathOf(name), PathOf(name), PathOf("out.tga"), "-q", "--resize", c.Request});
      ASSERT_EQ(r.exitCode, 0) << name << " " << c.Request << ": " << r.err;
      const RunResult info = Cli({"info", PathOf("out.tga")});
      EXPECT_NE(info.out.find(std::string("TGA ") + c.Size + " "), std::string::npos)
          << name << " --resize " << c.Request << ": " << info.out;
    }
  }
}

}  // namespace
