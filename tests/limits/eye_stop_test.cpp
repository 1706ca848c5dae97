// When one eye's decoding fails, the other's stops: the right eye's file is not read to its end
// before the left eye's error is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/cli_runner.h"

namespace fs = std::filesystem;

namespace {

using EyeStop = CliTest;

// Bytes read from files whose name ends in name, from strace -y's lines "read(5</path>, ...) = n".
std::uint64_t BytesReadOf(const std::string& trace, const std::string& name) {
  std::istringstream lines(trace);
  std::uint64_t total = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t read = line.find("read(");
    if (read == std::string::npos || line.find(name + ">") == std::string::npos) continue;
    const std::size_t equals = line.rfind(") = ");
    if (equals == std::string::npos) continue;
    total += std::strtoull(line.c_str() + equals + 4, nullptr, 10);
  }
  return total;
}

TEST_F(EyeStop, TheRightEyeStopsWhenTheLeftFails) {
  const std::string convert = testsupport::FindTool("convert");
  if (convert.empty() || testsupport::FindTool("strace").empty()) {
    GTEST_SKIP() << "ImageMagick or strace is missing";
  }
  // A left eye that fails a third of the way down, and a right eye of noise that takes far
  // longer to decode.
  const RunResult made =
      Shell(Quote(convert) + " -size 4000x3000 plasma:fractal -seed 6 " +
            Quote(PathOf("whole.jpg")) + " && " + Quote(convert) +
            " -size 4000x3000 xc:gray +noise Random " + Quote(PathOf("right.png")));
  ASSERT_EQ(made.exitCode, 0) << made.err;
  fs::copy_file(PathOf("whole.jpg"), PathOf("left.jpg"));
  fs::resize_file(PathOf("left.jpg"), fs::file_size(PathOf("whole.jpg")) / 3);
  const RunResult r = Shell(
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -y -e trace=read "
      "-o " +
      Quote(PathOf("trace")) + " " +
      testsupport::CommandLine(ORVANEL_CLI, {"convert", PathOf("left.jpg"), PathOf("right.png"),
                                             PathOf("out.tga"), "-q"}));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(PathOf("left.jpg") + ": Error reading file"), std::string::npos) << r.err;
  const std::uint64_t read = BytesReadOf(ReadText(PathOf("trace")), "right.png");
  EXPECT_LT(read, fs::file_size(PathOf("right.png")) / 2) << read << " bytes read";
}

}  // namespace
