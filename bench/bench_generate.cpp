// Anaglyph generation speed: whole generations from two 1024 x 1024 eye slots, and the pixel
// rule alone on one row, in megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "anaglyph/generate.h"
#include "app/engine/slot_generation.h"
#include "bench/bench_support.h"
#include "image/image_store.h"

namespace {

// Measures generation at two levels: through the image store with both eye slots filled, and as a
// bare call on three row buffers. Both take their rule from the global ConversionSettings, so
// ApplySettings must run before the timed loop. Fixed seeds give every run the same pixels.
constexpr std::uint16_t SIZE = 1024;

void FillRandomSlot(std::uint8_t slot, std::mt19937& rng) {
  bench::FillRandomSlot(slot, SIZE, rng);
}

void ApplySettings(const benchmark::State& state) {
  ResetConversionSettings();
  // Argument 0 keeps the settings as reset; 1 replaces them all.
  if (state.range(0) == 1) {
    // Every eye feeds two channels, with an offset and intensities that clip.
    ConversionSettings = {
        CHANNEL_RED | CHANNEL_GREEN, CHANNEL_GREEN | CHANNEL_BLUE, 21, 67, 12, 170, 80, 1, 17};
  }
}

void BM_GenerateAnaglyph(benchmark::State& state) {
  std::mt19937 rng(1);
  ResetImageStore();
  FillRandomSlot(SLOT_LEFT, rng);
  FillRandomSlot(SLOT_RIGHT, rng);
  ApplySettings(state);
  for (auto _ : state) {
    // Chosen on every pass, so the loop does not rely on what the call leaves in CurrentSlot.
    CurrentSlot = SLOT_ANAGLYPH;
    benchmark::DoNotOptimize(GenerateAnaglyph());
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * SIZE * SIZE / 1e6, benchmark::Counter::kIsRate);
  ResetImageStore();
}
BENCHMARK(BM_GenerateAnaglyph)->Arg(0)->Arg(1)->ArgName("settings")->Unit(benchmark::kMillisecond);

void BM_PixelRuleRow(benchmark::State& state) {
  std::mt19937 rng(2);
  // Three buffers of 3072 bytes, about 9 KB together, keep the cost of main memory out of the
  // figure.
  std::vector<std::uint8_t> left(SIZE * 3), right(SIZE * 3), out(SIZE * 3);
  for (auto& b : left) b = static_cast<std::uint8_t>(rng());
  for (auto& b : right) b = static_cast<std::uint8_t>(rng());
  ApplySettings(state);
  for (auto _ : state) {
    ComputeAnaglyphRow(left.data(), right.data(), out.data(), SIZE);
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the row as read, so the writes cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixelRuleRow)->Arg(0)->Arg(1)->ArgName("settings");

}  // namespace
