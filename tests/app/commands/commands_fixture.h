// Runs the program's frame on the headless backend for the command tests: a test body runs
// after the main window exists (the About box of the start already closed), sends commands as
// the menu would, and reads back messages, menu states and files.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/types.h"
#include "support/picture_files.h"

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program, runs body, then lets the message loop end.
  void RunProgram(const std::function<void()>& body);
  static LRESULT Command(WPARAM id);
  static unsigned MenuState(UINT id);
  // Transcript lines from the mark on, those starting with prefix only when one is given.
  std::vector<std::string> Since(const std::string& prefix = "") const;
  void Mark() { mark_ = headless::Transcript().size(); }

  // Opens path into the slot through the Open command (the file dialog answered with path).
  static void OpenFile(WPARAM command, const std::string& path);

  testfiles::TempFolder folder;
  std::size_t mark_ = 0;
};

// "messagebox <caption>|<text>|<icon>|OK -> 1" as the transcript writes it.
std::string Box(const std::string& caption, const std::string& text, const std::string& icon);
std::string ErrorBox(const std::string& text);
