/*
 * Loads generated pictures into image slots without opening a file, sends scroll messages to the
 * main window and reads back painted pixels, so tests can compare the screen with a known colour
 * rule.
 */
#include "frame_fixture.h"

#include "anaglyph/conversion.h"
#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "display/view.h"
#include "image/caption.h"
#include "image/memory.h"
#include "platform/platform.h"

void FrameTest::SetUp() {
  DesktopTest::SetUp();
  blocksAtStart_ = MemBlocksOutstanding();
}

void FrameTest::FillSlot(std::uint8_t s, int width, int height, const PixelRule& rule) {
  const std::uint8_t saved = CurrentSlot;
  // FreeSlot takes no slot argument and works on the current one, so s is made current here and
  // the earlier choice is put back at the end.
  CurrentSlot = s;
  FreeSlot();
  ImageDescriptor& d = ImageSlots[s].Descriptor;
  d.Width = static_cast<std::uint16_t>(width);
  d.Height = static_cast<std::uint16_t>(height);
  d.BitsPerPixel = 24;
  ASSERT_TRUE(AllocSlotPixels(d));
  std::vector<std::uint8_t> row(ImageSlots[s].Stride, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = rule(x, y);
      // Rows are stored blue first.
      row[3 * x] = c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.red;
    }
    PutRow(row.data(), static_cast<std::uint16_t>(y));
  }
  ImageSlots[s].Loaded = true;
  CurrentSlot = saved;
}

LRESULT FrameTest::Scroll(UINT message, WPARAM code, int thumb) {
  return SendMessage(MainWindow, message, code, MAKELPARAM(static_cast<WORD>(thumb), 0));
}

Rgb FrameTest::Painted(int x, int y) {
  const headless::Pixel p = headless::PixelAt(x, y);
  return {p.red, p.green, p.blue};
}
