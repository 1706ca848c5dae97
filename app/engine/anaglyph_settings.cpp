/*
 * Holds the desktop's settings records with their defaults and turns them into the values the
 * engine works on. DesktopConversion gathers them into one Conversion, and the row rules, ghost
 * channels and framing check below start from it; CurrentModeMatrix alone reads ModeSettings
 * directly. Nothing is cached, so a changed record counts from the next call on.
 */
#include "app/engine/anaglyph_settings.h"

#include "anaglyph/framing.h"

// Initialised by position, in the order the struct declares its fields. The grey weights add up to
// 100 (30 + 59 + 11). ResetConversionSettings repeats these values, so change both together.
ConversionSettingsRecord ConversionSettings = {CHANNEL_RED, CHANNEL_BLUE, 30, 59, 11,
                                               100,         100,          1,  0};
ModeSettingsRecord ModeSettings = {MODE_GRAY, GLASSES_RED_BLUE, {}};
FramingSettingsRecord FramingSettings = {0, FIT_TOP_LEFT, 0, 0};
GhostSettingsRecord GhostSettings = {0.0, 0.0};
// None of the reset functions here touches this.
unsigned GenerationThreads = 1;

void ResetConversionSettings() {
  ConversionSettings = {CHANNEL_RED, CHANNEL_BLUE, 30, 59, 11, 100, 100, 1, 0};
}

void ResetModeSettings() {
  ModeSettings = {MODE_GRAY, GLASSES_RED_BLUE, {}};
}

void ResetFramingSettings() {
  FramingSettings = {0, FIT_TOP_LEFT, 0, 0};
}

// Align alone makes the framing non-default, even with a shift of 0.
bool FramingIsDefault(const FramingSettingsRecord& s) {
  return s.VerticalShift == 0 && s.Fit == FIT_TOP_LEFT && s.Crop == 0 && s.Align == 0;
}

void ResetGhostSettings() {
  GhostSettings = {0.0, 0.0};
}

// Fills in only what these records hold. The JPEG quality and resize size come from CodecOptions,
// which DesktopRecord adds for the conversion steps.
Conversion DesktopConversion() {
  const ConversionSettingsRecord& s = ConversionSettings;
  Conversion c;
  c.Grey = {s.LeftMask, s.RightMask, s.RedScale, s.GreenScale, s.BlueScale};
  c.LeftIntensity = s.LeftIntensity;
  c.RightIntensity = s.RightIntensity;
  c.Offset = s.ImageOffset;
  c.TrueColor = s.TrueColorOutput != 0;
  c.Mode = {ModeSettings.Mode, ModeSettings.Glasses, ModeSettings.Matrix};
  c.Frame = {FramingSettings.VerticalShift, FramingSettings.Fit, FramingSettings.Crop != 0,
             FramingSettings.Align != 0};
  c.Ghost = {GhostSettings.LeftLeak, GhostSettings.RightLeak};
  c.Threads = GenerationThreads;
  return c;
}

// Takes the intensities from the caller, not from ConversionSettings as CurrentMatrixRowRule does;
// 50 halves an eye's coefficients.
bool CurrentModeMatrix(std::uint8_t leftIntensity, std::uint8_t rightIntensity,
                       AnaglyphMatrix& matrix) {
  return ModeMatrixWith({ModeSettings.Mode, ModeSettings.Glasses, ModeSettings.Matrix},
                        leftIntensity, rightIntensity, matrix);
}

bool CurrentMatrixRowRule(MatrixRowRule& rule) {
  return MakeMatrixRowRule(DesktopConversion(), rule);
}

bool CurrentAnaglyphRowRule(AnaglyphRowRule& rule) {
  const Conversion conversion = DesktopConversion();
  // Cleared first, so a reused rule keeps nothing of an earlier mode. Only the half that
  // MatrixMode selects is then filled, and MatrixMode is set even when the answer is false.
  rule = AnaglyphRowRule{};
  rule.MatrixMode = conversion.Mode.Mode != MODE_GRAY;
  if (rule.MatrixMode) return MakeMatrixRowRule(conversion, rule.Matrix);
  return MakeGreyRowRule(conversion, rule.Grey);
}

// Masks, weights, intensities and offset still come from the records; only the mode is ignored.
// When no grey rule can be made, out stays untouched.
void ComputeAnaglyphRow(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                        std::uint32_t width) {
  AnaglyphRowRule rule{};
  rule.MatrixMode = false;
  // The grey rule whatever the mode; weights all 0 compute nothing, as no caller gives them.
  if (!MakeGreyRowRule(DesktopConversion(), rule.Grey)) return;
  ComputeAnaglyphRowBy(rule, left, right, out, width);
}

void GhostChannels(std::uint8_t& left, std::uint8_t& right) {
  // The argument picks the engine's overload that takes a Conversion, so this is no recursion;
  // FramingProblem below does the same.
  const EyeChannelSets sets = GhostChannels(DesktopConversion());
  left = sets.Left;
  right = sets.Right;
}

std::string FramingProblem(std::uint16_t leftWidth, std::uint16_t leftHeight,
                           std::uint16_t rightWidth, std::uint16_t rightHeight) {
  return FramingProblem(DesktopConversion(), leftWidth, leftHeight, rightWidth, rightHeight);
}
