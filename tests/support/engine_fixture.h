// Shared set-up of the engine tests: a clean image store, default settings, no fault hooks, and
// no memory blocks left behind by a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "anaglyph/framing.h"
#include "anaglyph/ghost.h"
#include "anaglyph/modes.h"
#include "app/engine/anaglyph_settings.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "image/memory.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override {
    Clean();
    EXPECT_EQ(MemBlocksOutstanding(), 0);
  }
  static void Clean() {
    FailNthAlloc(0);
    FailNthLock(0);
    SetCaptionHook(nullptr);
    ResetImageStore();
    ResetConversionSettings();
    ResetModeSettings();
    ResetGhostSettings();
    ResetFramingSettings();
  }
};

// Allocates slot with a picture of width x height whose rows come from pixels (top row first,
// width * 3 bytes a row); CurrentSlot is left at slot.
inline void FillSlot(std::uint8_t slot, std::uint16_t width, std::uint16_t height,
                     const std::vector<std::uint8_t>& pixels) {
  CurrentSlot = slot;
  ImageDescriptor& d = ImageSlots[slot].Descriptor;
  d.Width = width;
  d.Height = height;
  ASSERT_TRUE(AllocSlotPixels(d));
  std::vector<std::uint8_t> row(SlotStride(width) + 4u);
  for (std::uint16_t r = 0; r < height; ++r) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(r) * width * 3, width * 3,
                row.begin());
    PutRow(row.data(), r);
  }
  ImageSlots[slot].Loaded = true;
}

// The picture of slot as width * 3 bytes a row, top row first.
inline std::vector<std::uint8_t> SlotPixels(std::uint8_t slot) {
  const ImageSlot& s = ImageSlots[slot];
  const std::uint16_t width = s.Descriptor.Width;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * 3 * s.Height);
  std::vector<std::uint8_t> row(s.Stride + 4u);
  const std::uint8_t saved = CurrentSlot;
  CurrentSlot = slot;
  for (std::uint16_t r = 0; r < s.Height; ++r) {
    GetRow(row.data(), r);
    std::copy_n(row.begin(), width * 3, out.begin() + static_cast<std::ptrdiff_t>(r) * width * 3);
  }
  CurrentSlot = saved;
  return out;
}
