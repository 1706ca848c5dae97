// Ghost compensation beside the generation it follows: a 1024 x 1024 anaglyph of random eyes
// generated, then compensated in place, in the grey rule for glasses of one and of two channels
// an eye and in the colour modes; and the full computation alone on one row. Both run on one
// thread at this size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "anaglyph/modes.h"
#include "app/engine/slot_generation.h"
#include "bench/bench_support.h"
#include "image/image_store.h"

namespace {

constexpr std::uint16_t SIZE = 1024;

void FillRandomSlot(std::uint8_t slot, std::mt19937& rng) {
  bench::FillRandomSlot(slot, SIZE, rng);
}

// The colour modes by their codes (ffmpeg's matrices): the channels of an eye differ, so every
// pixel takes the full computation.
constexpr const char* COLOUR_CODES[] = {"arcc", "arch", "arcd", "agmc", "agmh",
                                        "agmd", "aybc", "aybh", "aybd"};

// Argument 0: grey with red-blue masks; 1: grey with red-cyan (the right eye sees green and
// blue); 2 and on: COLOUR_CODES.
void Prepare(benchmark::State& state) {
  std::mt19937 rng(1);
  ResetImageStore();
  ResetConversionSettings();
  ResetModeSettings();
  if (state.range(0) >= 1) ConversionSettings.RightMask = CHANNEL_GREEN | CHANNEL_BLUE;
  if (state.range(0) >= 2) {
    const char* name = COLOUR_CODES[state.range(0) - 2];
    const ModeCode* code = FindModeCode(name);
    ModeSettings = {MODE_MATRIX, code->Glasses, code->Matrix};
    state.SetLabel(name);
  }
  FillRandomSlot(SLOT_LEFT, rng);
  FillRandomSlot(SLOT_RIGHT, rng);
  CurrentSlot = SLOT_ANAGLYPH;
  GenerateAnaglyph();
}

void Report(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * SIZE * SIZE / 1e6, benchmark::Counter::kIsRate);
  ResetImageStore();
}

void BM_Generate(benchmark::State& state) {
  Prepare(state);
  for (auto _ : state) benchmark::DoNotOptimize(GenerateAnaglyph());
  Report(state);
}
// Every case: the grey rules and each colour code.
void EveryCase(benchmark::internal::Benchmark* b) {
  b->ArgName("case")->Unit(benchmark::kMillisecond)->DenseRange(0, 1 + std::size(COLOUR_CODES));
}

BENCHMARK(BM_Generate)->Apply(EveryCase);

void BM_CompensateGhost(benchmark::State& state) {
  Prepare(state);
  std::uint8_t left, right;
  GhostChannels(left, right);
  GhostRule rule;
  MakeGhostRule(6, 9, left, right, rule);
  for (auto _ : state) {
    // Compensating the same anaglyph again costs what the first pass costs.
    benchmark::DoNotOptimize(CompensateGhost(rule));
  }
  Report(state);
}
BENCHMARK(BM_CompensateGhost)->Apply(EveryCase);

// As a single picture costs: leaks that change every time, so the table of pairs that large
// grey pictures use is made anew each time (a batch with the same glasses makes it once).
void BM_CompensateGhostFirst(benchmark::State& state) {
  Prepare(state);
  std::uint8_t left, right;
  GhostChannels(left, right);
  int i = 0;
  for (auto _ : state) {
    GhostRule rule;
    MakeGhostRule(6 + 0.01 * (++i % 2), 9, left, right, rule);
    benchmark::DoNotOptimize(CompensateGhost(rule));
  }
  Report(state);
}
BENCHMARK(BM_CompensateGhostFirst)->Arg(0)->Arg(1)->ArgName("case")->Unit(benchmark::kMillisecond);

// The full computation on one row of random pixels (no two channels of an eye alike), in cache.
void BM_CompensateRow(benchmark::State& state) {
  std::mt19937 rng(2);
  std::vector<std::uint8_t> row(SIZE * 3), work(SIZE * 3);
  for (auto& b : row) b = static_cast<std::uint8_t>(rng());
  GhostRule rule;
  MakeGhostRule(6, 9, CHANNEL_RED,
                state.range(0) == 1 ? CHANNEL_GREEN | CHANNEL_BLUE : CHANNEL_BLUE, rule);
  for (auto _ : state) {
    work = row;
    CompensateGhostRow(rule, work.data(), SIZE);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompensateRow)->Arg(0)->Arg(1)->ArgName("glasses");

}  // namespace
