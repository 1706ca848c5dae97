/*
 * Turns one row of each eye into a row of anaglyph pixels, by a matrix pair or by grey values fed
 * into each eye's channels. MakeGreyRowRule prepares weights, channel masks and shifts once, and
 * ComputeAnaglyphRowBy then picks the path for each row. On the grey path EyeChunk fills a stack
 * buffer per eye, and CombineEyeValues merges the two into the output. The rule is only read, so
 * rows may be computed in any order.
 */
#include "anaglyph/generate.h"

#include <algorithm>
#include <cstdio>

#include "anaglyph/conversion.h"
#include "anaglyph/eye_values.h"
#include "anaglyph/matrix_rows.h"
#include "image/caption.h"
#include "image/image_store.h"  // PROGRAM_NAME

namespace {

constexpr std::uint8_t Feeds(std::uint8_t mask, std::uint8_t channel) {
  // A full byte mask lets the combining loop select a channel with an AND instead of a branch.
  return (mask & channel) != 0 ? 0xFF : 0;
}

// Callers guarantee a weight sum above 0.
GreyRowRule GreyRuleOf(const GreyRule& s, std::uint8_t leftIntensity, std::uint8_t rightIntensity,
                       int offset) {
  // The two shifts always differ by the whole offset, odd or not: 7 gives 3 and -4, -7 gives -3
  // and 4.
  const int h = offset / 2;  // truncates toward zero
  return {MakeEyeArithmetic(s.RedScale, s.GreenScale, s.BlueScale, leftIntensity),
          MakeEyeArithmetic(s.RedScale, s.GreenScale, s.BlueScale, rightIntensity),
          {Feeds(s.LeftMask, CHANNEL_BLUE), Feeds(s.LeftMask, CHANNEL_GREEN),
           Feeds(s.LeftMask, CHANNEL_RED), Feeds(s.RightMask, CHANNEL_BLUE),
           Feeds(s.RightMask, CHANNEL_GREEN), Feeds(s.RightMask, CHANNEL_RED)},
          h,
          h - offset};
}

// Pixels handled at a time: the eye values of a chunk live on the stack.
constexpr std::uint32_t CHUNK = 512;

// values[i] for anaglyph columns from + i, i < count: the eye's value of source column
// x + shift, or 0 where that column lies outside [0, width).
void EyeChunk(const EyeArithmetic& eye, int shift, const std::uint8_t* row, std::uint32_t width,
              std::uint32_t from, std::uint32_t count, std::uint8_t* values) {
  // Column -shift is the first to read source column 0. With shift -3 and width 600, the chunk
  // from 0 gets 3 zeros and 509 values; the chunk from 512 gets 88 values.
  const long long first = std::clamp<long long>(-static_cast<long long>(shift), from, from + count);
  // Bounded below by first, so a chunk wholly outside the source gives an empty range, never a
  // negative count.
  const long long last =
      std::clamp<long long>(static_cast<long long>(width) - shift, first, from + count);
  const auto lead = static_cast<std::size_t>(first - from);
  const auto inside = static_cast<std::size_t>(last - first);
  std::fill_n(values, lead, std::uint8_t{0});
  // Skipped when empty, since the source pointer could then lie outside the row.
  if (inside > 0) ComputeEyeValues(row + 3 * (first + shift), values + lead, inside, eye);
  std::fill_n(values + lead + inside, count - lead - inside, std::uint8_t{0});
}

void ComputeRow(const GreyRowRule& rule, const std::uint8_t* left, const std::uint8_t* right,
                std::uint8_t* out, std::uint32_t width) {
  std::uint8_t leftValues[CHUNK], rightValues[CHUNK];
  for (std::uint32_t from = 0; from < width; from += CHUNK) {
    const std::uint32_t count = std::min(CHUNK, width - from);
    EyeChunk(rule.Left, rule.LeftShift, left, width, from, count, leftValues);
    EyeChunk(rule.Right, rule.RightShift, right, width, from, count, rightValues);
    CombineEyeValues(leftValues, rightValues, out + 3 * static_cast<std::size_t>(from), count,
                     rule.Channels);
  }
}

}  // namespace

void ShowGenerationProgress(int percent) {
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s - Generating Glyph: %d%%", PROGRAM_NAME, percent);
  SetCaption(caption);
}

bool MakeGreyRowRule(const Conversion& conversion, GreyRowRule& rule) {
  const GreyRule& g = conversion.Grey;
  // Refused before rule is touched, because a zero sum has no reciprocal to divide by.
  if (g.RedScale + g.GreenScale + g.BlueScale == 0) return false;
  rule = GreyRuleOf(g, conversion.LeftIntensity, conversion.RightIntensity, conversion.Offset);
  return true;
}

void ComputeAnaglyphRowBy(const AnaglyphRowRule& rule, const std::uint8_t* left,
                          const std::uint8_t* right, std::uint8_t* out, std::uint32_t width) {
  // Only the chosen mode's part of the rule is read.
  if (rule.MatrixMode) {
    ComputeMatrixRow(rule.Matrix, left, right, out, width);
  } else {
    ComputeRow(rule.Grey, left, right, out, width);
  }
}
