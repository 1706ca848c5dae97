// Rows of a matrix-mode anaglyph: the eyes' pixels moved apart by the image offset, as the grey
// rule moves them, then combined by the mode's matrix pair.
#pragma once

#include <cstdint>

#include "anaglyph/matrix_kernels.h"

struct MatrixRowRule {
  MatrixArithmetic Arithmetic;
  int LeftShift, RightShift;  // the source column of anaglyph column x is x + shift
};

// The rule of a conversion's mode, intensities and offset; false when the mode is the grey rule
// or has no matrix for its glasses.
struct Conversion;
bool MakeMatrixRowRule(const Conversion& conversion, MatrixRowRule& rule);

// width anaglyph pixels from the left and right rows (each at least width pixels long). A source
// column outside [0, width) is a black pixel.
void ComputeMatrixRow(const MatrixRowRule& rule, const std::uint8_t* left,
                      const std::uint8_t* right, std::uint8_t* out, std::uint32_t width);
