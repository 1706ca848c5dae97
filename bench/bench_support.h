// What the benchmark programs share: one scratch folder a run, synthetic pictures, and the row
// callbacks that cost nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "image/image_store.h"

namespace bench {

// A folder under the system's temporary folder for the whole run, removed with everything in
// it when the program ends.
inline const std::filesystem::path& ScratchDir() {
  struct Folder {
    std::filesystem::path Path = std::filesystem::temp_directory_path() /
                                 ("orvanel-bench-" + std::to_string(std::random_device{}()));
    Folder() { std::filesystem::create_directories(Path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(Path, ec);
    }
  };
  static const Folder folder;
  return folder.Path;
}

inline std::string ScratchPath(const std::string& name) {
  return (ScratchDir() / name).string();
}

// width x height pixels of 24 bits, row 0 first: runs of 1 to 24 equal pixels, every other one
// of random grain instead, so both kinds of packet or code of a run-length format occur.
inline std::vector<std::uint8_t> RunsAndGrain(std::size_t width, std::size_t height,
                                              std::uint32_t seed) {
  std::vector<std::uint8_t> p(width * height * 3);
  std::mt19937 rng(seed);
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
}

// Slot gets a size x size picture of noise; CurrentSlot is left at slot.
inline void FillRandomSlot(std::uint8_t slot, std::uint16_t size, std::mt19937& rng) {
  CurrentSlot = slot;
  ImageDescriptor& d = ImageSlots[slot].Descriptor;
  d.Width = size;
  d.Height = size;
  AllocSlotPixels(d);
  std::vector<std::uint8_t> row(SlotStride(size));
  for (std::uint16_t r = 0; r < size; ++r) {
    for (auto& b : row) b = static_cast<std::uint8_t>(rng());
    PutRow(row.data(), r);
  }
}

inline std::int16_t TrivialSink(std::uint8_t* row, std::uint16_t /*number*/) {
  benchmark::DoNotOptimize(row[0]);
  return 0;
}

}  // namespace bench
