// Runs orvanel-cli (or another program) through the shell and collects what it did.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/bitmap.h"
#include "codecs/targa.h"
#include "image/image_store.h"
#include "support/tools.h"

using testsupport::Quote;
using testsupport::ReadText;
using testsupport::RunResult;

// A fresh folder per test, removed afterwards.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("orvanel-cli-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string PathOf(const std::string& name) const { return (dir / name).string(); }

  // Runs the shell command line; stdout and stderr go to files, stdin is empty.
  RunResult Shell(const std::string& commandLine) const {
    return testsupport::RunCaptured(commandLine, dir.string());
  }
  RunResult Cli(const std::vector<std::string>& arguments) const {
    return Shell(testsupport::CommandLine(ORVANEL_CLI, arguments));
  }
  // The synthetic pair, width x height, as left.tga and right.tga in the folder.
  void MakePair(int width, int height) const {
    const RunResult r = Shell(Quote(ORVANEL_PAIR_TOOL) + " " + Quote(PathOf("left.tga")) + " " +
                              Quote(PathOf("right.tga")) + " " + std::to_string(width) + " " +
                              std::to_string(height));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  std::filesystem::path dir;
};

// A picture decoded by our own codecs: width * 3 bytes a row, top row first.
struct Picture {
  ImageDescriptor descriptor{};
  std::vector<std::uint8_t> pixels;
};

inline Picture* decoding = nullptr;
inline std::int16_t CollectRow(std::uint8_t* row, std::uint16_t r) {
  const std::size_t bytes = decoding->descriptor.Width * 3u;
  std::copy_n(row, bytes, decoding->pixels.begin() + static_cast<std::ptrdiff_t>(r * bytes));
  return 0;
}

inline bool Decode(const std::string& path, Picture& picture) {
  std::string extension = path.size() > 4 ? path.substr(path.size() - 4) : "";
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool bmp = extension == ".bmp";
  picture = Picture{};
  if ((bmp ? ReadBmpInfo : ReadTgaInfo)(picture.descriptor, path.c_str()) != IMG_OK) return false;
  picture.pixels.assign(picture.descriptor.Width * 3u * picture.descriptor.Height, 0);
  picture.descriptor.Sink = CollectRow;
  decoding = &picture;
  const bool ok = (bmp ? LoadBmp : LoadTga)(picture.descriptor, path.c_str()) == IMG_OK;
  decoding = nullptr;
  return ok;
}
