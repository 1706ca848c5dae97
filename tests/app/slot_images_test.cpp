// A slot and a picture value hand their block to each other without copying a row.
#include "app/engine/slot_images.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/memory.h"

namespace {

class SlotImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImageStore();
    baseline = MemBlocksOutstanding();
  }
  void TearDown() override {
    ResetImageStore();
    EXPECT_EQ(MemBlocksOutstanding(), baseline) << "a block was lost or kept";
  }
  // A 5 x 3 picture whose pixel (x, y) is (x, y, 7).
  static Image Picture() {
    Result<Image> made = Image::Make(5, 3);
    EXPECT_TRUE(made.Ok());
    Image picture = std::move(made).Value();
    for (std::uint32_t y = 0; y < 3; ++y) {
      for (std::uint32_t x = 0; x < 5; ++x) {
        std::uint8_t* p = picture.Row(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = 7;
      }
    }
    return picture;
  }
  long baseline = 0;
};

// The slot reads the picture's rows through GetRow, keeps its Path, Loaded flag and palette
// across a loan of its block, and a picture put over an older one frees the older block.
TEST_F(SlotImagesTest, BlockGoesBackAndForthWithTheSlotsOwnFields) {
  ImageSlot& slot = ImageSlots[SLOT_RIGHT];
  ASSERT_TRUE(AdoptIntoSlot(SLOT_RIGHT, Picture()));
  EXPECT_EQ(slot.Descriptor.Width, 5);
  EXPECT_EQ(slot.Descriptor.Height, 3);
  EXPECT_EQ(slot.Descriptor.BitsPerPixel, 24);
  EXPECT_EQ(slot.Stride, SlotStride(5));
  std::uint8_t row[16] = {};
  CurrentSlot = SLOT_RIGHT;
  GetRow(row, 2);
  EXPECT_EQ(row[3 * 4], 4);
  EXPECT_EQ(row[3 * 4 + 1], 2);

  ASSERT_TRUE(SetSlotPath(slot, "/p/right.tga"));
  slot.Loaded = true;
  slot.Descriptor.BitsPerPixel = 8;
  slot.Descriptor.Palette[9] = PaletteEntry{1, 2, 3};
  const MemHandle block = slot.Pixels;
  Image lent = TakeFromSlot(SLOT_RIGHT);
  EXPECT_EQ(slot.Pixels, nullptr);
  ASSERT_EQ(lent.Width(), 5u);
  EXPECT_EQ(lent.Row(1)[3 * 2], 2);
  ReturnToSlot(SLOT_RIGHT, std::move(lent));
  EXPECT_EQ(slot.Pixels, block);
  EXPECT_STREQ(slot.Path, "/p/right.tga");
  EXPECT_TRUE(slot.Loaded);
  EXPECT_EQ(slot.Descriptor.BitsPerPixel, 8);
  EXPECT_EQ(slot.Descriptor.Palette[9].Blue, 3);

  // Adopting empties the slot's own fields first; the earlier block is freed.
  ASSERT_TRUE(AdoptIntoSlot(SLOT_RIGHT, Picture()));
  EXPECT_NE(slot.Pixels, nullptr);
  EXPECT_EQ(slot.Descriptor.BitsPerPixel, 24);
  EXPECT_EQ(slot.Descriptor.Palette[9].Blue, 0);
  EXPECT_STREQ(slot.Path, "");
}

TEST_F(SlotImagesTest, EmptyPicturesAndBlocksTooSmallAreRefused) {
  EXPECT_FALSE(AdoptIntoSlot(SLOT_LEFT, Image{}));
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr);
  EXPECT_TRUE(TakeFromSlot(SLOT_LEFT).Empty());

  // A descriptor that claims more than its block holds lends nothing and keeps the block.
  ASSERT_TRUE(AdoptIntoSlot(SLOT_LEFT, Picture()));
  ImageSlots[SLOT_LEFT].Descriptor.Width = 900;
  EXPECT_TRUE(TakeFromSlot(SLOT_LEFT).Empty());
  EXPECT_NE(ImageSlots[SLOT_LEFT].Pixels, nullptr);
}

}  // namespace
