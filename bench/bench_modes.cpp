// Matrix-mode speed: the matrix kernels alone on one row, and whole generations from two
// 1024 x 1024 eye slots in a Dubois mode, in megapixels per second. The grey rule's figures
// are bench_generate's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "anaglyph/generate.h"
#include "anaglyph/matrix_kernels.h"
#include "anaglyph/modes.h"
#include "app/engine/slot_generation.h"
#include "bench/bench_support.h"
#include "image/image_store.h"

namespace {

constexpr std::uint16_t SIZE = 1024;
const char* const KERNELS[] = {"plain", "avx2"};

// The generator comes from the caller, so the second slot's noise goes on where the first one's
// ended and the two eyes differ.
void FillRandomSlot(std::uint8_t slot, std::mt19937& rng) {
  bench::FillRandomSlot(slot, SIZE, rng);
}

void BM_MatrixKernelRow(benchmark::State& state) {
  const char* name = KERNELS[state.range(0)];
  // A kernel this processor lacks is reported as skipped, before anything is timed.
  if (!SelectMatrixKernel(name)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  state.SetLabel(name);
  std::mt19937 rng(3);
  std::vector<std::uint8_t> left(SIZE * 3), right(SIZE * 3), out(SIZE * 3);
  for (auto& b : left) b = static_cast<std::uint8_t>(rng());
  for (auto& b : right) b = static_cast<std::uint8_t>(rng());
  // Built once outside the timed loop, so the figure covers ApplyMatrix alone.
  const MatrixArithmetic a = MakeMatrixArithmetic(FindModeCode("arcd")->Matrix);
  for (auto _ : state) {
    ApplyMatrix(left.data(), right.data(), out.data(), SIZE, a);
    benchmark::DoNotOptimize(out.data());
    // Makes the stores to out count as seen, so that the compiler cannot drop passes that write
    // the same bytes again.
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE / 1e6,
                                               benchmark::Counter::kIsRate);
  // The selection outlives this function; left forced, it would decide the kernel for whatever
  // runs next.
  SelectMatrixKernel("auto");
}
BENCHMARK(BM_MatrixKernelRow)->Arg(0)->Arg(1)->ArgName("kernel");

// Arg 0: no offset; 1: offset 17 and intensities 130 and 80.
void BM_GenerateMatrixAnaglyph(benchmark::State& state) {
  std::mt19937 rng(1);
  ResetImageStore();
  FillRandomSlot(SLOT_LEFT, rng);
  FillRandomSlot(SLOT_RIGHT, rng);
  // Both settings are global, so without these resets the run with Arg 0 could inherit 17, 130 and
  // 80 from a run with Arg 1.
  ResetConversionSettings();
  ResetModeSettings();
  ModeSettings.Mode = MODE_DUBOIS;
  ModeSettings.Glasses = GLASSES_RED_CYAN;
  if (state.range(0) == 1) {
    ConversionSettings.ImageOffset = 17;
    ConversionSettings.LeftIntensity = 130;
    ConversionSettings.RightIntensity = 80;
  }
  for (auto _ : state) {
    // Filling the slots left CurrentSlot at SLOT_RIGHT, so the target is named before each
    // generation.
    CurrentSlot = SLOT_ANAGLYPH;
    benchmark::DoNotOptimize(GenerateAnaglyph());
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * SIZE * SIZE / 1e6, benchmark::Counter::kIsRate);
  ResetModeSettings();
  ResetImageStore();
}
BENCHMARK(BM_GenerateMatrixAnaglyph)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("settings")
    ->Unit(benchmark::kMillisecond);

}  // namespace
