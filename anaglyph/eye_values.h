// The two inner loops of generation, kept apart so that they can be compiled for vector units:
// the channel value of each pixel of one eye's row, and the anaglyph pixels from two eyes' values.
#pragma once

#include <cstddef>
#include <cstdint>

struct EyeArithmetic {
  std::uint32_t BlueWeight, GreenWeight, RedWeight;
  // The grey value S / sum of a weighted sum S (at most 255 * sum) is (S * Reciprocal) >> 24 for
  // sums up to 255, and (S * Reciprocal) >> 32 in 64 bits (Wide) for larger ones; both are exact.
  std::uint32_t Reciprocal;
  bool Wide;
  std::uint32_t Intensity;
};
// Weights with a sum of 1 to 765 (three bytes) and an intensity of 0 to 255.
EyeArithmetic MakeEyeArithmetic(std::uint32_t redWeight, std::uint32_t greenWeight,
                                std::uint32_t blueWeight, std::uint32_t intensity);

// values[x] = min(255, grey(x) * Intensity / 100), quotients truncated, for the n pixels of row.
void ComputeEyeValues(const std::uint8_t* row, std::uint8_t* values, std::size_t n,
                      const EyeArithmetic& arithmetic);

// 0xFF in each channel an eye feeds, 0 elsewhere.
struct EyeChannels {
  std::uint8_t LeftBlue, LeftGreen, LeftRed, RightBlue, RightGreen, RightRed;
};
// Pixel x of out (blue, green, red): each channel min(255, its left value + its right value).
void CombineEyeValues(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                      std::size_t n, const EyeChannels& channels);

// Selects the kernels by name, so each can be checked on a machine that has several: "plain",
// "sse4.1", "avx2", or "best" (what the processor is given at start). False, with nothing
// changed, for a kernel this build or processor lacks.
bool UseEyeKernels(const char* name);
