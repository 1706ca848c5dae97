// The live preview's work after a change in the Settings or Mode dialog: the eyes of up to 16
// megapixels (1024 x 16384, the widest and tallest an eye gets) reduced to a 640 x 480 client
// area on the first change, then the anaglyph of the reduced pair on each one. Both must stay
// well inside 50 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "anaglyph/engine.h"
#include "app/commands/live_preview.h"

namespace {

constexpr std::uint32_t EYE_WIDTH = 1024;

std::vector<std::uint8_t> EyeBlock(std::uint32_t height, std::uint8_t seed) {
  const std::size_t stride = Image::StrideFor(EYE_WIDTH);
  std::vector<std::uint8_t> block(stride * height);
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(i * 7 + seed + i / stride);
  }
  return block;
}

void BM_FirstChange(benchmark::State& state) {
  const auto height = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> left = EyeBlock(height, 1), right = EyeBlock(height, 2);
  const Conversion conversion;
  for (auto _ : state) {
    Result<Image> l =
        ReducedCopy(left.data(), Image::StrideFor(EYE_WIDTH), EYE_WIDTH, height, 640, 480);
    Result<Image> r =
        ReducedCopy(right.data(), Image::StrideFor(EYE_WIDTH), EYE_WIDTH, height, 640, 480);
    Result<Anaglyph> made = MakeAnaglyph(l.Value(), r.Value(), conversion);
    benchmark::DoNotOptimize(made);
  }
  state.counters["megapixels"] = EYE_WIDTH * static_cast<double>(height) / 1e6;
}
BENCHMARK(BM_FirstChange)->Arg(768)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_EachChange(benchmark::State& state) {
  const auto height = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> left = EyeBlock(height, 1), right = EyeBlock(height, 2);
  const std::size_t stride = Image::StrideFor(EYE_WIDTH);
  Result<Image> l = ReducedCopy(left.data(), stride, EYE_WIDTH, height, 640, 480);
  Result<Image> r = ReducedCopy(right.data(), stride, EYE_WIDTH, height, 640, 480);
  Conversion conversion;
  conversion.Mode.Mode = MODE_DUBOIS;
  conversion.Mode.Glasses = GLASSES_RED_CYAN;
  conversion.Ghost = {4, 3};
  conversion.Frame.Align = true;  // the dearest step
  for (auto _ : state) {
    Result<Anaglyph> made = MakeAnaglyph(l.Value(), r.Value(), conversion);
    benchmark::DoNotOptimize(made);
  }
}
BENCHMARK(BM_EachChange)->Arg(768)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
