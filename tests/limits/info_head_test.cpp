// `info` reads a file's header, not the whole file: a picture followed by gigabytes is
// described within a small address space.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/cli_runner.h"

namespace fs = std::filesystem;

namespace {

using InfoHead = CliTest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

TEST_F(InfoHead, ReadsTheHeaderOfAFileWithAHugeTail) {
  if (SANITIZED) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
  const std::string convert = testsupport::FindTool("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (const char* name : {"tail.jpg", "tail.webp", "tail.jps"}) {
    const std::string path = PathOf(name);
    const std::string made = std::string(name).ends_with(".jps") ? PathOf("tail-jps.jpg") : path;
    const RunResult r = Shell(Quote(convert) + " -size 96x32 plasma:fractal " + Quote(made));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (made != path) fs::rename(made, path);
    // 3 GB of holes after the picture: read whole, it would not fit in 1 GB.
    fs::resize_file(path, 3ull << 30);
    const RunResult info =
        Shell("ulimit -v 1000000; " + testsupport::CommandLine(ORVANEL_CLI, {"info", path}));
    EXPECT_EQ(info.exitCode, 0) << name << ": " << info.err;
    EXPECT_NE(info.out.find(" 96x32 24-bit"), std::string::npos) << info.out;
    fs::remove(path);
  }
}

}  // namespace
