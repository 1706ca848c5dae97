#include "anaglyph/ghost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "anaglyph/conversion.h"
#include "anaglyph/cpu_features.h"
#include "anaglyph/modes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
  // Byte k of the bit pattern of each Light and Border value, for lookups by byte shuffles.
  std::uint8_t LightBytes[4][256];
  std::uint8_t BorderBytes[4][256];
  // Candidate[k][s]: coefficient of t^k of a quadratic that follows 255 times the curve's inverse
  // to within a tenth of a value over the half octave of lights whose bit pattern, shifted right
  // by 22, ends in the five bits s; t is the light's low 22 mantissa bits under the exponent of 1.
  float Candidate[3][32];
};

// A light below this encodes to 0 (Border[0] lies above it); clipped to it, every light falls in
// one of the 27 half octaves up to 1, each with its own quadratic.
constexpr float LOWEST_LIGHT = 0x1p-13f;

double LightToCurve(double light) {
  return light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

// The quadratics through three Chebyshev nodes of t in [1, 1.5], close to the best ones.
void FitCandidates(LightTables& t) {
  constexpr double PI = 3.14159265358979323846;
  for (int s = 0; s < 32; ++s) {
    const int half = 224 + s;  // the bit pattern shifted right by 22: exponent and top bit
    if (half < 2 * (127 - 13) || half > 2 * 127) continue;
    const double scale = std::ldexp(1.0, (half >> 1) - 127), top = (half & 1) / 2.0;
    double node[3], value[3];
    for (int k = 0; k < 3; ++k) {
      node[k] = 1.25 + 0.25 * std::cos((2 * k + 1) * PI / 6);
      value[k] = 255 * LightToCurve(scale * (node[k] + top));
    }
    const double d1 = (value[1] - value[0]) / (node[1] - node[0]);
    const double d2 = ((value[2] - value[1]) / (node[2] - node[1]) - d1) / (node[2] - node[0]);
    t.Candidate[2][s] = static_cast<float>(d2);
    t.Candidate[1][s] = static_cast<float>(d1 - d2 * (node[0] + node[1]));
    t.Candidate[0][s] = static_cast<float>(value[0] - d1 * node[0] + d2 * node[0] * node[1]);
  }
}

LightTables MakeLightTables() {
  LightTables t{};
  for (int v = 0; v < 256; ++v) {
    t.Light[v] = static_cast<float>(CurveToLight(v / 255.0));
    t.Border[v] = v < 255 ? static_cast<float>(CurveToLight((v + 0.5) / 255.0)) : 2.0f;
    std::uint32_t bits, border;
    std::memcpy(&bits, &t.Light[v], 4);
    std::memcpy(&border, &t.Border[v], 4);
    for (int k = 0; k < 4; ++k) {
      t.LightBytes[k][v] = static_cast<std::uint8_t>(bits >> (8 * k));
      t.BorderBytes[k][v] = static_cast<std::uint8_t>(border >> (8 * k));
    }
  }
  FitCandidates(t);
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
// four 256-byte tables (the bytes of its bit pattern). Light goes back to values in two steps: a
// quadratic of its half octave gives a candidate value within half a value of the curve's
// inverse, so the value is the candidate or the one above; the border between the two, from four
// byte tables again, decides by the comparison the table path makes.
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

constexpr __mmask64 PIXELS = (__mmask64{1} << 48) - 1;  // the bytes of sixteen pixels

// Forty-eight 32-bit lanes (sixteen pixels of three channels) as pixel bytes and back.
struct Avx512Layout {
  // Lane i of channel c from byte 3i + c of the first (and second) of two byte vectors.
  __m512i spread[3];
  // Byte 3i + c from the low byte of lane i of channel c.
  __m512i packFirstTwo, packLast;
  __mmask64 last;  // the bytes of the last channel
};

ORVANEL_AVX512 void MakeAvx512Layout(Avx512Layout& l) {
  alignas(64) std::uint8_t spread[3][64], firstTwo[64], last[64];
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 4; ++k) {
        spread[c][4 * i + k] = static_cast<std::uint8_t>(3 * i + c + (k % 2 == 1 ? 64 : 0));
      }
    }
    l.spread[c] = _mm512_load_si512(spread[c]);
  }
  l.last = 0;
  for (int j = 0; j < 64; ++j) {
    const int i = j / 3, c = j % 3;
    firstTwo[j] = static_cast<std::uint8_t>(j < 48 ? 4 * i + (c == 1 ? 64 : 0) : 0);
    last[j] = static_cast<std::uint8_t>(j < 48 ? 4 * i : 0);
    if (j < 48 && c == 2) l.last |= __mmask64{1} << j;
  }
  l.packFirstTwo = _mm512_load_si512(firstTwo);
  l.packLast = _mm512_load_si512(last);
}

// 32-bit lanes of four byte planes, channel c.
ORVANEL_AVX512 __m512i SpreadPlanes(const Avx512Layout& l, const __m512i (&planes)[4], int c) {
  const __m512i low = _mm512_permutex2var_epi8(planes[0], l.spread[c], planes[1]);
  const __m512i top = _mm512_permutex2var_epi8(planes[2], l.spread[c], planes[3]);
  return _mm512_mask_blend_epi8(0xCCCCCCCCCCCCCCCCull, low, top);
}

ORVANEL_AVX512 __m512i PackLanes(const Avx512Layout& l, const __m512i (&lanes)[3]) {
  const __m512i two = _mm512_permutex2var_epi8(lanes[0], l.packFirstTwo, lanes[1]);
  return _mm512_mask_permutexvar_epi8(two, l.last, l.packLast, lanes[2]);
}

// What the encoding of lights needs.
struct Avx512Encoder {
  Avx512Layout layout;
  ByteTable borderBytes[4];
  __m512 candidate[3][2];  // the 32 coefficients of each power as two vectors
};

ORVANEL_AVX512 void MakeAvx512Encoder(Avx512Encoder& e) {
  const LightTables& t = Tables();
  MakeAvx512Layout(e.layout);
  for (int k = 0; k < 4; ++k) e.borderBytes[k] = LoadByteTable(t.BorderBytes[k]);
  for (int k = 0; k < 3; ++k) {
    for (int h = 0; h < 2; ++h) e.candidate[k][h] = _mm512_loadu_ps(t.Candidate[k] + 16 * h);
  }
}

ORVANEL_AVX512 __m512 ClipLight(__m512 light) {
  return _mm512_min_ps(_mm512_max_ps(light, _mm512_set1_ps(LOWEST_LIGHT)), _mm512_set1_ps(1.0f));
}

// The value (or the one below it) of sixteen lights clipped by ClipLight.
ORVANEL_AVX512 __m512i CandidateSixteen(const Avx512Encoder& e, __m512 light) {
  const __m512i bits = _mm512_castps_si512(light);
  // The permutes take the low five bits of the half octave.
  const __m512i half = _mm512_srli_epi32(bits, 22);
  // (bits & low 22 bits) | the exponent of 1.
  const __m512 t = _mm512_castsi512_ps(_mm512_ternarylogic_epi32(
      bits, _mm512_set1_epi32(0x3FFFFF), _mm512_set1_epi32(0x3F800000), 0xEA));
  __m512 a = _mm512_permutex2var_ps(e.candidate[2][0], half, e.candidate[2][1]);
  a = _mm512_fmadd_ps(a, t, _mm512_permutex2var_ps(e.candidate[1][0], half, e.candidate[1][1]));
  a = _mm512_fmadd_ps(a, t, _mm512_permutex2var_ps(e.candidate[0][0], half, e.candidate[0][1]));
  return _mm512_cvttps_epi32(a);
}

// Values of 48 lights clipped by ClipLight, as 32-bit lanes: the candidate, plus one where the
// light reaches the border above it.
ORVANEL_AVX512 void EncodeFortyEight(const Avx512Encoder& e, const __m512 (&light)[3],
                                     __m512i (&code)[3]) {
  for (int c = 0; c < 3; ++c) code[c] = CandidateSixteen(e, light[c]);
  const __m512i packed = PackLanes(e.layout, code);
  const __mmask64 high = _mm512_movepi8_mask(packed);
  __m512i planes[4];
  for (int k = 0; k < 4; ++k) planes[k] = LookUpBytes(e.borderBytes[k], packed, high);
  for (int c = 0; c < 3; ++c) {
    const __m512 border = _mm512_castsi512_ps(SpreadPlanes(e.layout, planes, c));
    const __mmask16 above = _mm512_cmp_ps_mask(light[c], border, _CMP_GE_OQ);
    code[c] = _mm512_mask_sub_epi32(code[c], above, code[c], _mm512_set1_epi32(-1));
  }
}

// What stays the same along the rows.
struct Avx512Rule {
  Avx512Encoder encoder;
  ByteTable lightBytes[4];
  bool changes[3];
  __mmask64 changed;
  __m512 matrix[3][3], offset[3];
};

ORVANEL_AVX512 void MakeAvx512Rule(const GhostRule& r, Avx512Rule& v) {
  const LightTables& t = Tables();
  MakeAvx512Encoder(v.encoder);
  for (int k = 0; k < 4; ++k) v.lightBytes[k] = LoadByteTable(t.LightBytes[k]);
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
ORVANEL_AVX512 void CompensateSixteen(const Avx512Rule& v, std::uint8_t* p, __m512i raw) {
  const Avx512Layout& l = v.encoder.layout;
  const __mmask64 high = _mm512_movepi8_mask(raw);
  __m512i planes[4];
  for (int k = 0; k < 4; ++k) planes[k] = LookUpBytes(v.lightBytes[k], raw, high);
  __m512 light[3];
  for (int c = 0; c < 3; ++c) light[c] = _mm512_castsi512_ps(SpreadPlanes(l, planes, c));
  // The same arithmetic as CompensatePixel, products and sums in the same order and without fused
  // multiply-adds, so both give the same bytes.
  __m512 y[3];
  for (int c = 0; c < 3; ++c) {
    if (!v.changes[c]) {
      y[c] = _mm512_set1_ps(LOWEST_LIGHT);
      continue;
    }
    y[c] = ClipLight(
        _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(v.matrix[c][0], light[0]),
                                                  _mm512_mul_ps(v.matrix[c][1], light[1])),
                                    _mm512_mul_ps(v.matrix[c][2], light[2])),
                      v.offset[c]));
  }
  __m512i codes[3];
  EncodeFortyEight(v.encoder, y, codes);
  const __m512i out = _mm512_mask_blend_epi8(v.changed, raw, PackLanes(l, codes));
  _mm512_mask_storeu_epi8(p, PIXELS, out);
}

// The block after the one at p (x its first pixel), zeros past the last whole block. Loaded before
// the block at p is stored: a load that overlaps the vector of a masked store waits until the
// store has reached the cache.
ORVANEL_AVX512 __m512i LoadNextSixteen(const std::uint8_t* p, std::uint32_t x,
                                       std::uint32_t width) {
  return _mm512_maskz_loadu_epi8(x + 32 <= width ? PIXELS : 0, p + 48);
}

__attribute__((ORVANEL_AVX512_TARGET)) void CompensateAvx512(const GhostRule& r, std::uint8_t* row,
                                                             std::uint32_t width) {
  Avx512Rule v;
  MakeAvx512Rule(r, v);
  std::uint32_t x = 0;
  __m512i raw = _mm512_maskz_loadu_epi8(width >= 16 ? PIXELS : 0, row);
  for (; x + 16 <= width; x += 16) {
    std::uint8_t* p = row + 3 * std::size_t{x};
    const __m512i next = LoadNextSixteen(p, x, width);
    CompensateSixteen(v, p, raw);
    raw = next;
  }
  CompensatePlain(r, row + 3 * std::size_t{x}, width - x);
}

// Sixteen pixels at a time from the table of pairs; blocks with a pixel whose channels of an eye
// differ take the full computation.
__attribute__((ORVANEL_AVX512_TARGET)) void CompensatePairsAvx512(const GhostRule& r,
                                                                  const PairTable& pairs,
                                                                  std::uint8_t* row,
                                                                  std::uint32_t width) {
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
  __m512i next = _mm512_maskz_loadu_epi8(width >= 16 ? PIXELS : 0, row);
  for (; x + 16 <= width; x += 16) {
    std::uint8_t* p = row + 3 * std::size_t{x};
    const __m512i raw = next;
    next = LoadNextSixteen(p, x, width);
    if (_mm512_mask_cmpneq_epi8_mask(PIXELS, _mm512_permutexvar_epi8(same, raw), raw) != 0) {
      CompensateSixteen(v, p, raw);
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
  Avx512Encoder e;
  MakeAvx512Encoder(e);
  std::size_t i = 0;
  for (; i + 48 <= n; i += 48) {
    __m512 y[3];
    for (int c = 0; c < 3; ++c) y[c] = ClipLight(_mm512_loadu_ps(light + i + 16 * c));
    __m512i codes[3];
    EncodeFortyEight(e, y, codes);
    for (int c = 0; c < 3; ++c) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i + 16 * c),
                       _mm512_cvtepi32_epi8(codes[c]));
    }
  }
  const LightTables& t = Tables();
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

using PairEntries = std::vector<std::uint32_t>;

// The last table, kept for the next picture with the same leaks and glasses (a batch run, whose
// pairs may be converted side by side); nullptr when its memory cannot be had.
std::shared_ptr<const PairEntries> PairTableFor(const GhostRule& rule) {
  static std::mutex mutex;
  static GhostRule kept{};
  static std::shared_ptr<const PairEntries> entries;
  const std::lock_guard<std::mutex> lock(mutex);
  if (entries != nullptr && SameRule(kept, rule)) return entries;
  try {
    auto table = std::make_shared<PairEntries>(65536);
    FillPairTable(rule, table->data());
    entries = std::move(table);
  } catch (const std::bad_alloc&) {
    entries.reset();
    return nullptr;
  }
  kept = rule;
  return entries;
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

struct GhostPairs {
  PairTable Layout;
  std::shared_ptr<const PairEntries> Entries;
};

GhostRows::GhostRows(const GhostRule& rule, std::uint64_t pixels) : rule_(rule) {
  // The table is only a shortcut: without its memory every pixel is computed.
  PairTable layout{};
  if (!rule.Active || pixels < PAIR_TABLE_PIXELS || !PairLayout(rule, layout)) return;
  std::shared_ptr<const PairEntries> entries = PairTableFor(rule);
  if (entries == nullptr) return;
  layout.Entries = entries->data();
  pairs_ = std::make_shared<const GhostPairs>(GhostPairs{layout, std::move(entries)});
}

void GhostRows::Compensate(std::uint8_t* row, std::uint32_t width) const {
  if (!rule_.Active) return;
  if (pairs_ != nullptr) {
    Chosen().pairs(rule_, pairs_->Layout, row, width);
  } else {
    Chosen().compensate(rule_, row, width);
  }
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
bool IsModeCodeMatrix(const ModeChoice& m) {
  for (const ModeCode& code : ModeCodes) {
    if (code.Glasses == m.Glasses && std::memcmp(&code.Matrix, &m.Matrix, sizeof m.Matrix) == 0) {
      return true;
    }
  }
  return false;
}
}  // namespace

EyeChannelSets GhostChannels(const Conversion& conversion) {
  const ModeChoice& m = conversion.Mode;
  const GreyRule& s = conversion.Grey;
  EyeChannelSets sets;
  std::uint8_t& left = sets.Left;
  std::uint8_t& right = sets.Right;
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
    return sets;
  }
  if (m.Mode == MODE_GRAY) {
    std::uint8_t maskLeft, maskRight;
    GlassesMasks(m.Glasses, maskLeft, maskRight);
    if (s.LeftMask != maskLeft || s.RightMask != maskRight) {
      left = s.LeftMask;
      right = s.RightMask;
      return sets;
    }
  }
  GlassesChannels(m.Glasses, left, right);
  return sets;
}
