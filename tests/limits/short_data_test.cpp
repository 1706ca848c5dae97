// A Huffman-coded JPEG or a PNG far too short for the picture its header claims is refused by the
// header, before a row is decoded; the flattest honest pictures, near the least data a block can
// take, still convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/cli_runner.h"

namespace fs = std::filesystem;

namespace {

using ShortData = CliTest;

TEST_F(ShortData, FarTooShortFilesAreRefusedByTheirHeadersAndFlatOnesConvert) {
  const std::string convert = testsupport::FindTool("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const struct {
    const char* Name;
    const char* Made;  // ImageMagick's arguments
    bool Cut;          // the first 1500 bytes only
  } cases[] = {
      {"flat.jpg", "-size 2000x2000 xc:gray", false},
      {"flat-progressive.jpg", "-size 2000x2000 xc:gray -interlace Plane", false},
      {"flat-colour.jpg", "-size 2000x2000 xc:#336699 -sampling-factor 1x1", false},
      {"cut.jpg", "-size 2000x2000 plasma:fractal -seed 4", true},
      {"cut-progressive.jpg", "-size 2000x2000 plasma:fractal -seed 4 -interlace Plane", true},
      {"flat-1bit.png", "-size 4000x4000 xc:white -monochrome", false},
      {"flat.png", "-size 4000x4000 xc:white", false},
      {"cut.png", "-size 2000x2000 plasma:fractal -seed 4", true},
  };
  for (const auto& c : cases) {
    const std::string path = PathOf(c.Name);
    const RunResult made = Shell(Quote(convert) + " " + c.Made + " " + Quote(path));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    if (c.Cut) fs::resize_file(path, 1500);
    const RunResult r = Cli({"convert", path, path, PathOf("out.tga"), "-q"});
    if (c.Cut) {
      EXPECT_EQ(r.exitCode, 1) << c.Name;
      EXPECT_NE(r.err.find(path + ": Error getting information (" +
                           (fs::path(path).extension() == ".png" ? "PNG" : "JPEG") +
                           ": the file is far too short for its 2000 x 2000 pixels)"),
                std::string::npos)
          << c.Name << ": " << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 0) << c.Name << ": " << r.err;
    }
  }
}

}  // namespace
