#include "anaglyph/eye_values.h"

#include <algorithm>
#include <string_view>

#include "anaglyph/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// With AVX2 the loops are written out with byte shuffles: the compiler's own vector code for
// 3-byte pixels spends most of its time rearranging bytes. The values are those of the loops.
#define ORVANEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Eight pixels from p (24 bytes, nothing read beyond): lane 0 holds pixels 0..3 from p, lane 1
// pixels 4..7 from p + 8, where they start at byte 4.
ORVANEL_AVX2 __m256i LoadEightPixels(const std::uint8_t* p) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// What stays the same along a row.
struct EyeVectors {
  __m256i blueGreen, red;               // shuffles that spread a pixel's bytes over its lane
  __m256i weightsBlueGreen, weightRed;  // the weights as 16-bit multipliers
  __m256 reciprocal;                    // 1 / weight sum
  __m256i intensity;                    // per 16-bit lane
};

// The grey values of eight pixels, one a 32-bit lane, lane 0's pixels first.
// floor(S / sum) comes from single precision: with S < 2^24 every step is exact but the product,
// whose relative error (with that of the reciprocal) stays below 2^-22. (S + 0.5) / sum lies at
// least 0.5 / sum from the integers around it, more than that error allows for S up to
// 255 * 765, so truncation finds floor(S / sum).
ORVANEL_AVX2 __m256i GreyEight(const std::uint8_t* row, const EyeVectors& e) {
  const __m256i pixels = LoadEightPixels(row);
  // Per pixel a 32-bit lane: blue and green as 16-bit halves times their weights, plus red.
  const __m256i s = _mm256_add_epi32(
      _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, e.blueGreen), e.weightsBlueGreen),
      _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, e.red), e.weightRed));
  const __m256 quotient =
      _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(0.5f)), e.reciprocal);
  return _mm256_cvttps_epi32(quotient);
}

ORVANEL_AVX2 void EyeValuesSixteen(const std::uint8_t* row, std::uint8_t* values,
                                   const EyeVectors& e) {
  // 16-bit lanes: pixels 0..3 and 8..11 in the low half, 4..7 and 12..15 in the high one.
  const __m256i grey = _mm256_packus_epi32(GreyEight(row, e), GreyEight(row + 24, e));
  // grey * intensity is at most 255 * 255 and fits 16 bits; the division by 100 is
  // (t * 41944) >> 22 as in EyeValuesLoop, taken as the high half and a shift of 6.
  const __m256i t = _mm256_min_epu16(_mm256_mullo_epi16(grey, e.intensity),
                                     _mm256_set1_epi16(static_cast<short>(INTENSITY_LIMIT)));
  const __m256i v =
      _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(41944))), 6);
  // Packing limits 256 to 255; the four groups of four bytes then go back into pixel order.
  const __m256i bytes = _mm256_packus_epi16(v, v);
  const __m256i ordered =
      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(values), _mm256_castsi256_si128(ordered));
}

__attribute__((target("avx2"))) void EyeValuesAvx2(const std::uint8_t* row, std::uint8_t* values,
                                                   std::size_t n, const EyeArithmetic& a) {
  if (n < 16) {
    EyeValuesPlain(row, values, n, a);
    return;
  }
  const std::uint32_t sum = a.BlueWeight + a.GreenWeight + a.RedWeight;
  const EyeVectors e{_mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 4,
                                      -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1),
                     _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
                                      6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1),
                     _mm256_set1_epi32(static_cast<int>(a.BlueWeight | (a.GreenWeight << 16))),
                     _mm256_set1_epi32(static_cast<int>(a.RedWeight)),
                     // No weights at all makes every grey value 0, as in EyeValuesLoop.
                     _mm256_set1_ps(sum == 0 ? 0.0f : 1.0f / static_cast<float>(sum)),
                     _mm256_set1_epi16(static_cast<short>(a.Intensity))};
  // The last sixteen overlap the ones before when n is no multiple of 16; values depend on their
  // pixel alone, so computing some twice changes nothing.
  for (std::size_t x = 0;; x += 16) {
    if (x > n - 16) x = n - 16;
    EyeValuesSixteen(row + 3 * x, values + x, e);
    if (x == n - 16) break;
  }
}

// Sixteen anaglyph pixels are 48 bytes, three vectors; byte j holds channel j % 3 of pixel j / 3.
// Each vector takes its eye values by a byte shuffle whose index already drops the channels an
// eye does not feed; the saturating add is min(255, left + right).
__attribute__((target("avx2"))) void CombineAvx2(const std::uint8_t* left,
                                                 const std::uint8_t* right, std::uint8_t* out,
                                                 std::size_t n, const EyeChannels& c) {
  if (n < 16) {
    CombineLoop(left, right, out, n, c);
    return;
  }
  alignas(16) std::int8_t leftIndex[48], rightIndex[48];
  const std::uint8_t leftFeeds[3] = {c.LeftBlue, c.LeftGreen, c.LeftRed};
  const std::uint8_t rightFeeds[3] = {c.RightBlue, c.RightGreen, c.RightRed};
  for (int j = 0; j < 48; ++j) {
    leftIndex[j] = static_cast<std::int8_t>(leftFeeds[j % 3] != 0 ? j / 3 : -1);
    rightIndex[j] = static_cast<std::int8_t>(rightFeeds[j % 3] != 0 ? j / 3 : -1);
  }
  __m128i li[3], ri[3];
  for (int k = 0; k < 3; ++k) {
    li[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(leftIndex + 16 * k));
    ri[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(rightIndex + 16 * k));
  }
  for (std::size_t x = 0;; x += 16) {
    if (x > n - 16) x = n - 16;
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + x));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + x));
    for (int k = 0; k < 3; ++k) {
      const __m128i sum = _mm_adds_epu8(_mm_shuffle_epi8(l, li[k]), _mm_shuffle_epi8(r, ri[k]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 16 * k), sum);
    }
    if (x == n - 16) break;
  }
}

Kernels ChooseKernels() {
  if (CpuHasAvx2()) return {EyeValuesAvx2, CombineAvx2};
  if (CpuHasSse41()) return {EyeValuesSse41, CombineSse41};
  return {EyeValuesPlain, CombinePlain};
}
#else
Kernels ChooseKernels() {
  return {EyeValuesPlain, CombinePlain};
}
#endif

// On first use, so no static initialiser elsewhere can run before the choice is made.
Kernels& Chosen() {
  static Kernels kernels = ChooseKernels();
  return kernels;
}

}  // namespace

bool UseEyeKernels(const char* name) {
  const std::string_view wanted(name);
  if (wanted == "best") {
    Chosen() = ChooseKernels();
    return true;
  }
  if (wanted == "plain") {
    Chosen() = {EyeValuesPlain, CombinePlain};
    return true;
  }
#if defined(__x86_64__)
  if (wanted == "sse4.1" && CpuHasSse41()) {
    Chosen() = {EyeValuesSse41, CombineSse41};
    return true;
  }
  if (wanted == "avx2" && CpuHasAvx2()) {
    Chosen() = {EyeValuesAvx2, CombineAvx2};
    return true;
  }
#endif
  return false;
}

void ComputeEyeValues(const std::uint8_t* row, std::uint8_t* values, std::size_t n,
                      const EyeArithmetic& arithmetic) {
  Chosen().eye(row, values, n, arithmetic);
}

void CombineEyeValues(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                      std::size_t n, const EyeChannels& channels) {
  Chosen().combine(left, right, out, n, channels);
}
