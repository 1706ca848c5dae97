/*
 * Holds the colour matrices of the named anaglyph modes and turns a mode choice into the matrix
 * pair that pixels are computed with. Lookups go through one constant table, by short code or by
 * mode and glasses. ModeMatrixWith takes a pair from that table or the caller's own, limits its
 * coefficients and then scales each eye by its intensity. The grey rule stays apart from this
 * path: it gets channel masks instead, and asking for its matrix fails.
 */
#include "anaglyph/modes.h"

#include <cmath>
#include <cstring>

#include "anaglyph/conversion.h"

namespace {

// Grey weights of the matrices: 0.299, 0.587, 0.114.
constexpr std::int32_t GR = 19595, GG = 38470, GB = 7471;
// 1.0 in 16.16. GR, GG and GB add up to exactly this, so white keeps its full value as grey:
// (65536 * 255) >> 16 = 255.
constexpr std::int32_t ONE = 65536;

// Rows of output red, green, blue; in each, the left eye's red, green, blue, then the right's.
using Rows = std::int32_t[3][6];

// Splits each six-number row into the two eyes' halves: columns 0 to 2 go to Left, 3 to 5 to
// Right.
constexpr AnaglyphMatrix FromRows(const Rows& rows) {
  AnaglyphMatrix m{};
  for (int o = 0; o < 3; ++o) {
    for (int i = 0; i < 3; ++i) {
      m.Left[o][i] = rows[o][i];
      m.Right[o][i] = rows[o][3 + i];
    }
  }
  return m;
}

constexpr Rows RED_BLUE_GRAY = {{GR, GG, GB, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, GR, GG, GB}};
constexpr Rows RED_GREEN_GRAY = {{GR, GG, GB, 0, 0, 0}, {0, 0, 0, GR, GG, GB}, {0, 0, 0, 0, 0, 0}};
constexpr Rows RED_CYAN_GRAY = {
    {GR, GG, GB, 0, 0, 0}, {0, 0, 0, GR, GG, GB}, {0, 0, 0, GR, GG, GB}};
constexpr Rows RED_CYAN_HALF = {{GR, GG, GB, 0, 0, 0}, {0, 0, 0, 0, ONE, 0}, {0, 0, 0, 0, 0, ONE}};
constexpr Rows RED_CYAN_COLOR = {{ONE, 0, 0, 0, 0, 0}, {0, 0, 0, 0, ONE, 0}, {0, 0, 0, 0, 0, ONE}};
// The negative weights subtract part of the other colours, so a sum can fall below 0 or pass 255
// and needs the clip. The green row still adds up to 65536, which keeps white at 255.
constexpr Rows RED_CYAN_DUBOIS = {{29884, 32768, 11534, -2818, -5767, -131},
                                  {-2621, -2490, -1049, 24773, 48103, -1180},
                                  {-983, -1376, -328, -4719, -7406, 80347}};
constexpr Rows GREEN_MAGENTA_GRAY = {
    {0, 0, 0, GR, GG, GB}, {GR, GG, GB, 0, 0, 0}, {0, 0, 0, GR, GG, GB}};
constexpr Rows GREEN_MAGENTA_HALF = {
    {0, 0, 0, ONE, 0, 0}, {GR, GG, GB, 0, 0, 0}, {0, 0, 0, 0, 0, ONE}};
constexpr Rows GREEN_MAGENTA_COLOR = {
    {0, 0, 0, ONE, 0, 0}, {0, ONE, 0, 0, 0, 0}, {0, 0, 0, 0, 0, ONE}};
constexpr Rows GREEN_MAGENTA_DUBOIS = {{-4063, -10354, -2556, 34669, 46203, 1573},
                                       {18612, 43778, 9372, -1049, -983, -4260},
                                       {-983, -1769, 1376, 590, 4915, 61407}};
constexpr Rows AMBER_BLUE_GRAY = {
    {0, 0, 0, GR, GG, GB}, {0, 0, 0, GR, GG, GB}, {GR, GG, GB, 0, 0, 0}};
constexpr Rows AMBER_BLUE_HALF = {
    {0, 0, 0, ONE, 0, 0}, {0, 0, 0, 0, ONE, 0}, {GR, GG, GB, 0, 0, 0}};
constexpr Rows AMBER_BLUE_COLOR = {
    {0, 0, 0, ONE, 0, 0}, {0, 0, 0, 0, ONE, 0}, {0, 0, ONE, 0, 0, 0}};
constexpr Rows AMBER_BLUE_DUBOIS = {{69599, -13435, 19595, -1048, -8061, -1114},
                                    {-1704, 59507, 4456, 393, 4063, -1114},
                                    {-2490, -11338, 1442, 6160, 12124, 59703}};

}  // namespace

// MODE_CODE_COUNT must equal the number of rows: a missing row would still compile and leave a
// null Code for FindModeCode to compare. No mode and glasses pair occurs twice, so the order of
// rows does not affect lookups.
const ModeCode ModeCodes[MODE_CODE_COUNT] = {
    {"arbg", MODE_GRAY, GLASSES_RED_BLUE, FromRows(RED_BLUE_GRAY)},
    {"argg", MODE_GRAY, GLASSES_RED_GREEN, FromRows(RED_GREEN_GRAY)},
    {"arcg", MODE_GRAY, GLASSES_RED_CYAN, FromRows(RED_CYAN_GRAY)},
    {"arch", MODE_HALF_COLOR, GLASSES_RED_CYAN, FromRows(RED_CYAN_HALF)},
    {"arcc", MODE_COLOR, GLASSES_RED_CYAN, FromRows(RED_CYAN_COLOR)},
    {"arcd", MODE_DUBOIS, GLASSES_RED_CYAN, FromRows(RED_CYAN_DUBOIS)},
    {"agmg", MODE_GRAY, GLASSES_GREEN_MAGENTA, FromRows(GREEN_MAGENTA_GRAY)},
    {"agmh", MODE_HALF_COLOR, GLASSES_GREEN_MAGENTA, FromRows(GREEN_MAGENTA_HALF)},
    {"agmc", MODE_COLOR, GLASSES_GREEN_MAGENTA, FromRows(GREEN_MAGENTA_COLOR)},
    {"agmd", MODE_DUBOIS, GLASSES_GREEN_MAGENTA, FromRows(GREEN_MAGENTA_DUBOIS)},
    {"aybg", MODE_GRAY, GLASSES_AMBER_BLUE, FromRows(AMBER_BLUE_GRAY)},
    {"aybh", MODE_HALF_COLOR, GLASSES_AMBER_BLUE, FromRows(AMBER_BLUE_HALF)},
    {"aybc", MODE_COLOR, GLASSES_AMBER_BLUE, FromRows(AMBER_BLUE_COLOR)},
    {"aybd", MODE_DUBOIS, GLASSES_AMBER_BLUE, FromRows(AMBER_BLUE_DUBOIS)},
};

// The match is exact, case included: "arcd" is found, "ARCD" is not. The result points into the
// constant table, so the caller must not free it.
const ModeCode* FindModeCode(const char* text) {
  for (const ModeCode& code : ModeCodes) {
    if (std::strcmp(code.Code, text) == 0) return &code;
  }
  return nullptr;
}

// When no row fits, matrix is left as it was. MODE_MATRIX has no row and so ends in false too.
bool NamedModeMatrix(std::uint8_t mode, std::uint8_t glasses, AnaglyphMatrix& matrix) {
  // The grey mode is the grey rule, not the grey codes' matrices.
  if (mode == MODE_GRAY) return false;
  for (const ModeCode& code : ModeCodes) {
    if (code.Mode == mode && code.Glasses == glasses) {
      matrix = code.Matrix;
      return true;
    }
  }
  return false;
}

void GlassesMasks(std::uint8_t glasses, std::uint8_t& leftMask, std::uint8_t& rightMask) {
  switch (glasses) {
    case GLASSES_RED_GREEN:
      leftMask = CHANNEL_RED;
      rightMask = CHANNEL_GREEN;
      return;
    case GLASSES_RED_CYAN:
      leftMask = CHANNEL_RED;
      rightMask = CHANNEL_GREEN | CHANNEL_BLUE;
      return;
    case GLASSES_GREEN_MAGENTA:
      leftMask = CHANNEL_GREEN;
      rightMask = CHANNEL_RED | CHANNEL_BLUE;
      return;
    case GLASSES_AMBER_BLUE:
      // As the grey, half-colour and colour matrices of these glasses have it: the left eye in
      // blue, the right eye in red and green.
      leftMask = CHANNEL_BLUE;
      rightMask = CHANNEL_RED | CHANNEL_GREEN;
      return;
    default:
      // Red-blue glasses and unknown values both end here, so the two masks are set for whatever
      // glasses come in.
      leftMask = CHANNEL_RED;
      rightMask = CHANNEL_BLUE;
      return;
  }
}

// For example 0.299 * 65536 = 19595.264 gives 19595. Halves round away from zero.
std::int32_t MatrixCoefficient(double value) {
  return static_cast<std::int32_t>(std::lround(value * 65536.0));
}

namespace {
// At 50 percent 19595 becomes 9797.5 and rounds to 9798; at 0 the eye drops out of the picture.
std::int32_t Scaled(std::int32_t coefficient, std::uint8_t intensity) {
  if (intensity == 100) return coefficient;
  return static_cast<std::int32_t>(
      std::lround(static_cast<double>(coefficient) * intensity / 100.0));
}
}  // namespace

bool ConversionModeMatrix(const Conversion& conversion, AnaglyphMatrix& matrix) {
  return ModeMatrixWith(conversion.Mode, conversion.LeftIntensity, conversion.RightIntensity,
                        matrix);
}

bool ModeMatrixWith(const ModeChoice& mode, std::uint8_t leftIntensity, std::uint8_t rightIntensity,
                    AnaglyphMatrix& matrix) {
  if (mode.Mode == MODE_MATRIX) {
    matrix = mode.Matrix;
  } else if (!NamedModeMatrix(mode.Mode, mode.Glasses, matrix)) {
    return false;
  }
  for (int o = 0; o < 3; ++o) {
    for (int i = 0; i < 3; ++i) {
      // Out-of-range coefficients (no caller makes them) are held to the limit that keeps the
      // sums exact.
      auto clamp = [](std::int32_t c) {
        // Clamping comes before scaling, so a result may exceed the limit by the intensity's
        // factor. At 255 percent 524288 grows to 1336934, and six such terms times 255 make
        // 2045509020, still below 2^31.
        return c > MATRIX_COEFFICIENT_LIMIT    ? MATRIX_COEFFICIENT_LIMIT
               : c < -MATRIX_COEFFICIENT_LIMIT ? -MATRIX_COEFFICIENT_LIMIT
                                               : c;
      };
      matrix.Left[o][i] = Scaled(clamp(matrix.Left[o][i]), leftIntensity);
      matrix.Right[o][i] = Scaled(clamp(matrix.Right[o][i]), rightIntensity);
    }
  }
  return true;
}
