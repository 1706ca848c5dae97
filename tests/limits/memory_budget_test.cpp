// The memory budget of convert and batch: a conversion is planned from the eyes' headers and
// refused before anything is decoded when it needs more than --max-memory allows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace fs = std::filesystem;

namespace {

using MemoryBudget = CliTest;

// A flat PNG of width x height made by ImageMagick: small on disk, large once decoded.
void MakeFlatPng(const CliTest& test, const std::string& path, int width, int height) {
  const std::string convert = testsupport::FindTool("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const RunResult r =
      testsupport::RunCaptured(Quote(convert) + " -size " + std::to_string(width) + "x" +
                                   std::to_string(height) + " xc:'#806040' " + Quote(path),
                               fs::path(path).parent_path().string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  (void)test;
}

TEST_F(MemoryBudget, RefusesAPairThatNeedsMoreThanTheLimitBeforeDecodingIt) {
  // 2000 x 2000 eyes: 12 MB each decoded, the anaglyph as much again.
  MakeFlatPng(*this, PathOf("l.png"), 2000, 2000);
  if (HasFatalFailure() || IsSkipped()) return;
  MakeFlatPng(*this, PathOf("r.png"), 2000, 2000);
  RunResult r = Cli({"convert", PathOf("l.png"), PathOf("r.png"), PathOf("out.tga"), "-q",
                     "--max-memory", "16M"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("needs 34.3 MB, the limit is 16 MB; see --max-memory"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(PathOf("out.tga")));

  r = Cli({"convert", PathOf("l.png"), PathOf("r.png"), PathOf("out.tga"), "-q", "--max-memory",
           "64M"});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  // Two pairs side by side share the limit: under one that fits a single pair the second waits
  // for the first, and both are made.
  ASSERT_EQ(r.exitCode, 0);
  fs::copy_file(PathOf("l.png"), PathOf("L2.png"));
  fs::copy_file(PathOf("r.png"), PathOf("R2.png"));
  fs::rename(PathOf("l.png"), PathOf("L1.png"));
  fs::rename(PathOf("r.png"), PathOf("R1.png"));
  r = Cli({"batch", PathOf("L*.png"), PathOf("R*.png"), PathOf("G*.tga"), "-q", "--jobs", "2",
           "--threads", "2", "--max-memory", "40M"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(PathOf("G0000.tga")));
  EXPECT_TRUE(fs::exists(PathOf("G0001.tga")));
  r = Cli({"batch", PathOf("L*.png"), PathOf("R*.png"), PathOf("G*.tga"), "-q", "--jobs", "2",
           "--threads", "2", "--max-memory", "32M"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("the limit is 32 MB"), std::string::npos) << r.err;
}

TEST_F(MemoryBudget, CountsTheCoefficientsAProgressiveJpegIsDecodedThrough) {
  const std::string convert = testsupport::FindTool("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // 2000 x 2000, 4:2:0: 11.4 MB of coefficients beside the 12 MB picture when progressive.
  for (const char* interlace : {"None", "Plane"}) {
    const std::string name = std::string(interlace) + ".jpg";
    const RunResult made =
        Shell(Quote(convert) + " -size 2000x2000 plasma:fractal -seed 1 " +
              "-sampling-factor 2x2 -interlace " + interlace + " " + Quote(PathOf(name)));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const RunResult r = Cli(
        {"convert", PathOf(name), PathOf(name), PathOf("out.tga"), "-q", "--max-memory", "40M"});
    if (std::string(interlace) == "None") {
      EXPECT_EQ(r.exitCode, 0) << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.err.find("the limit is 40 MB"), std::string::npos) << r.err;
    }
  }
}

TEST_F(MemoryBudget, SizesWithoutAUnitOrBelowAMegabyteAreUsageErrors) {
  MakePair(16, 16);
  for (const char* size : {"", "12X", "-5M", "0", "1000", "512K", "nan", "infG", "1e30G"}) {
    const RunResult r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("out.tga"),
                             "--max-memory", size});
    EXPECT_EQ(r.exitCode, 2) << size << ": " << r.err;
  }
  for (const char* size : {"1M", "1024K", "1.5G", "2g", "256MB", "1048576"}) {
    const RunResult r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("out.tga"),
                             "-q", "--max-memory", size});
    EXPECT_EQ(r.exitCode, 0) << size << ": " << r.err;
  }
}

// The reported bombs: small files claiming pictures of gigabytes. Each is refused by its header
// under a small limit; under the default it is refused or converted (its memory and time are
// measured outside the tests).
struct Bomb {
  const char* File;
  bool Stereo;          // both eyes from the file
  bool OverTheDefault;  // needs more than 2 GB
};

class Bombs : public CliTest, public ::testing::WithParamInterface<Bomb> {};

// The build's ORVANEL_REPRO_DIR; an environment variable of that name overrides it.
fs::path ReproFile(const std::string& name) {
  const char* env = std::getenv("ORVANEL_REPRO_DIR");
  const fs::path dir = env != nullptr && *env != '\0' ? fs::path(env) : fs::path(ORVANEL_REPRO_DIR);
  return dir / "bombs" / name;
}

TEST_P(Bombs, AreRefusedByTheirHeadersNamingTheLimit) {
  const Bomb& bomb = GetParam();
  const fs::path file = ReproFile(bomb.File);
  if (!fs::exists(file)) GTEST_SKIP() << file << " is absent";
  MakePair(64, 48);
  std::vector<std::string> arguments{"convert", file.string()};
  if (!bomb.Stereo) arguments.push_back(PathOf("right.tga"));
  arguments.push_back(PathOf("out.png"));
  arguments.push_back("-q");
  std::vector<std::string> small = arguments;
  small.insert(small.end(), {"--max-memory", "256M"});
  RunResult r = Cli(small);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the limit is 256 MB; see --max-memory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
  if (bomb.OverTheDefault) {
    r = Cli(arguments);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("see --max-memory"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(PathOf("out.png")));
}

INSTANTIATE_TEST_SUITE_P(Repro, Bombs,
                         ::testing::Values(Bomb{"arith_min_16383x65500.jpg", false, true},
                                           Bomb{"arith_prog_16383x65500.jpg", false, true},
                                           Bomb{"arith_min_65500x16383_orient6.jpg", false, true},
                                           Bomb{"bomb_prog_grey_16383x65500.jpg", false, true},
                                           Bomb{"png_grey1_16383x65535.png", false, true},
                                           Bomb{"png_grey1_16383x65535_interlaced.png", false,
                                                true},
                                           Bomb{"webp_vp8l_flat_16383x16383.webp", false, false},
                                           Bomb{"webp_anim_vp8l_16383x16383.webp", false, true},
                                           Bomb{"arith_bomb_second.mpo", true, true},
                                           Bomb{"arith_bomb_both.mpo", true, true}),
                         [](const ::testing::TestParamInfo<Bomb>& info) {
                           std::string name;
                           for (const char* c = info.param.File; *c != '\0'; ++c)
                             name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

}  // namespace
