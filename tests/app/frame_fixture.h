// Runs the frame on the headless backend: a test body runs between the window's creation and
// the message loop, sending the main window what a user's choices would send.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "platform/headless/script.h"

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// Pixel colour of a test picture at (x, y), y = 0 the top row.
using PixelRule = std::function<Rgb(int x, int y)>;

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // PlatformMain with the frame's start, then body, then the message loop; the exit code.
  int RunProgram(const std::function<void()>& body = {});
  // Puts a width x height picture into slot s as an open would, Loaded set.
  static void FillSlot(std::uint8_t s, int width, int height, const PixelRule& rule);
  static LRESULT Command(WPARAM id);
  static LRESULT Scroll(UINT message, WPARAM code, int thumb = 0);
  static unsigned MenuState(UINT id);
  static Rgb Painted(int x, int y);
  // Transcript lines that start with prefix, from the mark on (see Mark).
  std::vector<std::string> Since(const std::string& prefix = "") const;
  void Mark() { mark_ = headless::Transcript().size(); }

  long blocksAtStart_ = 0;
  std::size_t mark_ = 0;
};
