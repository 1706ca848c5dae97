// One frame's anaglyph from its two eye pictures, by the engine's row rules: the pixel rule of
// the mode (offset included), the right eye's vertical shift, the crop to what both eyes cover,
// then ghost compensation. Pure: any number of frames at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "anaglyph/framing.h"   // FrameArea, CommonArea
#include "anaglyph/generate.h"  // AnaglyphRowRule, ComputeAnaglyphRowBy
#include "anaglyph/ghost.h"     // GhostRule, CompensateGhostRow

// What every frame of a film is made with.
struct FrameRule {
  AnaglyphRowRule Rows{};
  GhostRule Ghost{};  // Active false: no compensation
  int Offset = 0;     // the horizontal offset the row rule holds, for the crop
  bool Crop = false;
};

// Pixels of 3 bytes (blue, green, red), rows top first Stride bytes apart.
struct BgrPlane {
  std::uint8_t* Data = nullptr;
  std::ptrdiff_t Stride = 0;
  std::uint32_t Width = 0, Height = 0;
  std::uint8_t* Row(std::uint32_t y) const {
    return Data + Stride * static_cast<std::ptrdiff_t>(y);
  }
};

// The part of the anaglyph of width x height eyes that is kept: all of it, or with Crop the
// columns and rows both eyes cover under the offset and the shift (Width 0: nothing).
FrameArea FrameOutputArea(const FrameRule& rule, std::uint32_t width, std::uint32_t height,
                          int shift);

// Rows of scratch a call needs: one row of width pixels for the eye that has none, one for a
// cropped row.
struct FrameScratch {
  std::vector<std::uint8_t> Black, Row;
};

// out (area.Width x area.Height) gets the area of the anaglyph of left and right (same size);
// the right eye moved shift rows down (negative: up), rows it leaves are black.
void MakeFrameAnaglyph(const FrameRule& rule, const BgrPlane& left, const BgrPlane& right,
                       int shift, const FrameArea& area, const BgrPlane& out,
                       FrameScratch& scratch);
