/*
 * Checks that the global conversion settings hold their defaults at start and return to them after
 * a reset.
 */
#include <gtest/gtest.h>

#include "app/engine/anaglyph_settings.h"

namespace {

void ExpectDefaults() {
  const ConversionSettingsRecord& s = ConversionSettings;
  EXPECT_EQ(s.LeftMask, CHANNEL_RED);
  EXPECT_EQ(s.RightMask, CHANNEL_BLUE);
  EXPECT_EQ(s.RedScale, 30);
  EXPECT_EQ(s.GreenScale, 59);
  EXPECT_EQ(s.BlueScale, 11);
  EXPECT_EQ(s.LeftIntensity, 100);
  EXPECT_EQ(s.RightIntensity, 100);
  EXPECT_EQ(s.TrueColorOutput, 1);
  EXPECT_EQ(s.ImageOffset, 0);
}

TEST(SettingsTest, StartAtTheDefaultsAndResetBringsThemBack) {
  ExpectDefaults();
  // Each value differs from its default, so a field that the reset skipped would show up in the
  // second check.
  ConversionSettings = {7, 0, 1, 2, 3, 200, 0, 0, -50};
  ResetConversionSettings();
  ExpectDefaults();
  EXPECT_EQ(CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE, 7);
}

}  // namespace
