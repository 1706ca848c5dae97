/*
 * Gives each pixel of an 8-bit anaglyph its palette index, in one of two ways. The grid rule packs
 * the upper four bits of one channel per eye into a byte. The nearest rule searches the palette
 * once for every cell of a coarse colour cube, after which a pixel costs one table lookup. Whether
 * Nearest is set decides between them.
 */
#include "anaglyph/palette_index.h"

#include <algorithm>
#include <vector>

namespace {
// 5 bits a channel: 32768 cells, each holding the entry nearest to its centre.
constexpr int CELL_BITS = 5;
// Red takes the top five bits, then green, then blue. FillNearest and NearestIndexTable::Index use
// the same layout and must change with it.
inline std::size_t Cell(const std::uint8_t* pixel) {
  return (static_cast<std::size_t>(pixel[2] >> 3) << 10) |
         (static_cast<std::size_t>(pixel[1] >> 3) << 5) | (pixel[0] >> 3);
}

// A count below 1 is raised to 1, so palette must hold at least one entry.
void FillNearest(std::vector<std::uint8_t>& nearest, const PaletteEntry* palette, int count) {
  count = std::clamp(count, 1, static_cast<int>(PALETTE_ENTRIES));
  nearest.assign(std::size_t{1} << (3 * CELL_BITS), 0);
  for (int red = 0; red < 32; ++red) {
    for (int green = 0; green < 32; ++green) {
      for (int blue = 0; blue < 32; ++blue) {
        // The cell's centre stands for all its colours: 248 to 255 are all measured as 252.
        const int r = 8 * red + 4, g = 8 * green + 4, b = 8 * blue + 4;
        int best = 0, bestDistance = 1 << 30;
        for (int e = 0; e < count; ++e) {
          const int dr = r - palette[e].Red, dg = g - palette[e].Green, db = b - palette[e].Blue;
          const int distance = dr * dr + dg * dg + db * db;
          // The strict comparison gives ties, and so duplicate entries, to the lowest index.
          if (distance < bestDistance) {
            best = e;
            bestDistance = distance;
          }
        }
        nearest[(static_cast<std::size_t>(red) << 10) | (green << 5) | blue] =
            static_cast<std::uint8_t>(best);
      }
    }
  }
}
}  // namespace

NearestIndexTable::NearestIndexTable(const PaletteEntry* palette, int count) {
  FillNearest(cells_, palette, count);
}

void NearestIndexTable::Row(const std::uint8_t* row, std::uint8_t* indices,
                            std::uint32_t width) const {
  const std::uint8_t* table = cells_.data();
  for (std::uint32_t x = 0; x < width; ++x) indices[x] = table[Cell(row + 3 * x)];
}

PaletteIndexRule GridIndexRule(std::uint8_t leftMask, std::uint8_t rightMask) {
  PaletteIndexRule rule;
  rule.Grid = GridIndexChannels(leftMask, rightMask);
  return rule;
}

PaletteIndexRule NearestIndexRule(const PaletteEntry* palette, int count) {
  PaletteIndexRule rule;
  rule.Nearest = std::make_shared<const NearestIndexTable>(palette, count);
  return rule;
}

std::uint8_t PaletteIndexRule::Index(const std::uint8_t* pixel) const {
  if (Nearest != nullptr) return Nearest->Index(pixel);
  const unsigned l = Grid.Left < 0 ? 0 : pixel[Grid.Left];
  const unsigned r = Grid.Right < 0 ? 0 : pixel[Grid.Right];
  // Left 200 and right 100 give 0x60 + 0x0C = 108.
  return static_cast<std::uint8_t>((r & 0xF0) + (l >> 4));
}

void PaletteIndexRule::Row(const std::uint8_t* row, std::uint8_t* indices,
                           std::uint32_t width) const {
  if (Nearest != nullptr) {
    Nearest->Row(row, indices, width);
  } else {
    GridIndexRowFast(row, indices, width, Grid);
  }
}
