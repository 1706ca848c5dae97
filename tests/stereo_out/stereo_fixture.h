// What the stereo output tests share: the CLI fixture, pictures read through ffmpeg (which
// reads every format the outputs are written in) and Pillow run on a script.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

// RGB bytes, top row first.
struct Rgb {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Bytes;
  bool operator==(const Rgb&) const = default;
  // The width x height part from (x, y).
  Rgb Part(int x, int y, int width, int height) const {
    Rgb part{width, height, {}};
    for (int r = 0; r < height; ++r) {
      const auto* row = &Bytes[(static_cast<std::size_t>(y + r) * Width + x) * 3];
      part.Bytes.insert(part.Bytes.end(), row, row + static_cast<std::size_t>(width) * 3);
    }
    return part;
  }
};

// The mean absolute difference of two pictures of one size; a large number when the sizes
// differ.
inline double MeanDifference(const Rgb& a, const Rgb& b) {
  if (a.Width != b.Width || a.Height != b.Height || a.Bytes.size() != b.Bytes.size() ||
      a.Bytes.empty()) {
    return 1e9;
  }
  double sum = 0;
  for (std::size_t i = 0; i < a.Bytes.size(); ++i) sum += std::abs(a.Bytes[i] - b.Bytes[i]);
  return sum / static_cast<double>(a.Bytes.size());
}

inline std::ostream& operator<<(std::ostream& out, const Rgb& picture) {
  return out << picture.Width << " x " << picture.Height;
}

class StereoOutTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (testsupport::FindTool("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  }

  // ffmpeg's picture of a lavfi source (testsrc ...) of width x height, then the filters after.
  void Source(const std::string& name, const std::string& source, int width, int height,
              const std::string& after = "") const {
    const std::string graph = source + "=size=" + std::to_string(width) + "x" +
                              std::to_string(height) + (after.empty() ? "" : "," + after);
    const RunResult r = Shell("ffmpeg -v error -y -f lavfi -i " + Quote(graph) +
                              " -frames:v 1 -pix_fmt rgb24 " + Quote(PathOf(name)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // Runs ffmpeg on the inputs with a filter graph; the first frame, as RGB bytes.
  Rgb Filtered(const std::vector<std::string>& inputs, const std::string& graph,
               int frame = 0) const {
    std::string command = "ffmpeg -v error -y";
    for (const std::string& input : inputs) command += " -i " + Quote(PathOf(input));
    if (!graph.empty()) command += " -filter_complex " + Quote(graph);
    if (frame > 0) command += " -vf " + Quote("select=eq(n\\," + std::to_string(frame) + ")");
    command += " -frames:v 1 -c:v ppm -f image2 " + Quote(PathOf("read.ppm"));
    const RunResult r = Shell(command);
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.err;
    return ReadPpm(PathOf("read.ppm"));
  }
  Rgb Read(const std::string& name, int frame = 0) const { return Filtered({name}, "", frame); }

  static Rgb ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, most = 0;
    in >> magic >> width >> height >> most;
    in.get();
    Rgb picture{width, height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    in.read(reinterpret_cast<char*>(picture.Bytes.data()),
            static_cast<std::streamsize>(picture.Bytes.size()));
    if (magic != "P6" || most != 255 || !in) return Rgb{};
    return picture;
  }

  // Runs /usr/bin/python3 on script (Pillow); its stdout.
  std::string Pillow(const std::string& script) const {
    std::ofstream(PathOf("check.py")) << script;
    const RunResult r = Shell("cd " + Quote(dir.string()) + " && /usr/bin/python3 check.py");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  static bool HavePillow() {
    return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
  }
};
