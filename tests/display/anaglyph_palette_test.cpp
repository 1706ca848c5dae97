// The palette of an 8-bit anaglyph from the anaglyph slot under a Conversion record, and the rule
// the writer maps its pixels by, without switching any rule of the process.
#include "display/anaglyph_palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "anaglyph/grid_palette.h"
#include "anaglyph/modes.h"
#include "image/memory.h"
#include "image/result.h"

namespace {

class AnaglyphPaletteTest : public ::testing::Test {
 protected:
  // The anaglyph slot: 4 x 2 pixels of four colours, (blue, green, red).
  void SetUp() override {
    ResetImageStore();
    CurrentSlot = SLOT_ANAGLYPH;
    ImageDescriptor& d = ImageSlots[SLOT_ANAGLYPH].Descriptor;
    d.Width = 4;
    d.Height = 2;
    ASSERT_TRUE(AllocSlotPixels(d));
    for (std::uint16_t r = 0; r < 2; ++r) {
      std::vector<std::uint8_t> row(SlotStride(4), 0);
      for (int x = 0; x < 4; ++x) {
        const std::uint8_t* p = colours[(x + r) % 4];
        std::copy(p, p + 3, row.begin() + 3 * x);
      }
      PutRow(row.data(), r);
    }
    CurrentSlot = SLOT_LEFT;
  }
  void TearDown() override {
    FailNthAlloc(0);
    ResetImageStore();
  }
  ImageDescriptor& Anaglyph() { return ImageSlots[SLOT_ANAGLYPH].Descriptor; }
  const std::uint8_t colours[4][3] = {{0, 0, 250}, {250, 0, 0}, {0, 250, 250}, {40, 40, 40}};
};

TEST_F(AnaglyphPaletteTest, GreyRuleGetsTheGridOfTheRecordsMasks) {
  Conversion conversion;
  conversion.Grey.LeftMask = CHANNEL_RED | CHANNEL_GREEN;
  conversion.Grey.RightMask = CHANNEL_BLUE;
  PaletteIndexRule rule;
  ASSERT_EQ(BuildAnaglyphPalette(Anaglyph(), conversion, rule), IMG_OK);
  EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
  ImageDescriptor grid{};
  BuildGridPalette(grid, CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE);
  for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
    EXPECT_EQ(Anaglyph().Palette[i].Red, grid.Palette[i].Red) << i;
    EXPECT_EQ(Anaglyph().Palette[i].Green, grid.Palette[i].Green) << i;
    EXPECT_EQ(Anaglyph().Palette[i].Blue, grid.Palette[i].Blue) << i;
  }
  EXPECT_EQ(rule.Nearest, nullptr);
  const std::uint8_t pixel[3] = {0x90, 0x10, 0x30};  // right eye 0x9., left eye 0x3.
  EXPECT_EQ(rule.Index(pixel), 0x93);
}

// A matrix mode: each of the four colours gets an entry and maps to it; the process-wide rule
// the old writers read stays the grid's, so a conversion beside this one is not changed.
TEST_F(AnaglyphPaletteTest, MatrixModeMapsToTheNearestEntryOfItsMedianCut) {
  Conversion conversion;
  conversion.Mode.Mode = MODE_COLOR;
  conversion.Mode.Glasses = GLASSES_RED_CYAN;
  PaletteIndexRule rule;
  ASSERT_EQ(BuildAnaglyphPalette(Anaglyph(), conversion, rule), IMG_OK);
  const std::uint8_t grey[3] = {0x90, 0x10, 0x30};
  EXPECT_EQ(GridIndex(grey, CHANNEL_RED, CHANNEL_BLUE), 0x93) << "the grid rule was switched";
  ASSERT_NE(rule.Nearest, nullptr);
  for (const auto& colour : colours) {
    const PaletteEntry& entry = Anaglyph().Palette[rule.Index(colour)];
    EXPECT_NEAR(entry.Blue, colour[0], 15);
    EXPECT_NEAR(entry.Green, colour[1], 15);
    EXPECT_NEAR(entry.Red, colour[2], 15);
  }

  // No work block: the colour reduction's failure, rule and palette as they were.
  const PaletteEntry before = Anaglyph().Palette[0];
  PaletteIndexRule kept = GridIndexRule(CHANNEL_RED, CHANNEL_BLUE);
  FailNthAlloc(1);
  EXPECT_EQ(BuildAnaglyphPalette(Anaglyph(), conversion, kept), IMG_ERR_NOMEM);
  EXPECT_EQ(kept.Nearest, nullptr);
  EXPECT_EQ(Anaglyph().Palette[0].Red, before.Red);
}

}  // namespace
