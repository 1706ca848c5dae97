/*
 * The start values stand twice, in the definition and in the reset; keep both equal.
 */
#include "anaglyph/settings.h"

ConversionSettingsRecord ConversionSettings = {CHANNEL_RED, CHANNEL_BLUE, 30, 59, 11,
                                               100,         100,          1,  0};

void ResetConversionSettings() {
  ConversionSettings = {CHANNEL_RED, CHANNEL_BLUE, 30, 59, 11, 100, 100, 1, 0};
}
