// Stereo pictures made from the two eyes instead of an anaglyph: the eyes framed as generation
// frames them (fit, the given or found vertical shift, the offset, the crop), then laid out as
// one picture. Layout names and pixel placement are those of the stereo3d filter's outputs that
// users of video tools know, so a pair written here matches that filter's output for the same
// two eyes side by side.
#pragma once

#include <cstdint>
#include <string>

#include "anaglyph/align.h"
#include "anaglyph/conversion.h"
#include "image/image.h"
#include "image/image_store.h"  // PaletteEntry
#include "image/outcome.h"

enum class OutputLayout : std::uint8_t {
  Anaglyph,             // anaglyph: no layout, the anaglyph of the two eyes
  SideBySideLeft,       // sbsl: left eye's view on the left half
  SideBySideRight,      // sbsr: left eye's view on the right half
  HalfSideBySideLeft,   // sbs2l: as sbsl, each view squeezed to half its width
  HalfSideBySideRight,  // sbs2r
  AboveBelowLeft,       // abl: left eye's view above
  AboveBelowRight,      // abr
  HalfAboveBelowLeft,   // ab2l: as abl, each view squeezed to half its height
  HalfAboveBelowRight,  // ab2r
  RowsLeft,             // irl: rows interleaved, the left eye's first (twice the height)
  RowsRight,            // irr
  ColumnsLeft,          // icl: columns interleaved, the left eye's first (twice the width)
  ColumnsRight,         // icr
  CheckerLeft,          // chl: checkerboard of both eyes' pixels, twice the width, the left
                        //      eye's first on even rows and the right eye's on odd ones
  CheckerRight,         // chr
  MonoLeft,             // ml: the left eye's view alone
  MonoRight,            // mr
  Wiggle,               // wiggle: an animation alternating the two views
};

// "anaglyph", "sbsl" ... "wiggle"; false for any other text (case matters, as in the filter).
bool ParseOutputLayout(const std::string& text, OutputLayout& layout);
const char* OutputLayoutName(OutputLayout layout);
// "anaglyph, sbsl, sbsr, ...", for messages and help.
std::string OutputLayoutNames();

// Both eyes' views after framing, of one size, and what framing did.
struct EyeViews {
  Image Left;
  Image Right;
  int Shift = 0;         // rows the right eye was moved down (negative: up)
  bool Aligned = false;  // alignment ran; its answer:
  AlignmentResult Alignment;
};

// The views of the two eyes as the anaglyph would see them under the conversion's framing and
// offset: the eyes meet by Frame.Fit at the smaller width and height, the right eye moves down
// by the given or found shift, the left view reads column x + offset / 2 and the right view
// x + offset / 2 - offset (black where an eye has no pixel), and Frame.Crop keeps what both
// cover. IMG_ERR_FORMAT (cause) when framing cannot work: a shift not smaller than the height,
// a crop that keeps nothing; IMG_ERR_NOMEM when memory cannot be had.
Result<EyeViews> FrameEyeViews(const Image& left, const Image& right, const Conversion& conversion);

// The size of layout's picture of two views of width x height. A squeezed view is half the
// side, rounded down, at least 1. 0 x 0 for Anaglyph and Wiggle.
void LayoutSize(OutputLayout layout, std::uint32_t width, std::uint32_t height,
                std::uint32_t& outWidth, std::uint32_t& outHeight);

// The picture of layout made from two views of one size (the half layouts squeezed with the
// area-averaging resampler). IMG_ERR_FORMAT for Anaglyph, Wiggle, empty views or views of two
// sizes; IMG_ERR_NOMEM when memory cannot be had (or the picture would exceed 4 GiB).
Result<Image> ComposeLayout(const Image& left, const Image& right, OutputLayout layout);

// The median cut of both views together, for a wiggle GIF: up to 256 entries into palette;
// answers how many. IMG_ERR_NOMEM when memory cannot be had, IMG_ERR_FORMAT for views of two
// sizes.
Result<int> WigglePalette(const Image& left, const Image& right, PaletteEntry* palette);
