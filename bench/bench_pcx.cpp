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
#include "app/engine/anaglyph_settings.h"
#include "bench/bench_support.h"
#include "codecs/pcx.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kSize = 1024;
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kSize) * 3;

const fs::path& BenchDir() {
  return bench::ScratchDir();
}

// Runs and grain, so that both kinds of PCX code occur.
const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> pixels = bench::RunsAndGrain(kSize, kSize, 5);
  return pixels;
}

std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number) {
  std::memcpy(buffer, Picture().data() + number * kRowBytes, kRowBytes);
  return 0;
}

using bench::TrivialSink;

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
