// The desktop's conversion records: one of each for the whole run, changed by the settings, mode
// and framing dialogs (and kept nowhere), handed to the engine as a Conversion value. The forms
// of the engine's rules that read them are here too, for the desktop's slot steps.
#pragma once

#include <cstdint>
#include <string>

#include "anaglyph/conversion.h"
#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "anaglyph/matrix_rows.h"
#include "anaglyph/modes.h"

struct ConversionSettingsRecord {
  std::uint8_t LeftMask;
  std::uint8_t RightMask;
  std::uint8_t RedScale;
  std::uint8_t GreenScale;
  std::uint8_t BlueScale;
  std::uint8_t LeftIntensity;
  std::uint8_t RightIntensity;
  std::uint8_t TrueColorOutput;
  std::int16_t ImageOffset;
};
extern ConversionSettingsRecord ConversionSettings;
void ResetConversionSettings();

// The mode beside ConversionSettings, which keeps the masks, weights, intensities, offset and
// output depth that every mode shares.
struct ModeSettingsRecord {
  std::uint8_t Mode;      // MODE_...
  std::uint8_t Glasses;   // GLASSES_..., for the named modes
  AnaglyphMatrix Matrix;  // for MODE_MATRIX
};
extern ModeSettingsRecord ModeSettings;
// The grey rule with red/blue glasses and a zero matrix.
void ResetModeSettings();

struct FramingSettingsRecord {
  std::int16_t VerticalShift;  // rows the right eye moves down (negative: up)
  std::uint8_t Fit;            // FIT_TOP_LEFT or FIT_CENTER
  std::uint8_t Crop;           // 1: keep only the columns and rows both eyes cover
  std::uint8_t Align;          // 1: the shift comes from FindAlignment, VerticalShift unused
};
extern FramingSettingsRecord FramingSettings;
// Shift 0, top-left, no crop, no alignment: generation exactly as without framing.
void ResetFramingSettings();
bool FramingIsDefault(const FramingSettingsRecord& settings);

// The session's leaks in percent, 0..GHOST_LEAK_LIMIT; both 0 turns compensation off.
struct GhostSettingsRecord {
  double LeftLeak;   // share of the right eye's picture that the left eye sees
  double RightLeak;  // share of the left eye's picture that the right eye sees
};
extern GhostSettingsRecord GhostSettings;
void ResetGhostSettings();

// Threads GenerateAnaglyph may use for pictures of GENERATION_THREAD_PIXELS or more; 1 (the
// default) computes every row on the caller's thread straight from and into the pixel blocks
// (through GetRow and PutRow when a block cannot be locked), with a caption every 20 rows. With
// more, the rows are split into bands on the work pool, and only the 0% and 100% captions are
// shown.
extern unsigned GenerationThreads;
inline constexpr std::uint32_t GENERATION_THREAD_PIXELS = 4u << 20;

// The records as one Conversion value (Threads: GenerationThreads).
Conversion DesktopConversion();

// The matrix pair that generation uses in a matrix mode (ModeSettings.Mode not MODE_GRAY): the
// named pair or ModeSettings.Matrix, each eye's coefficients scaled by its intensity in percent
// (rounded to nearest). False when the mode has no matrix for the glasses.
bool CurrentModeMatrix(std::uint8_t leftIntensity, std::uint8_t rightIntensity,
                       AnaglyphMatrix& matrix);
// The rule of ModeSettings with the intensities and offset of ConversionSettings; false when
// the mode is the grey rule or has no matrix for its glasses.
bool CurrentMatrixRowRule(MatrixRowRule& rule);
// The pixel rule of the records; false where GenerateAnaglyph answers IMG_ERR_FORMAT for want of
// a rule: all three grey weights 0 for the grey rule, or a mode without a matrix for its glasses.
bool CurrentAnaglyphRowRule(AnaglyphRowRule& rule);
// The grey rule of the records for one row, for tests and benchmarks: width anaglyph pixels from
// the left and right rows (each at least width pixels long).
void ComputeAnaglyphRow(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                        std::uint32_t width);

// The eyes' channel sets of the anaglyph that the records make (GhostChannels of a Conversion).
void GhostChannels(std::uint8_t& left, std::uint8_t& right);

// Why the records cannot frame eyes of these sizes (empty when they can): a given shift not
// smaller than the common height, or a crop that would keep nothing.
std::string FramingProblem(std::uint16_t leftWidth, std::uint16_t leftHeight,
                           std::uint16_t rightWidth, std::uint16_t rightHeight);
