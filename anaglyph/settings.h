// The conversion settings: one record for the whole run, changed only by the settings dialog
// (or the command line), never stored.
#pragma once

#include <cstdint>

#include "anaglyph/conversion.h"  // CHANNEL_...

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
