#include "anaglyph/matrix_rows.h"

#include <algorithm>
#include <cstring>

#include "anaglyph/conversion.h"

bool MakeMatrixRowRule(const Conversion& conversion, MatrixRowRule& rule) {
  AnaglyphMatrix matrix;
  if (conversion.Mode.Mode == MODE_GRAY || !ConversionModeMatrix(conversion, matrix)) {
    return false;
  }
  const int offset = conversion.Offset;
  const int h = offset / 2;  // truncates toward zero, as in the grey rule
  rule = {MakeMatrixArithmetic(matrix), h, h - offset};
  return true;
}

namespace {

// Pixels handled at a time: shifted copies of a chunk live on the stack.
constexpr std::uint32_t CHUNK = 512;

// The eye's pixels for anaglyph columns from .. from + count - 1: straight from the row when
// every source column lies inside it, else copied into scratch with black outside.
const std::uint8_t* EyeChunk(const std::uint8_t* row, int shift, std::uint32_t width,
                             std::uint32_t from, std::uint32_t count, std::uint8_t* scratch) {
  const long long first = std::clamp<long long>(-static_cast<long long>(shift), from, from + count);
  const long long last =
      std::clamp<long long>(static_cast<long long>(width) - shift, first, from + count);
  if (first == from && last == from + count) return row + 3 * (from + shift);
  const auto lead = static_cast<std::size_t>(first - from);
  const auto inside = static_cast<std::size_t>(last - first);
  std::memset(scratch, 0, 3 * lead);
  if (inside > 0) std::memcpy(scratch + 3 * lead, row + 3 * (first + shift), 3 * inside);
  std::memset(scratch + 3 * (lead + inside), 0, 3 * (count - lead - inside));
  return scratch;
}

}  // namespace

void ComputeMatrixRow(const MatrixRowRule& rule, const std::uint8_t* left,
                      const std::uint8_t* right, std::uint8_t* out, std::uint32_t width) {
  std::uint8_t leftScratch[3 * CHUNK], rightScratch[3 * CHUNK];
  for (std::uint32_t from = 0; from < width; from += CHUNK) {
    const std::uint32_t count = std::min(CHUNK, width - from);
    const std::uint8_t* l = EyeChunk(left, rule.LeftShift, width, from, count, leftScratch);
    const std::uint8_t* r = EyeChunk(right, rule.RightShift, width, from, count, rightScratch);
    ApplyMatrix(l, r, out + 3 * static_cast<std::size_t>(from), count, rule.Arithmetic);
  }
}
