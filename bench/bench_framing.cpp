// Framing around generation on a 1024 x 1024 textured pair whose right eye sits 17 rows lower:
// plain generation as the yardstick, then with a given shift and crop, then with alignment
// (search and generation), and the alignment search alone on the grey pictures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "anaglyph/align.h"
#include "anaglyph/framing.h"
#include "anaglyph/generate.h"
#include "app/engine/slot_generation.h"
#include "image/image_store.h"

namespace {

// Cuts two windows, 17 rows apart, out of one taller picture, so the right answer of the search is
// known beforehand. The generation cases put the windows into the eye slots and choose the framing
// through global settings, which are reset before and after each run. The search case passes the
// windows directly as grey planes and touches no slot. Both check the shift found once the timing
// is over.
constexpr std::uint16_t SIZE = 1024;
constexpr int SHIFT = 17;

// Blobs of 16 pixels under grain, SIZE + SHIFT rows.
std::vector<std::uint8_t> Scene() {
  std::mt19937 rng(3);
  // This gives 66 x 67 cells; the highest ones read are 63 across and 65 down, so the lookup stays
  // inside the grid.
  const int cell = 16, gw = SIZE / cell + 2, gh = (SIZE + SHIFT) / cell + 2;
  std::vector<int> grid(static_cast<std::size_t>(gw) * gh);
  for (int& v : grid) v = static_cast<int>(rng() % 256);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(SIZE) * (SIZE + SHIFT));
  for (int y = 0; y < SIZE + SHIFT; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      // The grain runs from -16 to 15, so a cell of 250 can reach 265, which is clamped to 255.
      const int v = grid[static_cast<std::size_t>(y / cell) * gw + x / cell] +
                    static_cast<int>(rng() % 32) - 16;
      grey[static_cast<std::size_t>(y) * SIZE + x] = static_cast<std::uint8_t>(v < 0     ? 0
                                                                               : v > 255 ? 255
                                                                                         : v);
    }
  }
  return grey;
}

void FillSlot(std::uint8_t slot, const std::vector<std::uint8_t>& grey, int top) {
  // PutRow is given no slot, so the current one is chosen first; the size is set before the pixels
  // are allocated.
  CurrentSlot = slot;
  ImageDescriptor& d = ImageSlots[slot].Descriptor;
  d.Width = SIZE;
  d.Height = SIZE;
  AllocSlotPixels(d);
  std::vector<std::uint8_t> row(SlotStride(SIZE));
  for (std::uint16_t r = 0; r < SIZE; ++r) {
    for (int x = 0; x < SIZE; ++x) {
      // With top = 17 the last row read is 1023 + 17 = 1040, the final row of the scene.
      const std::uint8_t v = grey[static_cast<std::size_t>(r + top) * SIZE + x];
      row[3 * x] = v;
      row[3 * x + 1] = static_cast<std::uint8_t>(255 - v);
      row[3 * x + 2] = v;
    }
    PutRow(row.data(), r);
  }
}

// Argument: 0 no framing, 1 a shift of -17 and crop, 2 alignment and crop.
void BM_FramedGeneration(benchmark::State& state) {
  ResetImageStore();
  ResetConversionSettings();
  ResetFramingSettings();
  const std::vector<std::uint8_t> scene = Scene();
  // Row 100 of the left eye is scene row 117, which the right eye shows at row 117: 17 rows lower,
  // hence the shift of -17.
  FillSlot(SLOT_LEFT, scene, SHIFT);
  FillSlot(SLOT_RIGHT, scene, 0);
  if (state.range(0) == 1) FramingSettings = {-SHIFT, FIT_TOP_LEFT, 1, 0};
  if (state.range(0) == 2) FramingSettings = {0, FIT_TOP_LEFT, 1, 1};
  for (auto _ : state) benchmark::DoNotOptimize(GenerateFramedAnaglyph());
  // A search that settled on another shift would have timed a different crop, so its figure is
  // rejected.
  if (state.range(0) == 2 && LastFraming.Shift != -SHIFT) state.SkipWithError("wrong shift");
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * SIZE * SIZE / 1e6, benchmark::Counter::kIsRate);
  ResetFramingSettings();
  ResetImageStore();
}
BENCHMARK(BM_FramedGeneration)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("framing")
    ->Unit(benchmark::kMillisecond);

void BM_FindAlignment(benchmark::State& state) {
  const std::vector<std::uint8_t> scene = Scene();
  // The left plane drops the first 17 * 1024 values and the right plane the last, which leaves
  // 1024 full rows in each.
  GreyPlane left{SIZE, SIZE, {scene.begin() + SHIFT * SIZE, scene.end()}};
  GreyPlane right{SIZE, SIZE, {scene.begin(), scene.end() - SHIFT * SIZE}};
  for (auto _ : state) benchmark::DoNotOptimize(FindAlignment(left, right));
  // FindAlignment gives the offset as +17, the opposite sign to the framing shift.
  if (FindAlignment(left, right).Rows != SHIFT) state.SkipWithError("wrong shift");
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * SIZE * SIZE / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindAlignment)->Unit(benchmark::kMillisecond);

}  // namespace
