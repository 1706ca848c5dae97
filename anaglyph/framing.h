// Framing around generation: how eye pictures of different sizes are laid over each other, a
// vertical shift of the right eye (given, or found by alignment), and a crop of the anaglyph to
// what both eyes cover. Each is a step before or after generation, so every mode of generation
// gets them alike.
#pragma once

#include <cstdint>
#include <string>

#include "anaglyph/align.h"
#include "anaglyph/conversion.h"  // FIT_...
#include "image/image.h"

// The part of a width x height anaglyph that both eyes cover under the horizontal offset and
// the right eye's vertical shift. Width or Height 0 when none.
struct FrameArea {
  std::uint32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
FrameArea CommonArea(std::uint32_t width, std::uint32_t height, int offset, int shift);

// Why a conversion's framing cannot frame eyes of these sizes (empty when it can).
std::string FramingProblem(const Conversion& conversion, std::uint32_t leftWidth,
                           std::uint32_t leftHeight, std::uint32_t rightWidth,
                           std::uint32_t rightHeight);

// What the framing steps did to one pair.
struct FramingDone {
  int Shift = 0;              // rows the right eye was moved down (negative: up)
  bool Aligned = false;       // alignment ran
  AlignmentResult Alignment;  // its answer, when it ran
};
// The desktop's name of the same record.
using FramingOutcome = FramingDone;
// "right eye moved 7 rows up", "right eye not moved" ...: what alignment did, for the user.
std::string AlignmentText(const FramingDone& outcome);

// The grey picture (weights 30, 59, 11) of width x height pixels of a picture from column x0 and
// row y0 on, as alignment sees it; empty when the area does not lie in the picture.
GreyPlane ImageGrey(const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                    std::uint32_t height);
