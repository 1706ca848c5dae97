// The command tests over the shared desktop fixture: a scratch folder, an Open through its file
// dialog, and the message boxes as the transcript writes them.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/types.h"
#include "support/desktop_fixture.h"
#include "support/picture_files.h"

class CommandsTest : public DesktopTest {
 protected:
  // Opens path into the slot through the Open command (the file dialog answered with path).
  static void OpenFile(WPARAM command, const std::string& path);
  // Opens a 12 x 9 pair of pictures into the eyes and generates their anaglyph: Save is offered.
  void OpenBothAndGenerate();

  testsupport::TempDir folder;
};

// "messagebox <caption>|<text>|<icon>|OK -> 1" as the transcript writes it.
std::string Box(const std::string& caption, const std::string& text, const std::string& icon);
std::string ErrorBox(const std::string& text);
