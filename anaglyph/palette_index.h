// The indices of 8-bit anaglyphs as a value: the grid rule of the eyes' masks for the grey rule,
// or for a matrix mode (whose mixed colours the grid palette, one channel an eye, cannot show)
// the entry nearest to each pixel in a palette computed from the picture's own colours. Built
// once before the writer, which takes the indices and reads no settings.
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
