// Runs the desktop program's frame on the headless backend: a test body runs between the main
// window's creation (the About box of the start already closed) and the message loop, sends
// commands as the menu would, and reads back the transcript, menu states and files.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/types.h"

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // PlatformMain with the frame's start, then body, then the message loop; the exit code.
  int RunProgram(const std::function<void()>& body = {});
  static LRESULT Command(WPARAM id);
  static unsigned MenuState(UINT id);
  // Transcript lines from the mark on, those starting with prefix only when one is given.
  std::vector<std::string> Since(const std::string& prefix = "") const;
  void Mark() { mark_ = headless::Transcript().size(); }

  std::size_t mark_ = 0;
};
