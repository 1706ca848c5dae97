// Generation's pixel rule: each anaglyph row from the two eyes' rows, by the grey rule of a
// conversion's weights and masks or by its mode's matrix pair, with the image offset.
#pragma once

#include <cstdint>

#include "anaglyph/eye_values.h"
#include "anaglyph/matrix_rows.h"

// The pixel rule of a conversion, prepared once for any number of rows: the grey
// rule's weights, intensities and channels, or a matrix mode's pair, with the image offset.
struct GreyRowRule {
  EyeArithmetic Left, Right;
  EyeChannels Channels;
  int LeftShift, RightShift;  // the source column of anaglyph column x is x + shift
};
struct AnaglyphRowRule {
  bool MatrixMode;
  GreyRowRule Grey;
  MatrixRowRule Matrix;
};
// The grey rule of a conversion's weights, masks, intensities and offset; false when all three
// weights are 0.
struct Conversion;
bool MakeGreyRowRule(const Conversion& conversion, GreyRowRule& rule);
// width anaglyph pixels from the left and right rows (each at least width pixels long), as
// generation computes every row.
void ComputeAnaglyphRowBy(const AnaglyphRowRule& rule, const std::uint8_t* left,
                          const std::uint8_t* right, std::uint8_t* out, std::uint32_t width);

// Work on the pool is split into bands of whole rows of about this many pixels: from the picture's
// width only, so the bands (and the bytes) never depend on how many threads there are, and a
// picture too small for two bands is simply one.
inline constexpr std::uint32_t ANAGLYPH_BAND_PIXELS = 1u << 16;
inline std::uint32_t AnaglyphBandRows(std::uint32_t width) {
  return width >= ANAGLYPH_BAND_PIXELS ? 1 : ANAGLYPH_BAND_PIXELS / (width == 0 ? 1 : width);
}

// The caption generation shows as it goes: "Orvanel - Generating Glyph: 40%".
void ShowGenerationProgress(int percent);
