#include "anaglyph/ghost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "anaglyph/cpu_features.h"
#include "anaglyph/modes.h"
#include "anaglyph/settings.h"
#include "image/image_store.h"
#include "image/result.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

GhostSettingsRecord GhostSettings = {0.0, 0.0};

void ResetGhostSettings() {
  GhostSettings = {0.0, 0.0};
}

namespace {

double CurveToLight(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Light is cut into BUCKETS equal steps; no step holds two of the borders between values (the
// narrowest interval of a value, at black, is 1 / (255 * 12.92) > 1 / 4096 wide), so the value
// at a step's start and one comparison give the nearest value of any light in it.
constexpr int BUCKETS = 4096;

struct LightTables {
  float Light[256];
  // Border[v]: the least light that encodes above v; Border[255] lies above every light.
  float Border[256];
  std::int32_t Start[BUCKETS + 1];  // the value of the light at the start of each step
  // Byte k of the bit pattern of each Light value, for lookups by byte shuffles.
  std::uint8_t LightBytes[4][256];
};

LightTables MakeLightTables() {
  LightTables t{};
  for (int v = 0; v < 256; ++v) {
    t.Light[v] = static_cast<float>(CurveToLight(v / 255.0));
    t.Border[v] = v < 255 ? static_cast<float>(CurveToLight((v + 0.5) / 255.0)) : 2.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &t.Light[v], 4);
    for (int k = 0; k < 4; ++k) t.LightBytes[k][v] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
  int value = 0;
  for (int i = 0; i <= BUCKETS; ++i) {
    const float light = static_cast<float>(i) / BUCKETS;
    while (light >= t.Border[value]) ++value;
    t.Start[i] = value;
  }
  return t;
}

const LightTables& Tables() {
  static const LightTables tables = MakeLightTables();
  return tables;
}

inline std::uint8_t Encode(const LightTables& t, float light) {
  light = std::clamp(light, 0.0f, 1.0f);
  const std::int32_t start = t.Start[static_cast<int>(light * BUCKETS)];
  return static_cast<std::uint8_t>(start + (light >= t.Border[start] ? 1 : 0));
}

// Channel byte (blue, green, red) of each mask bit.
constexpr std::uint8_t BYTE_CHANNEL[3] = {CHANNEL_BLUE, CHANNEL_GREEN, CHANNEL_RED};

struct Model {
  double kL, kR, m;
  std::uint8_t leftChannels, rightChannels;

  double Mean(const double (&x)[3], std::uint8_t channels) const {
    double sum = 0;
    int n = 0;
    for (int c = 0; c < 3; ++c) {
      if ((channels & BYTE_CHANNEL[c]) == 0) continue;
      sum += x[c];
      ++n;
    }
    return sum / n;
  }

  // lin(o) from lin(t), before clipping.
  void Apply(const double (&x)[3], double (&y)[3]) const {
    const double wantedL = m + (1 - m) * Mean(x, leftChannels);
    const double wantedR = m + (1 - m) * Mean(x, rightChannels);
    const double d = 1 - kL * kR;
    const double shiftL = (wantedL - kL * wantedR) / d - wantedL;
    const double shiftR = (wantedR - kR * wantedL) / d - wantedR;
    for (int c = 0; c < 3; ++c) {
      const bool left = (leftChannels & BYTE_CHANNEL[c]) != 0;
      const bool right = (rightChannels & BYTE_CHANNEL[c]) != 0;
      const double lifted = m + (1 - m) * x[c];
      y[c] = left && right ? lifted + (shiftL + shiftR) / 2
             : left        ? lifted + shiftL
             : right       ? lifted + shiftR
                           : x[c];
    }
  }
};

void IdentityRule(GhostRule& rule) {
  rule = {};
  for (int c = 0; c < 3; ++c) rule.Matrix[c][c] = 1.0f;
}

inline void CompensatePixel(const GhostRule& r, const LightTables& t, std::uint8_t* p) {
  const float b = t.Light[p[0]], g = t.Light[p[1]], red = t.Light[p[2]];
  for (int c = 0; c < 3; ++c) {
    p[c] = Encode(t, r.Matrix[c][0] * b + r.Matrix[c][1] * g + r.Matrix[c][2] * red + r.Offset[c]);
  }
}

void CompensatePlain(const GhostRule& r, std::uint8_t* row, std::uint32_t width) {
  const LightTables& t = Tables();
  for (std::uint32_t x = 0; x < width; ++x) CompensatePixel(r, t, row + 3 * std::size_t{x});
}

// A pixel whose channels of each eye are all alike (every pixel of a grey anaglyph, and every
// pixel when each eye has one channel) is compensated as a function of two values only: one
// table of all 65536 pairs, computed by the kernel itself, gives the same bytes faster.
struct PairTable {
  const std::uint32_t* Entries;   // [left | right << 8]: blue | green << 8 | red << 16
  int LeftChannel, RightChannel;  // the byte of one channel of each eye
  // For each channel byte, the byte whose value it must share: the first channel of its eye, or
  // itself for a channel of neither eye.
  int Representative[3];
};

// False when the eyes share a channel: its value then belongs to neither alone.
bool PairLayout(const GhostRule& r, PairTable& pairs) {
  if ((r.LeftChannels & r.RightChannels) != 0) return false;
  pairs.LeftChannel = pairs.RightChannel = -1;
  for (int c = 0; c < 3; ++c) {
    const std::uint8_t bit = BYTE_CHANNEL[c];
    int& first = (r.LeftChannels & bit) != 0 ? pairs.LeftChannel : pairs.RightChannel;
    pairs.Representative[c] = c;
    if (((r.LeftChannels | r.RightChannels) & bit) == 0) continue;
    if (first < 0) first = c;
    pairs.Representative[c] = first;
  }
  return pairs.LeftChannel >= 0 && pairs.RightChannel >= 0;
}

void CompensatePairsPlain(const GhostRule& r, const PairTable& pairs, std::uint8_t* row,
                          std::uint32_t width) {
  const LightTables& t = Tables();
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + 3 * std::size_t{x};
    if (p[pairs.Representative[0]] != p[0] || p[pairs.Representative[1]] != p[1] ||
        p[pairs.Representative[2]] != p[2]) {
      CompensatePixel(r, t, p);
      continue;
    }
    const std::uint32_t e = pairs.Entries[p[pairs.LeftChannel] | p[pairs.RightChannel] << 8];
    for (int c = 0; c < 3; ++c) {
      if (((r.LeftChannels | r.RightChannels) & BYTE_CHANNEL[c]) != 0) {
        p[c] = static_cast<std::uint8_t>(e >> (8 * c));
      }
    }
  }
}

#if defined(__x86_64__)
#define ORVANEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The same arithmetic as CompensatePixel, products and sums in the same order and without fused
// multiply-adds, so both give the same bytes.
ORVANEL_AVX2 __m256i EncodeEight(const LightTables& t, __m256 light) {
  light = _mm256_min_ps(_mm256_max_ps(light, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  const __m256i bucket = _mm256_cvttps_epi32(_mm256_mul_ps(light, _mm256_set1_ps(BUCKETS)));
  const __m256i start = _mm256_i32gather_epi32(t.Start, bucket, 4);
  const __m256 border = _mm256_i32gather_ps(t.Border, start, 4);
  // The comparison's all-ones lanes are -1.
  return _mm256_sub_epi32(start, _mm256_castps_si256(_mm256_cmp_ps(light, border, _CMP_GE_OQ)));
}

__attribute__((target("avx2"))) void CompensateAvx2(const GhostRule& r, std::uint8_t* row,
                                                    std::uint32_t width) {
  const LightTables& t = Tables();
  // Eight pixels as lanes: pixels 0..3 from row, 4..7 from row + 8 (where they start at byte 4),
  // as LoadEightPixels of the eye values does.
  const __m256i spread[3] = {
      _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 4, -1, -1, -1, 7,
                       -1, -1, -1, 10, -1, -1, -1, 13, -1, -1, -1),
      _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 5, -1, -1, -1,
                       8, -1, -1, -1, 11, -1, -1, -1, 14, -1, -1, -1),
      _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 6, -1, -1, -1,
                       9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1)};
  // Lanes of blue | green << 8 | red << 16 back to 3-byte pixels, twelve bytes a half.
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  __m256 matrix[3][3], offset[3];
  for (int c = 0; c < 3; ++c) {
    offset[c] = _mm256_set1_ps(r.Offset[c]);
    for (int j = 0; j < 3; ++j) matrix[c][j] = _mm256_set1_ps(r.Matrix[c][j]);
  }
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint8_t* p = row + 3 * std::size_t{x};
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
    __m256 light[3];
    for (int j = 0; j < 3; ++j) {
      light[j] = _mm256_i32gather_ps(t.Light, _mm256_shuffle_epi8(bytes, spread[j]), 4);
    }
    __m256i packed = _mm256_setzero_si256();
    for (int c = 0; c < 3; ++c) {
      const __m256 y =
          _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(matrix[c][0], light[0]),
                                                    _mm256_mul_ps(matrix[c][1], light[1])),
                                      _mm256_mul_ps(matrix[c][2], light[2])),
                        offset[c]);
      packed = _mm256_or_si256(packed, _mm256_slli_epi32(EncodeEight(t, y), 8 * c));
    }
    const __m256i out = _mm256_shuffle_epi8(packed, gather);
    // The rows are changed in place: nothing past the eight pixels may be written.
    const __m128i low = _mm256_castsi256_si128(out);
    const __m128i high = _mm256_extracti128_si256(out, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), low);
    const int middle = _mm_extract_epi32(low, 2);
    std::memcpy(p + 8, &middle, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12), high);
    const int last = _mm_extract_epi32(high, 2);
    std::memcpy(p + 20, &last, 4);
  }
  CompensatePlain(r, row + 3 * std::size_t{x}, width - x);
}

// With AVX-512 and its byte permutes no lookup needs a gather: the light of a value comes from
// four 256-byte tables (the bytes of its bit pattern), and light goes back to values by the
// curve's inverse computed in place. That inverse is exact to far below a thousandth of a value;
// the few lights that lie closer than that to a border between values take the table's answer.
// GCC 12 takes the deliberately undefined first operand of some AVX-512 intrinsics for an
// uninitialised variable.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define ORVANEL_AVX512_TARGET target("avx512f,avx512bw,avx512vl,avx512vbmi")
#define ORVANEL_AVX512 __attribute__((ORVANEL_AVX512_TARGET, always_inline)) inline

// The 256 bytes of table as four vectors.
struct ByteTable {
  __m512i part[4];
};

ORVANEL_AVX512 ByteTable LoadByteTable(const std::uint8_t* table) {
  ByteTable t;
  for (int i = 0; i < 4; ++i) t.part[i] = _mm512_loadu_si512(table + 64 * i);
  return t;
}

ORVANEL_AVX512 __m512i LookUpBytes(const ByteTable& t, __m512i index, __mmask64 high) {
  return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t.part[0], index, t.part[1]),
                                _mm512_permutex2var_epi8(t.part[2], index, t.part[3]));
}

// Values of sixteen lights 0..1: the sRGB inverse, log2 by the series of atanh and exp2 by
// Taylor's, both far more exact than the borders need.
ORVANEL_AVX512 __m512i EncodeSixteen(const LightTables& t, __m512 light) {
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 powered = _mm512_max_ps(light, _mm512_set1_ps(0.0031308f));
  __m512 exponent = _mm512_getexp_ps(powered);
  __m512 mantissa = _mm512_getmant_ps(powered, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
  const __mmask16 upper = _mm512_cmp_ps_mask(mantissa, _mm512_set1_ps(1.41421356f), _CMP_GT_OQ);
  mantissa = _mm512_mask_mul_ps(mantissa, upper, mantissa, _mm512_set1_ps(0.5f));
  exponent = _mm512_mask_add_ps(exponent, upper, exponent, one);
  const __m512 den = _mm512_add_ps(mantissa, one);
  __m512 r = _mm512_rcp14_ps(den);
  r = _mm512_mul_ps(r, _mm512_fnmadd_ps(den, r, _mm512_set1_ps(2.0f)));
  const __m512 s = _mm512_mul_ps(_mm512_sub_ps(mantissa, one), r);
  const __m512 s2 = _mm512_mul_ps(s, s);
  constexpr double TWO_BY_LN2 = 2.0 / 0.69314718055994531;
  __m512 series = _mm512_set1_ps(static_cast<float>(TWO_BY_LN2 / 9));
  series = _mm512_fmadd_ps(series, s2, _mm512_set1_ps(static_cast<float>(TWO_BY_LN2 / 7)));
  series = _mm512_fmadd_ps(series, s2, _mm512_set1_ps(static_cast<float>(TWO_BY_LN2 / 5)));
  series = _mm512_fmadd_ps(series, s2, _mm512_set1_ps(static_cast<float>(TWO_BY_LN2 / 3)));
  series = _mm512_fmadd_ps(series, s2, _mm512_set1_ps(static_cast<float>(TWO_BY_LN2)));
  const __m512 log2 = _mm512_fmadd_ps(series, s, exponent);
  const __m512 z = _mm512_mul_ps(log2, _mm512_set1_ps(1.0f / 2.4f));
  const __m512 whole = _mm512_roundscale_ps(z, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512 f = _mm512_mul_ps(_mm512_sub_ps(z, whole), _mm512_set1_ps(0.69314718f));
  __m512 e = _mm512_set1_ps(1.0f / 5040);
  e = _mm512_fmadd_ps(e, f, _mm512_set1_ps(1.0f / 720));
  e = _mm512_fmadd_ps(e, f, _mm512_set1_ps(1.0f / 120));
  e = _mm512_fmadd_ps(e, f, _mm512_set1_ps(1.0f / 24));
  e = _mm512_fmadd_ps(e, f, _mm512_set1_ps(1.0f / 6));
  e = _mm512_fmadd_ps(e, f, _mm512_set1_ps(0.5f));
  e = _mm512_fmadd_ps(e, f, one);
  e = _mm512_fmadd_ps(e, f, one);
  const __m512 curve = _mm512_scalef_ps(e, whole);
  __m512 value =
      _mm512_fmadd_ps(curve, _mm512_set1_ps(1.055f * 255), _mm512_set1_ps(-0.055f * 255));
  const __mmask16 linear = _mm512_cmp_ps_mask(light, _mm512_set1_ps(0.0031308f), _CMP_LT_OQ);
  value = _mm512_mask_mul_ps(value, linear, light, _mm512_set1_ps(12.92f * 255));
  __m512i code = _mm512_cvtps_epi32(value);
  const __m512 off = _mm512_abs_ps(_mm512_sub_ps(value, _mm512_cvtepi32_ps(code)));
  const __mmask16 close = _mm512_cmp_ps_mask(off, _mm512_set1_ps(0.498f), _CMP_GT_OQ);
  if (close != 0) {
    alignas(64) float lights[16];
    alignas(64) std::int32_t codes[16];
    _mm512_store_ps(lights, light);
    _mm512_store_si512(codes, code);
    for (unsigned m = close; m != 0; m &= m - 1) {
      const int i = __builtin_ctz(m);
      codes[i] = Encode(t, lights[i]);
    }
    code = _mm512_load_si512(codes);
  }
  return _mm512_min_epi32(_mm512_max_epi32(code, _mm512_setzero_si512()), _mm512_set1_epi32(255));
}

constexpr __mmask64 PIXELS = (__mmask64{1} << 48) - 1;  // the bytes of sixteen pixels

// What stays the same along the rows.
struct Avx512Rule {
  ByteTable lightBytes[4];
  __m512i spread[3], interleave;
  bool changes[3];
  __mmask64 changed;
  __m512 matrix[3][3], offset[3];
};

ORVANEL_AVX512 void MakeAvx512Rule(const GhostRule& r, Avx512Rule& v) {
  const LightTables& t = Tables();
  for (int k = 0; k < 4; ++k) v.lightBytes[k] = LoadByteTable(t.LightBytes[k]);
  // Lane i of channel c gathers byte 3i + c of the first (and second) of two byte vectors.
  alignas(64) std::uint8_t spreadIndex[3][64], interleaveIndex[64];
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 4; ++k) {
        spreadIndex[c][4 * i + k] = static_cast<std::uint8_t>(3 * i + c + (k % 2 == 1 ? 64 : 0));
      }
    }
  }
  for (int j = 0; j < 64; ++j) {
    interleaveIndex[j] = static_cast<std::uint8_t>(j < 48 ? (j % 3) * 16 + j / 3 : 0);
  }
  for (int c = 0; c < 3; ++c) v.spread[c] = _mm512_load_si512(spreadIndex[c]);
  v.interleave = _mm512_load_si512(interleaveIndex);
  // Channels of neither eye keep their bytes.
  v.changed = 0;
  for (int c = 0; c < 3; ++c) {
    v.changes[c] = ((r.LeftChannels | r.RightChannels) & BYTE_CHANNEL[c]) != 0;
    if (v.changes[c]) {
      for (int i = 0; i < 16; ++i) v.changed |= __mmask64{1} << (3 * i + c);
    }
    v.offset[c] = _mm512_set1_ps(r.Offset[c]);
    for (int j = 0; j < 3; ++j) v.matrix[c][j] = _mm512_set1_ps(r.Matrix[c][j]);
  }
}

// Sixteen pixels at p.
ORVANEL_AVX512 void CompensateSixteen(const LightTables& t, const Avx512Rule& v, std::uint8_t* p,
                                      __m512i raw) {
  {
    const __mmask64 high = _mm512_movepi8_mask(raw);
    __m512i planes[4];
    for (int k = 0; k < 4; ++k) planes[k] = LookUpBytes(v.lightBytes[k], raw, high);
    __m512 light[3];
    for (int c = 0; c < 3; ++c) {
      const __m512i low = _mm512_permutex2var_epi8(planes[0], v.spread[c], planes[1]);
      const __m512i top = _mm512_permutex2var_epi8(planes[2], v.spread[c], planes[3]);
      light[c] = _mm512_castsi512_ps(_mm512_mask_blend_epi8(0xCCCCCCCCCCCCCCCCull, low, top));
    }
    __m128i codes[3] = {};
    for (int c = 0; c < 3; ++c) {
      if (!v.changes[c]) continue;
      __m512 y = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(v.matrix[c][0], light[0]),
                                                           _mm512_mul_ps(v.matrix[c][1], light[1])),
                                             _mm512_mul_ps(v.matrix[c][2], light[2])),
                               v.offset[c]);
      y = _mm512_min_ps(_mm512_max_ps(y, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
      codes[c] = _mm512_cvtepi32_epi8(EncodeSixteen(t, y));
    }
    const __m512i planar = _mm512_inserti32x4(
        _mm512_inserti32x4(_mm512_castsi128_si512(codes[0]), codes[1], 1), codes[2], 2);
    const __m512i out =
        _mm512_mask_blend_epi8(v.changed, raw, _mm512_permutexvar_epi8(v.interleave, planar));
    _mm512_mask_storeu_epi8(p, PIXELS, out);
  }
}

__attribute__((ORVANEL_AVX512_TARGET)) void CompensateAvx512(const GhostRule& r, std::uint8_t* row,
                                                             std::uint32_t width) {
  const LightTables& t = Tables();
  Avx512Rule v;
  MakeAvx512Rule(r, v);
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    std::uint8_t* p = row + 3 * std::size_t{x};
    CompensateSixteen(t, v, p, _mm512_maskz_loadu_epi8(PIXELS, p));
  }
  CompensatePlain(r, row + 3 * std::size_t{x}, width - x);
}

// Sixteen pixels at a time from the table of pairs; blocks with a pixel whose channels of an eye
// differ take the full computation.
__attribute__((ORVANEL_AVX512_TARGET)) void CompensatePairsAvx512(const GhostRule& r,
                                                                  const PairTable& pairs,
                                                                  std::uint8_t* row,
                                                                  std::uint32_t width) {
  const LightTables& t = Tables();
  Avx512Rule v;
  MakeAvx512Rule(r, v);
  alignas(64) std::uint8_t sameIndex[64], keyIndex[64], packIndex[64];
  for (int j = 0; j < 64; ++j) {
    const int i = j / 3, c = j % 3;
    sameIndex[j] = static_cast<std::uint8_t>(j < 48 ? 3 * i + pairs.Representative[c] : j);
    keyIndex[j] = static_cast<std::uint8_t>(3 * (j / 4) +
                                            (j % 4 == 0 ? pairs.LeftChannel : pairs.RightChannel));
    packIndex[j] = static_cast<std::uint8_t>(j < 48 ? 4 * i + c : 0);
  }
  const __m512i same = _mm512_load_si512(sameIndex);
  const __m512i key = _mm512_load_si512(keyIndex);
  const __m512i pack = _mm512_load_si512(packIndex);
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    std::uint8_t* p = row + 3 * std::size_t{x};
    const __m512i raw = _mm512_maskz_loadu_epi8(PIXELS, p);
    if (_mm512_mask_cmpneq_epi8_mask(PIXELS, _mm512_permutexvar_epi8(same, raw), raw) != 0) {
      CompensateSixteen(t, v, p, raw);
      continue;
    }
    // Lane i: the left value in its low byte, the right one in the next.
    const __m512i keys = _mm512_maskz_permutexvar_epi8(0x3333333333333333ull, key, raw);
    const __m512i found = _mm512_i32gather_epi32(keys, pairs.Entries, 4);
    const __m512i out =
        _mm512_mask_blend_epi8(v.changed, raw, _mm512_permutexvar_epi8(pack, found));
    _mm512_mask_storeu_epi8(p, PIXELS, out);
  }
  CompensatePairsPlain(r, pairs, row + 3 * std::size_t{x}, width - x);
}

__attribute__((ORVANEL_AVX512_TARGET)) void EncodeAvx512(const float* light, std::uint8_t* values,
                                                         std::size_t n) {
  const LightTables& t = Tables();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512 y = _mm512_loadu_ps(light + i);
    y = _mm512_min_ps(_mm512_max_ps(y, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                     _mm512_cvtepi32_epi8(EncodeSixteen(t, y)));
  }
  for (; i < n; ++i) values[i] = Encode(t, light[i]);
}

#pragma GCC diagnostic pop

void EncodePlain(const float* light, std::uint8_t* values, std::size_t n) {
  const LightTables& t = Tables();
  for (std::size_t i = 0; i < n; ++i) values[i] = Encode(t, light[i]);
}

struct Kernels {
  void (*compensate)(const GhostRule&, std::uint8_t*, std::uint32_t);
  void (*pairs)(const GhostRule&, const PairTable&, std::uint8_t*, std::uint32_t);
  void (*encode)(const float*, std::uint8_t*, std::size_t);
};

Kernels ChooseKernels() {
  if (CpuHasAvx512Vbmi()) return {CompensateAvx512, CompensatePairsAvx512, EncodeAvx512};
  if (CpuHasAvx2()) return {CompensateAvx2, CompensatePairsPlain, EncodePlain};
  return {CompensatePlain, CompensatePairsPlain, EncodePlain};
}
#else
void EncodePlain(const float* light, std::uint8_t* values, std::size_t n) {
  const LightTables& t = Tables();
  for (std::size_t i = 0; i < n; ++i) values[i] = Encode(t, light[i]);
}
struct Kernels {
  void (*compensate)(const GhostRule&, std::uint8_t*, std::uint32_t);
  void (*pairs)(const GhostRule&, const PairTable&, std::uint8_t*, std::uint32_t);
  void (*encode)(const float*, std::uint8_t*, std::size_t);
};
Kernels ChooseKernels() {
  return {CompensatePlain, CompensatePairsPlain, EncodePlain};
}
#endif

// On first use, so no static initialiser elsewhere can run before the choice is made.
const Kernels& Chosen() {
  static const Kernels kernels = ChooseKernels();
  return kernels;
}

// Fills the 65536 entries of a pair table by the kernel.
void FillPairTable(const GhostRule& r, std::uint32_t* entries) {
  std::uint8_t row[3 * 256];
  for (int right = 0; right < 256; ++right) {
    for (int left = 0; left < 256; ++left) {
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t bit = BYTE_CHANNEL[c];
        row[3 * left + c] = static_cast<std::uint8_t>((r.LeftChannels & bit) != 0    ? left
                                                      : (r.RightChannels & bit) != 0 ? right
                                                                                     : 0);
      }
    }
    Chosen().compensate(r, row, 256);
    for (int left = 0; left < 256; ++left) {
      const std::uint8_t* p = row + 3 * left;
      entries[left | right << 8] = p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
    }
  }
}

// Below this many pixels the pair table costs more than it saves.
constexpr std::uint32_t PAIR_TABLE_PIXELS = 4 * 65536;

bool SameRule(const GhostRule& a, const GhostRule& b) {
  for (int c = 0; c < 3; ++c) {
    if (a.Offset[c] != b.Offset[c]) return false;
    for (int j = 0; j < 3; ++j) {
      if (a.Matrix[c][j] != b.Matrix[c][j]) return false;
    }
  }
  return a.LeftChannels == b.LeftChannels && a.RightChannels == b.RightChannels;
}

// The last table, kept for the next picture with the same leaks and glasses (a batch run);
// nullptr when its memory cannot be had.
const std::uint32_t* PairTableFor(const GhostRule& rule) {
  static GhostRule kept{};
  static std::vector<std::uint32_t> entries;
  if (entries.size() == 65536 && SameRule(kept, rule)) return entries.data();
  try {
    entries.resize(65536);
  } catch (const std::bad_alloc&) {
    entries.clear();
    return nullptr;
  }
  FillPairTable(rule, entries.data());
  kept = rule;
  return entries.data();
}

}  // namespace

float LinearLight(std::uint8_t value) {
  return Tables().Light[value];
}

std::uint8_t EncodeLight(float light) {
  return Encode(Tables(), light);
}

void EncodeLightRow(const float* light, std::uint8_t* values, std::size_t n) {
  Chosen().encode(light, values, n);
}

bool MakeGhostRule(double leftLeak, double rightLeak, std::uint8_t leftChannels,
                   std::uint8_t rightChannels, GhostRule& rule) {
  IdentityRule(rule);
  // Written so that a leak that is not a number fails too.
  if (!(leftLeak >= 0 && leftLeak <= GHOST_LEAK_LIMIT && rightLeak >= 0 &&
        rightLeak <= GHOST_LEAK_LIMIT)) {
    return false;
  }
  leftChannels &= CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE;
  rightChannels &= CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE;
  if ((leftLeak == 0 && rightLeak == 0) || leftChannels == 0 || rightChannels == 0) return true;

  const double kL = leftLeak / 100, kR = rightLeak / 100;
  const Model model{kL, kR, std::max(kL, kR), leftChannels, rightChannels};
  double base[3];
  model.Apply({0, 0, 0}, base);
  for (int j = 0; j < 3; ++j) {
    double unit[3] = {0, 0, 0}, y[3];
    unit[j] = 1;
    model.Apply(unit, y);
    for (int c = 0; c < 3; ++c) rule.Matrix[c][j] = static_cast<float>(y[c] - base[c]);
  }
  for (int c = 0; c < 3; ++c) rule.Offset[c] = static_cast<float>(base[c]);
  rule.LeftChannels = leftChannels;
  rule.RightChannels = rightChannels;
  rule.Active = true;
  return true;
}

void CompensateGhostRow(const GhostRule& rule, std::uint8_t* row, std::uint32_t width) {
  if (rule.Active) Chosen().compensate(rule, row, width);
}

std::int16_t CompensateGhost(const GhostRule& rule) {
  CurrentSlot = SLOT_ANAGLYPH;
  if (!rule.Active) return IMG_OK;
  const ImageSlot& slot = ImageSlots[SLOT_ANAGLYPH];
  const MemHandle handle = MemAlloc(slot.Stride);
  std::uint8_t* buffer = handle == nullptr ? nullptr : MemLock(handle);
  std::int16_t result = buffer == nullptr ? IMG_ERR_NOMEM : IMG_OK;
  const std::uint16_t width = slot.Descriptor.Width;
  const std::uint16_t height = slot.Pixels == nullptr ? 0 : slot.Height;

  // The table is only a shortcut: without its memory every pixel is computed.
  PairTable pairs{};
  if (result == IMG_OK && std::uint32_t{width} * height >= PAIR_TABLE_PIXELS &&
      PairLayout(rule, pairs)) {
    pairs.Entries = PairTableFor(rule);
  }
  for (std::uint16_t row = 0; result == IMG_OK && row < height; ++row) {
    if (GetRow(buffer, row) != 0) {
      result = IMG_ABORTED;
      break;
    }
    if (pairs.Entries != nullptr) {
      Chosen().pairs(rule, pairs, buffer, width);
    } else {
      CompensateGhostRow(rule, buffer, width);
    }
    PutRow(buffer, row);
  }
  MemUnlock(handle);
  MemFree(handle);
  return result;
}

void GlassesChannels(std::uint8_t glasses, std::uint8_t& left, std::uint8_t& right) {
  switch (glasses) {
    case GLASSES_RED_GREEN:
      left = CHANNEL_RED;
      right = CHANNEL_GREEN;
      return;
    case GLASSES_RED_CYAN:
      left = CHANNEL_RED;
      right = CHANNEL_GREEN | CHANNEL_BLUE;
      return;
    case GLASSES_GREEN_MAGENTA:
      left = CHANNEL_GREEN;
      right = CHANNEL_RED | CHANNEL_BLUE;
      return;
    case GLASSES_AMBER_BLUE:
      left = CHANNEL_RED | CHANNEL_GREEN;
      right = CHANNEL_BLUE;
      return;
    default:
      left = CHANNEL_RED;
      right = CHANNEL_BLUE;
      return;
  }
}

namespace {
// A matrix mode from one of the codes: its glasses are known.
bool IsModeCodeMatrix(const ModeSettingsRecord& m) {
  for (const ModeCode& code : ModeCodes) {
    if (code.Glasses == m.Glasses && std::memcmp(&code.Matrix, &m.Matrix, sizeof m.Matrix) == 0) {
      return true;
    }
  }
  return false;
}
}  // namespace

void GhostChannels(std::uint8_t& left, std::uint8_t& right) {
  const ModeSettingsRecord& m = ModeSettings;
  const ConversionSettingsRecord& s = ConversionSettings;
  if (m.Mode == MODE_MATRIX && !IsModeCodeMatrix(m)) {
    left = right = 0;
    // Rows of the matrices: output red, green, blue.
    constexpr std::uint8_t ROW_CHANNEL[3] = {CHANNEL_RED, CHANNEL_GREEN, CHANNEL_BLUE};
    for (int o = 0; o < 3; ++o) {
      long long leftWeight = 0, rightWeight = 0;
      for (int i = 0; i < 3; ++i) {
        leftWeight += std::llabs(m.Matrix.Left[o][i]);
        rightWeight += std::llabs(m.Matrix.Right[o][i]);
      }
      if (leftWeight == 0 && rightWeight == 0) continue;
      (leftWeight >= rightWeight ? left : right) |= ROW_CHANNEL[o];
    }
    return;
  }
  if (m.Mode == MODE_GRAY) {
    std::uint8_t maskLeft, maskRight;
    GlassesMasks(m.Glasses, maskLeft, maskRight);
    if (s.LeftMask != maskLeft || s.RightMask != maskRight) {
      left = s.LeftMask;
      right = s.RightMask;
      return;
    }
  }
  GlassesChannels(m.Glasses, left, right);
}

std::int16_t CompensateAnaglyphGhost() {
  CurrentSlot = SLOT_ANAGLYPH;
  if (GhostSettings.LeftLeak == 0 && GhostSettings.RightLeak == 0) return IMG_OK;
  std::uint8_t left, right;
  GhostChannels(left, right);
  GhostRule rule;
  if (!MakeGhostRule(GhostSettings.LeftLeak, GhostSettings.RightLeak, left, right, rule)) {
    return IMG_ERR_FORMAT;
  }
  return CompensateGhost(rule);
}
