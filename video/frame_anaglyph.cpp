/*
 * Builds an anaglyph row by row: the vertical shift picks the right eye's row, the mode's rule
 * mixes it with the left eye's, and ghost compensation works on the finished row. Take the area
 * from FrameOutputArea with the same shift first, as the loop reads left rows from area.Top on.
 */
#include "video/frame_anaglyph.h"

#include <algorithm>
#include <cstring>

FrameArea FrameOutputArea(const FrameRule& rule, std::uint32_t width, std::uint32_t height,
                          int shift) {
  if (rule.Crop) return CommonArea(width, height, rule.Offset, shift);
  FrameArea all;
  all.Width = width;
  all.Height = height;
  return all;
}

void MakeFrameAnaglyph(const FrameRule& rule, const BgrPlane& left, const BgrPlane& right,
                       int shift, const FrameArea& area, const BgrPlane& out,
                       FrameScratch& scratch) {
  const std::uint32_t width = left.Width;
  const std::size_t rowBytes = std::size_t{width} * 3;
  if (scratch.Black.size() < rowBytes) scratch.Black.assign(rowBytes, 0);
  const bool whole = area.Left == 0 && area.Width == width;
  if (!whole && scratch.Row.size() < rowBytes) scratch.Row.resize(rowBytes);
  for (std::uint32_t i = 0; i < area.Height; ++i) {
    const std::int64_t y = std::int64_t{area.Top} + i;
    // With a shift of 2, output row 5 shows right row 3, and rows 0 and 1 would need rows -2 and
    // -1, so they take the black row.
    const std::int64_t from = y - shift;  // the right eye's row shown at y
    const std::uint8_t* r = from >= 0 && from < right.Height
                                ? right.Row(static_cast<std::uint32_t>(from))
                                : scratch.Black.data();
    std::uint8_t* target = out.Row(i);
    std::uint8_t* computed = whole ? target : scratch.Row.data();
    ComputeAnaglyphRowBy(rule.Rows, left.Row(static_cast<std::uint32_t>(y)), r, computed, width);
    if (!whole)
      std::memcpy(target, computed + std::size_t{area.Left} * 3, std::size_t{area.Width} * 3);
    if (rule.Ghost.Active) CompensateGhostRow(rule.Ghost, target, area.Width);
  }
}
