/*
 * Checks the 8-bit form of the anaglyph, where one index byte holds two 4-bit levels: the left
 * eye's in the low half, the right eye's in the high half. BuildGridPalette fills the 256 colours
 * for a pair of masks, and GridIndex picks the entry for a blue, green, red pixel; both must be
 * given the same masks or the index points at the wrong colours. The tests pin exact entries
 * first, then compare the row version with the single-pixel one, and last measure the error
 * against a 24-bit reference row.
 */
#include "anaglyph/grid_palette.h"

#include <cstring>
#include <random>

#include "app/engine/anaglyph_settings.h"
#include "support/engine_fixture.h"
#include "support/reference_rule.h"

namespace {

using GridPaletteTest = EngineTest;

TEST_F(GridPaletteTest, DefaultMasksGiveRedLeftAndBlueRightLevels) {
  ImageDescriptor d{};
  BuildGridPalette(d, CHANNEL_RED, CHANNEL_BLUE);
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const PaletteEntry& e = d.Palette[16 * i + j];
      ASSERT_EQ(e.Red, 16 * j + 8);
      ASSERT_EQ(e.Green, 0);
      ASSERT_EQ(e.Blue, 16 * i + 8);
    }
  }
  EXPECT_EQ(d.Palette[0].Red, 8);
  EXPECT_EQ(d.Palette[255].Blue, 248);
}

// The second palette starts as 0x5A bytes and is built twice with different masks, so a build that
// only added its own channels would leave green and blue behind. Where both eyes feed a channel,
// the level comes from the upper four bits of the index.
TEST_F(GridPaletteTest, PaletteStartsFromZeroAndTheRightEyeWinsSharedChannels) {
  ImageDescriptor d{};
  BuildGridPalette(d, 7, 7);
  ImageDescriptor again{};
  std::memset(again.Palette, 0x5A, sizeof again.Palette);
  BuildGridPalette(again, 7, 7);
  BuildGridPalette(again, CHANNEL_RED, CHANNEL_RED);
  for (int e = 0; e < 256; ++e) {
    EXPECT_EQ(d.Palette[e].Green, 16 * (e / 16) + 8) << "shared channel carries the right level";
    EXPECT_EQ(again.Palette[e].Red, 16 * (e / 16) + 8);
    EXPECT_EQ(again.Palette[e].Green, 0) << "no trace of the earlier masks";
    EXPECT_EQ(again.Palette[e].Blue, 0);
  }
}

struct IndexCase {
  std::uint8_t leftMask, rightMask;
  std::uint8_t pixel[3];  // blue, green, red
  int index;
  PaletteEntry shown;
};

TEST_F(GridPaletteTest, IndexAndShownColour) {
  // First case: red 200 / 16 = 12 for the left eye, blue 100 / 16 = 6 for the right, so the index
  // is 16 * 6 + 12 = 108. The palette shows the middle of each step: 12 * 16 + 8 = 200 and 6 * 16
  // + 8 = 104.
  const IndexCase cases[] = {
      {1, 4, {100, 0, 200}, 108, {200, 0, 104}}, {1, 4, {0, 0, 0}, 0, {8, 0, 8}},
      {1, 4, {255, 0, 255}, 255, {248, 0, 248}}, {4, 1, {0, 0, 255}, 240, {248, 0, 8}},
      {2, 4, {250, 40, 0}, 242, {0, 40, 248}},   {1, 1, {0, 0, 100}, 16 * 6 + 6, {104, 0, 0}},
  };
  for (const IndexCase& c : cases) {
    ImageDescriptor d{};
    BuildGridPalette(d, c.leftMask, c.rightMask);
    const int index = GridIndex(c.pixel, c.leftMask, c.rightMask);
    EXPECT_EQ(index, c.index) << int(c.leftMask) << "/" << int(c.rightMask);
    EXPECT_EQ(d.Palette[index].Red, c.shown.Red) << index;
    EXPECT_EQ(d.Palette[index].Green, c.shown.Green) << index;
    EXPECT_EQ(d.Palette[index].Blue, c.shown.Blue) << index;
  }
}

TEST_F(GridPaletteTest, RowMappingAgreesWithGridIndexForEveryMaskPair) {
  std::mt19937 rng(5);
  std::uint8_t row[64 * 3];
  for (auto& b : row) b = static_cast<std::uint8_t>(rng());
  // Masks 0 to 7 include the empty mask and masks of several channels, for which the row version
  // must make the same choice of channel.
  for (int l = 0; l < 8; ++l) {
    for (int r = 0; r < 8; ++r) {
      const auto lm = static_cast<std::uint8_t>(l), rm = static_cast<std::uint8_t>(r);
      std::uint8_t indices[64];
      GridIndexRow(row, indices, 64, GridIndexChannels(lm, rm));
      for (int x = 0; x < 64; ++x) ASSERT_EQ(indices[x], GridIndex(row + 3 * x, lm, rm));
    }
  }
}

// Whatever the masks, the 8-bit picture shows each channel fed by one eye within 8 of the
// 24-bit anaglyph, and a channel fed by neither as 0.
TEST_F(GridPaletteTest, ShownColourStaysNearTheAnaglyphForAnyMasks) {
  std::mt19937 rng(11);
  std::uint8_t left[3 * 32], right[3 * 32];
  for (int l = 0; l < 8; ++l) {
    for (int r = 0; r < 8; ++r) {
      ConversionSettings.LeftMask = static_cast<std::uint8_t>(l);
      ConversionSettings.RightMask = static_cast<std::uint8_t>(r);
      ImageDescriptor d{};
      BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
      for (auto& b : left) b = static_cast<std::uint8_t>(rng());
      for (auto& b : right) b = static_cast<std::uint8_t>(rng());
      const auto anaglyph = ReferenceRow(ConversionSettings, left, right, 32);
      for (int x = 0; x < 32; ++x) {
        const std::uint8_t* p = &anaglyph[3 * x];
        const PaletteEntry& e =
            d.Palette[GridIndex(p, ConversionSettings.LeftMask, ConversionSettings.RightMask)];
        const int shown[3] = {e.Blue, e.Green, e.Red};
        const std::uint8_t bits[3] = {CHANNEL_BLUE, CHANNEL_GREEN, CHANNEL_RED};
        for (int c = 0; c < 3; ++c) {
          const bool byLeft = (l & bits[c]) != 0, byRight = (r & bits[c]) != 0;
          if (!byLeft && !byRight) {
            // A step is 16 wide and shown at its middle, so the error is at most 8: 96 is shown as
            // 104, 111 also as 104. Channels fed by both eyes are left out, since the palette
            // keeps just the right eye's level there.
            EXPECT_EQ(shown[c], 0);
          } else if (byLeft != byRight) {
            EXPECT_LE(std::abs(shown[c] - p[c]), 8)
                << "masks " << l << "/" << r << " channel " << c << " column " << x;
          }
        }
      }
    }
  }
}

}  // namespace
