// Builds the anaglyph slot from the two eye slots under the current conversion settings and mode
// (ModeSettings: the grey rule or a matrix pair).
#pragma once

#include <cstdint>

#include "anaglyph/eye_values.h"
#include "anaglyph/matrix_rows.h"

// Result codes as the codecs': IMG_OK, IMG_ERR_NOMEM, IMG_ABORTED, and IMG_ERR_FORMAT when an eye
// slot holds no image, all three grey weights are 0 for the grey rule, or the mode has no matrix
// for its glasses. CurrentSlot is SLOT_ANAGLYPH on return.
std::int16_t GenerateAnaglyph();

// Threads GenerateAnaglyph may use for pictures of GENERATION_THREAD_PIXELS or more; 1 (the
// default) computes every row on the caller's thread straight from and into the pixel blocks
// (through GetRow and PutRow when a block cannot be locked), with a caption every 20 rows. With
// more, the rows are split into bands, and only the 0% and 100% captions are shown.
extern unsigned GenerationThreads;
inline constexpr std::uint32_t GENERATION_THREAD_PIXELS = 4u << 20;

// Rows of the anaglyph computed as the eyes' rows arrive, for a conversion that generates while
// it loads and saves. BeginAnaglyphRows checks and obtains what GenerateAnaglyph does (its
// results, with the 0% caption), leaves the three blocks locked and computes nothing;
// ComputeAnaglyphRows computes rows first to last - 1 (row 0 at the top) of every row that lies
// in both eyes' blocks, on any thread, each row once; EndAnaglyphRows unlocks (100% caption).
struct AnaglyphRowJob;
AnaglyphRowJob* BeginAnaglyphRows(std::int16_t& result);
void ComputeAnaglyphRows(const AnaglyphRowJob& job, std::uint32_t first, std::uint32_t last);
void EndAnaglyphRows(AnaglyphRowJob* job);

// The pixel rule of the current settings and mode, prepared once for any number of rows: the grey
// rule's weights, intensities and channels, or a matrix mode's pair, with the image offset.
struct GreyRowRule {
  EyeArithmetic Left, Right;
  EyeChannels Channels;
  int LeftShift, RightShift;  // the source column of anaglyph column x is x + shift
};
struct AnaglyphRowRule {
  bool MatrixMode;
  GreyRowRule Grey;
  MatrixRowRule Matrix;
};
// The grey rule of a conversion's weights, masks, intensities and offset; false when all three
// weights are 0.
struct Conversion;
bool MakeGreyRowRule(const Conversion& conversion, GreyRowRule& rule);
// False where GenerateAnaglyph answers IMG_ERR_FORMAT for want of a rule: all three grey weights
// 0 for the grey rule, or a mode without a matrix for its glasses.
bool CurrentAnaglyphRowRule(AnaglyphRowRule& rule);
// width anaglyph pixels from the left and right rows (each at least width pixels long), as
// GenerateAnaglyph computes every row.
void ComputeAnaglyphRowBy(const AnaglyphRowRule& rule, const std::uint8_t* left,
                          const std::uint8_t* right, std::uint8_t* out, std::uint32_t width);

// Work on the pool is split into bands of whole rows of about this many pixels: from the picture's
// width only, so the bands (and the bytes) never depend on how many threads there are, and a
// picture too small for two bands is simply one.
inline constexpr std::uint32_t ANAGLYPH_BAND_PIXELS = 1u << 16;
inline std::uint32_t AnaglyphBandRows(std::uint32_t width) {
  return width >= ANAGLYPH_BAND_PIXELS ? 1 : ANAGLYPH_BAND_PIXELS / (width == 0 ? 1 : width);
}

// The caption generation shows as it goes: "Orvanel - Generating Glyph: 40%".
void ShowGenerationProgress(int percent);

// The pixel rule for one row, exposed for tests and benchmarks: width anaglyph pixels from the
// left and right rows (each at least width pixels long) under the current settings, grey rule.
void ComputeAnaglyphRow(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                        std::uint32_t width);
