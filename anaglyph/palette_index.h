// The index rule of 8-bit anaglyphs in a matrix mode: a matrix mixes colours in every channel,
// so the grid palette (one channel an eye) cannot show them; the picture gets a palette computed
// from its own colours, and each pixel the index of the nearest entry. While this rule is in use,
// GridIndexChannels answers GRID_NEAREST for both eyes and GridIndexRow and GridIndex map by it,
// so every 8-bit writer follows it unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "image/image_store.h"

// The indices of an 8-bit anaglyph as a value, computed once before the writer: the grid rule of
// the eyes' masks, or the entry nearest to each pixel in a palette of the picture's own colours.
class NearestIndexTable;
struct PaletteIndexRule {
  GridChannels Grid{-1, -1};                         // the grid rule, when Nearest is nullptr
  std::shared_ptr<const NearestIndexTable> Nearest;  // the nearest entry of a palette
  std::uint8_t Index(const std::uint8_t* pixel) const;
  // Maps width pixels of row (blue, green, red) to indices.
  void Row(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width) const;
};
PaletteIndexRule GridIndexRule(std::uint8_t leftMask, std::uint8_t rightMask);
// The first count entries of palette (1 to 256, copied into the table).
PaletteIndexRule NearestIndexRule(const PaletteEntry* palette, int count);

// The nearest entry of each of the 32768 cells of 5 bits a channel, to the cell's centre.
class NearestIndexTable {
 public:
  NearestIndexTable(const PaletteEntry* palette, int count);
  std::uint8_t Index(const std::uint8_t* pixel) const {
    return cells_[(static_cast<std::size_t>(pixel[2] >> 3) << 10) |
                  (static_cast<std::size_t>(pixel[1] >> 3) << 5) | (pixel[0] >> 3)];
  }
  void Row(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width) const;

 private:
  std::vector<std::uint8_t> cells_;
};

inline constexpr int GRID_NEAREST = -2;

// Pixels map to the nearest of the first count entries of palette (1 to 256, copied) from now on.
void UseNearestIndex(const PaletteEntry* palette, int count);
// Back to the grid rule; BuildGridPalette does this too.
void UseGridIndex();
bool NearestIndexInUse();

// The index of the entry nearest to a pixel (blue, green, red).
std::uint8_t NearestIndex(const std::uint8_t* pixel);
void NearestIndexRow(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width);
