#include "anaglyph/matrix_kernels.h"

#include <algorithm>
#include <cstring>

#include "anaglyph/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

MatrixArithmetic MakeMatrixArithmetic(const AnaglyphMatrix& matrix) {
  // Pixel bytes run blue, green, red: byte b is channel 2 - b of the matrix rows and columns.
  MatrixArithmetic a{};
  for (int out = 0; out < 3; ++out) {
    for (int in = 0; in < 3; ++in) {
      a.Coefficients[out][in] = matrix.Left[2 - out][2 - in];
      a.Coefficients[out][3 + in] = matrix.Right[2 - out][2 - in];
    }
  }
  return a;
}

namespace {

// The sums stay within 32 bits for coefficients of the documented range; >> of a negative sum
// rounds toward minus infinity, as the 16.16 rule wants.
inline std::uint8_t ClipShifted(std::int32_t sum) {
  return static_cast<std::uint8_t>(std::clamp(sum >> 16, 0, 255));
}

void ApplyPlain(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                std::size_t n, const MatrixArithmetic& a) {
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint8_t* l = left + 3 * x;
    const std::uint8_t* r = right + 3 * x;
    for (int b = 0; b < 3; ++b) {
      const std::int32_t* c = a.Coefficients[b];
      const std::int32_t sum =
          c[0] * l[0] + c[1] * l[1] + c[2] * l[2] + c[3] * r[0] + c[4] * r[1] + c[5] * r[2];
      out[3 * x + b] = ClipShifted(sum);
    }
  }
}

using MatrixKernel = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t,
                              const MatrixArithmetic&);

#if defined(__x86_64__)
#define ORVANEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Eight pixels from p (24 bytes, nothing read beyond): lane 0 holds pixels 0..3 from p, lane 1
// pixels 4..7 from p + 8, where they start at byte 4.
ORVANEL_AVX2 __m256i LoadEight(const std::uint8_t* p) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Per 32-bit lane one pixel as two 16-bit numbers, multiplied pairwise by 16-bit coefficients
// (vpmaddwd): the left eye's blue and green, the right eye's blue and green, and both reds.
// A coefficient c is split into (c >> 8) * 256 + (c & 255) so that both parts fit 16 bits; the
// sum is exact: at most 6 * 2^20 * 2.55 * 255 in magnitude.
struct MatrixVectors {
  __m256i blueGreen, redLow, redHigh;  // shuffles of LoadEight's bytes
  __m256i high[3][3], low[3][3];       // [output byte][left blue-green, right blue-green, reds]
  __m128i spread[3][3];                // [output vector][channel]: channel bytes to pixel order
};

ORVANEL_AVX2 __m256i Pair(std::int32_t first, std::int32_t second) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(first) & 0xFFFF) |
                                            (static_cast<std::uint32_t>(second) << 16)));
}

// The output bytes of eight pixels, one channel, as 32-bit lanes (lane 0's pixels first).
ORVANEL_AVX2 __m256i ChannelEight(__m256i leftBlueGreen, __m256i rightBlueGreen, __m256i reds,
                                  const __m256i* high, const __m256i* low) {
  const __m256i h = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(leftBlueGreen, high[0]),
                                                      _mm256_madd_epi16(rightBlueGreen, high[1])),
                                     _mm256_madd_epi16(reds, high[2]));
  const __m256i l = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(leftBlueGreen, low[0]),
                                                      _mm256_madd_epi16(rightBlueGreen, low[1])),
                                     _mm256_madd_epi16(reds, low[2]));
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(h, 8), l), 16);
}

struct EightInputs {
  __m256i leftBlueGreen, rightBlueGreen, reds;
};

ORVANEL_AVX2 EightInputs Inputs(const std::uint8_t* left, const std::uint8_t* right,
                                const MatrixVectors& v) {
  const __m256i l = LoadEight(left);
  const __m256i r = LoadEight(right);
  return {_mm256_shuffle_epi8(l, v.blueGreen), _mm256_shuffle_epi8(r, v.blueGreen),
          _mm256_or_si256(_mm256_shuffle_epi8(l, v.redLow), _mm256_shuffle_epi8(r, v.redHigh))};
}

ORVANEL_AVX2 void ApplySixteen(const std::uint8_t* left, const std::uint8_t* right,
                               std::uint8_t* out, const MatrixVectors& v) {
  const EightInputs a = Inputs(left, right, v);
  const EightInputs b = Inputs(left + 24, right + 24, v);
  __m128i channel[3];
  for (int k = 0; k < 3; ++k) {
    // 16-bit lanes: pixels 0..3 and 8..11 in the low half, 4..7 and 12..15 in the high one;
    // packing with unsigned saturation is the clip to 0..255.
    const __m256i words = _mm256_packs_epi32(
        ChannelEight(a.leftBlueGreen, a.rightBlueGreen, a.reds, v.high[k], v.low[k]),
        ChannelEight(b.leftBlueGreen, b.rightBlueGreen, b.reds, v.high[k], v.low[k]));
    const __m256i bytes = _mm256_packus_epi16(words, words);
    channel[k] = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0)));
  }
  for (int j = 0; j < 3; ++j) {
    const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(channel[0], v.spread[j][0]),
                                                    _mm_shuffle_epi8(channel[1], v.spread[j][1])),
                                       _mm_shuffle_epi8(channel[2], v.spread[j][2]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), bytes);
  }
}

__attribute__((target("avx2"))) void ApplyAvx2(const std::uint8_t* left, const std::uint8_t* right,
                                               std::uint8_t* out, std::size_t n,
                                               const MatrixArithmetic& a) {
  if (n < 16) {
    ApplyPlain(left, right, out, n, a);
    return;
  }
  MatrixVectors v;
  v.blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 4, -1, 5,
                                 -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1);
  v.redLow = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 6, -1,
                              -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1);
  v.redHigh = _mm256_setr_epi8(-1, -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
                               6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1);
  for (int k = 0; k < 3; ++k) {
    const std::int32_t* c = a.Coefficients[k];
    // Pairs in lane order: (left blue, left green), (right blue, right green), (left red, right
    // red).
    const std::int32_t pairs[3][2] = {{c[0], c[1]}, {c[3], c[4]}, {c[2], c[5]}};
    for (int p = 0; p < 3; ++p) {
      v.high[k][p] = Pair(pairs[p][0] >> 8, pairs[p][1] >> 8);
      v.low[k][p] = Pair(pairs[p][0] & 0xFF, pairs[p][1] & 0xFF);
    }
  }
  for (int j = 0; j < 3; ++j) {
    alignas(16) std::int8_t index[3][16];
    for (int i = 0; i < 16; ++i) {
      const int byte = 16 * j + i;
      for (int k = 0; k < 3; ++k) {
        index[k][i] = static_cast<std::int8_t>(byte % 3 == k ? byte / 3 : -1);
      }
    }
    for (int k = 0; k < 3; ++k) {
      v.spread[j][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(index[k]));
    }
  }
  // The last sixteen overlap the ones before when n is no multiple of 16; each output pixel
  // depends on its own inputs alone, so computing some twice changes nothing.
  for (std::size_t x = 0;; x += 16) {
    if (x > n - 16) x = n - 16;
    ApplySixteen(left + 3 * x, right + 3 * x, out + 3 * x, v);
    if (x == n - 16) break;
  }
}
#endif

struct NamedKernel {
  const char* name;
  MatrixKernel kernel;
  bool (*available)();
};

bool Always() {
  return true;
}
#if defined(__x86_64__)
bool HasAvx2() {
  return CpuHasAvx2();
}
#endif

// Fastest first.
const NamedKernel KERNELS[] = {
#if defined(__x86_64__)
    {"avx2", ApplyAvx2, HasAvx2},
#endif
    {"plain", ApplyPlain, Always},
};

const NamedKernel* BestKernel() {
  for (const NamedKernel& k : KERNELS) {
    if (k.available()) return &k;
  }
  return &KERNELS[0];
}

// On first use, so no static initialiser elsewhere can run before the choice is made.
const NamedKernel*& Chosen() {
  static const NamedKernel* chosen = BestKernel();
  return chosen;
}

}  // namespace

void ApplyMatrix(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                 std::size_t n, const MatrixArithmetic& arithmetic) {
  Chosen()->kernel(left, right, out, n, arithmetic);
}

bool SelectMatrixKernel(const char* name) {
  if (std::strcmp(name, "auto") == 0) {
    Chosen() = BestKernel();
    return true;
  }
  for (const NamedKernel& k : KERNELS) {
    if (std::strcmp(k.name, name) == 0 && k.available()) {
      Chosen() = &k;
      return true;
    }
  }
  return false;
}
