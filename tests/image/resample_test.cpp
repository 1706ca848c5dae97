/*
 * Checks that resampling a picture held as a value gives, byte for byte, what resampling the same
 * pixels in a slot gives, and that bad sizes, empty pictures and failed allocations come back as
 * errors.
 */
#include "image/resample.h"

#include <cstring>
#include <random>

#include "support/engine_fixture.h"

namespace {

using ResampleTest = EngineTest;

TEST_F(ResampleTest, PictureValueGetsTheSlotsPixels) {
  // Shrinking (area averaging), growing (cubic), both at once, and the same size.
  constexpr std::uint16_t W = 37, H = 29;
  std::mt19937 rng(41);
  std::vector<std::uint8_t> pixels(3u * W * H);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  Image picture = Image::Make(W, H).Value();
  // The vector is packed without gaps, 3 * 37 = 111 bytes a row, so row 2 starts at byte 222; the
  // picture is filled through Row, which leaves its own row spacing out of it.
  for (std::uint32_t y = 0; y < H; ++y) std::memcpy(picture.Row(y), &pixels[3u * W * y], 3u * W);
  const struct {
    std::uint16_t width, height;
  } sizes[] = {{16, 12}, {80, 61}, {5, 60}, {W, H}, {1, 1}};
  for (const auto& size : sizes) {
    FillSlot(SLOT_LEFT, W, H, pixels);
    ASSERT_EQ(ResampleSlot(size.width, size.height), IMG_OK);
    const std::vector<std::uint8_t> expected = SlotPixels(SLOT_LEFT);
    const Result<Image> made = ResampleImage(picture, size.width, size.height);
    ASSERT_TRUE(made.Ok()) << size.width << "x" << size.height;
    const Image& out = made.Value();
    ASSERT_EQ(out.Width(), size.width);
    ASSERT_EQ(out.Height(), size.height);
    for (std::uint32_t y = 0; y < out.Height(); ++y) {
      ASSERT_EQ(std::memcmp(out.Row(y), &expected[3u * size.width * y], 3u * size.width), 0)
          << size.width << "x" << size.height << " row " << y;
    }
    // The slot was resampled in place, so each size starts again from an emptied store and the
    // full source pixels.
    ResetImageStore();
  }
  EXPECT_EQ(ResampleImage(picture, 0, 5).Code(), IMG_ERR_NOMEM);
  EXPECT_EQ(ResampleImage(Image{}, 5, 5).Code(), IMG_ERR_NOMEM);
  FailNthAlloc(1);
  EXPECT_EQ(ResampleImage(picture, 20, 20).Code(), IMG_ERR_NOMEM);
}

}  // namespace
