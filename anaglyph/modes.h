// Anaglyph modes: the grey rule of a conversion's weights and masks, or a pair of colour matrices
// (one an eye) for colour, half-colour and Dubois anaglyphs and for matrices of one's own.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t MODE_GRAY = 0;  // the grey rule (GreyRule of a Conversion)
inline constexpr std::uint8_t MODE_HALF_COLOR = 1;
inline constexpr std::uint8_t MODE_COLOR = 2;
inline constexpr std::uint8_t MODE_DUBOIS = 3;
inline constexpr std::uint8_t MODE_MATRIX = 4;  // a matrix pair of one's own (ModeChoice::Matrix)
inline constexpr std::uint8_t MODE_COUNT = 5;

inline constexpr std::uint8_t GLASSES_RED_BLUE = 0;
inline constexpr std::uint8_t GLASSES_RED_GREEN = 1;
inline constexpr std::uint8_t GLASSES_RED_CYAN = 2;
inline constexpr std::uint8_t GLASSES_GREEN_MAGENTA = 3;
inline constexpr std::uint8_t GLASSES_AMBER_BLUE = 4;
inline constexpr std::uint8_t GLASSES_COUNT = 5;

// 16.16 fixed point coefficients. Rows: output red, green, blue; columns: the eye's red, green,
// blue. out = clip((Left * L + Right * R) >> 16) per channel, L and R the eyes' pixels.
struct AnaglyphMatrix {
  std::int32_t Left[3][3];
  std::int32_t Right[3][3];
};

// Coefficients whose magnitude stays within this (8.0) keep every sum inside 32 bits, also when
// an intensity of up to 255 percent scales them.
inline constexpr std::int32_t MATRIX_COEFFICIENT_LIMIT = 8 << 16;

// The matrix pair of a named mode for the glasses; false when that mode has none for them
// (every mode but MODE_HALF_COLOR, MODE_COLOR and MODE_DUBOIS, and those with red-blue or
// red-green glasses).
bool NamedModeMatrix(std::uint8_t mode, std::uint8_t glasses, AnaglyphMatrix& matrix);

// The channel masks of glasses for the grey rule (CHANNEL_... bits of each eye).
void GlassesMasks(std::uint8_t glasses, std::uint8_t& leftMask, std::uint8_t& rightMask);

// The short codes of ffmpeg's stereo3d filter (arbg, arcd, ...): each is a matrix pair of its
// coefficient table, given here with the mode and glasses it stands for (MODE_GRAY for the grey
// codes, whose matrices weigh red, green and blue by 0.299, 0.587, 0.114).
struct ModeCode {
  const char* Code;
  std::uint8_t Mode;
  std::uint8_t Glasses;
  AnaglyphMatrix Matrix;
};
inline constexpr int MODE_CODE_COUNT = 14;
extern const ModeCode ModeCodes[MODE_CODE_COUNT];
// nullptr when text is no code.
const ModeCode* FindModeCode(const char* text);

struct ModeChoice;
struct Conversion;
// The matrix pair that generation uses in a matrix mode (not MODE_GRAY): the named pair or the
// mode's own matrix, each eye's coefficients scaled by its intensity in percent (rounded to
// nearest). False when the mode has no matrix for the glasses. For a mode given as a value, and
// for a conversion's mode and intensities.
bool ModeMatrixWith(const ModeChoice& mode, std::uint8_t leftIntensity, std::uint8_t rightIntensity,
                    AnaglyphMatrix& matrix);
bool ConversionModeMatrix(const Conversion& conversion, AnaglyphMatrix& matrix);

// Rounds value * 65536 to the nearest coefficient.
std::int32_t MatrixCoefficient(double value);
