// PCX save and load at 1024 x 1024 (MB/s of 24-bit rows handed over, one core): three planes
// from a true-colour picture, and one plane with the 256-colour palette from an anaglyph-like
// one. The picture mixes runs and grain, so both kinds of code occur. Saves are timed by the
// clock, file system included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "anaglyph/settings.h"
#include "codecs/pcx.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kSize = 1024;
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kSize) * 3;

// A temporary folder that lives as long as the program and is removed with everything in it
// at exit.
struct BenchFolder {
  fs::path Path;
  BenchFolder()
      : Path(fs::temp_directory_path() /
             ("orvanel-bench-pcx-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(Path);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

const fs::path& BenchDir() {
  static const BenchFolder folder;
  return folder.Path;
}

// Runs of 1 to 24 equal pixels, every other one of random grain instead.
const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> p(kRowBytes * kSize);
    std::mt19937 rng(5);
    std::size_t i = 0;
    while (i < p.size() / 3) {
      const std::size_t run = 1 + rng() % 24;
      const std::uint32_t colour = rng();
      const bool flat = (rng() & 1) != 0;
      for (std::size_t k = 0; k < run && i < p.size() / 3; ++k, ++i) {
        const std::uint32_t c = flat ? colour : static_cast<std::uint32_t>(rng());
        p[3 * i] = static_cast<std::uint8_t>(c);
        p[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        p[3 * i + 2] = static_cast<std::uint8_t>(c >> 16);
      }
    }
    return p;
  }();
  return pixels;
}

std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number) {
  std::memcpy(buffer, Picture().data() + number * kRowBytes, kRowBytes);
  return 0;
}

std::int16_t TrivialSink(std::uint8_t* row, std::uint16_t) {
  benchmark::DoNotOptimize(row[0]);
  return 0;
}

ImageDescriptor SaveDescriptor(int bits) {
  ImageDescriptor d{};
  d.Width = kSize;
  d.Height = kSize;
  d.BitsPerPixel = static_cast<std::uint16_t>(bits);
  ResetConversionSettings();
  BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  d.Source = PictureSource;
  return d;
}

std::string PathFor(int bits) {
  return (BenchDir() / ("bench-" + std::to_string(bits) + ".pcx")).string();
}

void BM_PcxSave(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  Picture();
  const std::string path = PathFor(bits);
  for (auto _ : state) {
    // A new file each time: ext4 answers the replacing of an old one with an early writeback.
    state.PauseTiming();
    std::error_code ec;
    fs::remove(path, ec);
    ImageDescriptor d = SaveDescriptor(bits);
    state.ResumeTiming();
    if (SavePcx(d, path.c_str()) != IMG_OK) state.SkipWithError("SavePcx failed");
  }
  state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRowBytes * kSize));
}

void BM_PcxLoad(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  const std::string path = PathFor(bits);
  ImageDescriptor d = SaveDescriptor(bits);
  if (SavePcx(d, path.c_str()) != IMG_OK) state.SkipWithError("SavePcx failed");
  for (auto _ : state) {
    ImageDescriptor info{};
    if (ReadPcxInfo(info, path.c_str()) != IMG_OK) state.SkipWithError("ReadPcxInfo failed");
    info.Sink = TrivialSink;
    if (LoadPcx(info, path.c_str()) != IMG_OK) state.SkipWithError("LoadPcx failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRowBytes * kSize));
}

BENCHMARK(BM_PcxSave)
    ->ArgName("bits")
    ->Arg(24)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PcxLoad)->ArgName("bits")->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
