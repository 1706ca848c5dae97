#include "anaglyph/eye_values.h"

#include <algorithm>

// Exactness of the integer arithmetic, with S <= 255 * sum and e = Reciprocal * sum - 2^k < sum:
// (S * Reciprocal) >> k is floor(S / sum) whenever S * e < 2^k.
// - k = 24 for sums up to 255: S * e < 255 * 255 * 255 < 2^24, and S * Reciprocal stays below
//   255 * 2^24 + 255 * 255 < 2^32.
// - k = 32 in 64 bits for sums of 256 to 765: S * e < 255 * 765 * 765 < 2^32.
// - Intensity: t = min(grey * intensity, 25600); floor(t / 100) = (t * 41944) >> 22 for t < 43690,
//   and 25600 gives 256, which the limit turns into 255 like every larger product.
EyeArithmetic MakeEyeArithmetic(std::uint32_t redWeight, std::uint32_t greenWeight,
                                std::uint32_t blueWeight, std::uint32_t intensity) {
  const std::uint32_t sum = redWeight + greenWeight + blueWeight;
  const bool wide = sum > 255;
  const std::uint64_t scale = wide ? (1ull << 32) : (1ull << 24);
  // No weights at all (which generation refuses) makes every grey value 0.
  const auto reciprocal = sum == 0 ? 0u : static_cast<std::uint32_t>((scale + sum - 1) / sum);
  return {blueWeight, greenWeight, redWeight, reciprocal, wide, intensity};
}

namespace {

constexpr std::uint32_t INTENSITY_LIMIT = 25600;  // 256 * 100: every product from here gives 255

template <bool Wide>
inline __attribute__((always_inline)) void EyeValuesLoop(const std::uint8_t* __restrict row,
                                                         std::uint8_t* __restrict values,
                                                         std::size_t n, EyeArithmetic a) {
  // A size_t index keeps 3 * x free of wrap-around, so the loads count as strided, not gathered.
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint32_t s =
        row[3 * x] * a.BlueWeight + row[3 * x + 1] * a.GreenWeight + row[3 * x + 2] * a.RedWeight;
    std::uint32_t grey;
    if constexpr (Wide) {
      grey = static_cast<std::uint32_t>((std::uint64_t{s} * a.Reciprocal) >> 32);
    } else {
      grey = (s * a.Reciprocal) >> 24;
    }
    const std::uint32_t t = std::min(grey * a.Intensity, INTENSITY_LIMIT);
    values[x] = static_cast<std::uint8_t>(std::min((t * 41944u) >> 22, 255u));
  }
}

inline __attribute__((always_inline)) void CombineLoop(const std::uint8_t* __restrict left,
                                                       const std::uint8_t* __restrict right,
                                                       std::uint8_t* __restrict out, std::size_t n,
                                                       EyeChannels c) {
  for (std::size_t x = 0; x < n; ++x) {
    const unsigned l = left[x], r = right[x];
    out[3 * x] = static_cast<std::uint8_t>(std::min(255u, (l & c.LeftBlue) + (r & c.RightBlue)));
    out[3 * x + 1] =
        static_cast<std::uint8_t>(std::min(255u, (l & c.LeftGreen) + (r & c.RightGreen)));
    out[3 * x + 2] = static_cast<std::uint8_t>(std::min(255u, (l & c.LeftRed) + (r & c.RightRed)));
  }
}

// The same loops compiled for a given instruction set.
#define ORVANEL_EYE_KERNELS(NAME, TARGET)                                                   \
  TARGET void EyeValues##NAME(const std::uint8_t* row, std::uint8_t* values, std::size_t n, \
                              const EyeArithmetic& a) {                                     \
    if (a.Wide) {                                                                           \
      EyeValuesLoop<true>(row, values, n, a);                                               \
    } else {                                                                                \
      EyeValuesLoop<false>(row, values, n, a);                                              \
    }                                                                                       \
  }                                                                                         \
  TARGET void Combine##NAME(const std::uint8_t* left, const std::uint8_t* right,            \
                            std::uint8_t* out, std::size_t n, const EyeChannels& c) {       \
    CombineLoop(left, right, out, n, c);                                                    \
  }

ORVANEL_EYE_KERNELS(Plain, )

using EyeValuesKernel = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t,
                                 const EyeArithmetic&);
using CombineKernel = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t,
                               const EyeChannels&);

struct Kernels {
  EyeValuesKernel eye;
  CombineKernel combine;
};

#if defined(__x86_64__)
// The baseline instruction set cannot gather the bytes of 3-byte pixels into vectors; SSE4.1
// (nearly every x86-64 processor in use) and AVX2 can. Chosen once, by what the processor has.
ORVANEL_EYE_KERNELS(Sse41, __attribute__((target("sse4.1"))))
ORVANEL_EYE_KERNELS(Avx2, __attribute__((target("avx2"))))

Kernels ChooseKernels() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return {EyeValuesAvx2, CombineAvx2};
  if (__builtin_cpu_supports("sse4.1")) return {EyeValuesSse41, CombineSse41};
  return {EyeValuesPlain, CombinePlain};
}
#else
Kernels ChooseKernels() {
  return {EyeValuesPlain, CombinePlain};
}
#endif

// On first use, so no static initialiser elsewhere can run before the choice is made.
const Kernels& Chosen() {
  static const Kernels kernels = ChooseKernels();
  return kernels;
}

}  // namespace

void ComputeEyeValues(const std::uint8_t* row, std::uint8_t* values, std::size_t n,
                      const EyeArithmetic& arithmetic) {
  Chosen().eye(row, values, n, arithmetic);
}

void CombineEyeValues(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                      std::size_t n, const EyeChannels& channels) {
  Chosen().combine(left, right, out, n, channels);
}
