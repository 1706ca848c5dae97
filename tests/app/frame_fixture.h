// The frame tests: pictures put straight into the slots, scrolling and the painted view, over
// the shared desktop fixture.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "platform/headless/script.h"
#include "support/desktop_fixture.h"

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// Pixel colour of a test picture at (x, y), y = 0 the top row.
using PixelRule = std::function<Rgb(int x, int y)>;

class FrameTest : public DesktopTest {
 protected:
  void SetUp() override;

  // Puts a width x height picture into slot s as an open would, Loaded set.
  static void FillSlot(std::uint8_t s, int width, int height, const PixelRule& rule);
  static LRESULT Scroll(UINT message, WPARAM code, int thumb = 0);
  static Rgb Painted(int x, int y);

  long blocksAtStart_ = 0;
};
