// The inner loop of the matrix modes: each anaglyph pixel from the two eyes' pixels by a pair of
// 16.16 matrices, compiled for the vector units the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anaglyph/modes.h"

// Coefficients in pixel byte order: row b of the output byte b (0 blue, 1 green, 2 red); in it
// the left eye's blue, green, red, then the right eye's. Each within MATRIX_COEFFICIENT_LIMIT
// scaled by at most 2.55.
struct MatrixArithmetic {
  std::int32_t Coefficients[3][6];
};
MatrixArithmetic MakeMatrixArithmetic(const AnaglyphMatrix& matrix);

// out pixel x = min(255, max(0, (sum of the coefficients times the bytes of left pixel x and
// right pixel x) >> 16)) per channel, for n pixels of 3 bytes (blue, green, red).
void ApplyMatrix(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                 std::size_t n, const MatrixArithmetic& arithmetic);

// The kernels by name, for tests and benchmarks: "plain" everywhere, "avx2" where the processor
// has it; "auto" (the start-up choice) takes the fastest. False, nothing changed, for a name
// that is unknown or that this processor cannot run.
bool SelectMatrixKernel(const char* name);
