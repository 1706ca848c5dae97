// Automatic vertical alignment: how many rows the right eye's picture sits below the left's,
// found by a coarse-to-fine search over grey pyramids with a normalised squared difference.
#pragma once

#include <cstdint>
#include <vector>

// One grey value a pixel, rows top first.
struct GreyPlane {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<std::uint8_t> Values;
};

struct AlignmentResult {
  bool Found = false;  // false: too little detail to decide; Rows and Columns are 0 then
  int Rows = 0;        // the right eye is the left moved this many rows down (negative: up)
  int Columns = 0;     // and this many columns right, the horizontal parallax at its best match
  double Score = 0;    // 1 for a perfect match, 0 for unrelated pictures
};

// Both planes have the same size. Rows stays within the search range, always smaller than the
// height, so moving the right eye back by -Rows leaves rows that both eyes cover.
AlignmentResult FindAlignment(const GreyPlane& left, const GreyPlane& right);
