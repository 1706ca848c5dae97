/*
 * Runs the desktop program inside the test process and resets its global state around each test.
 * RunProgram parks the body in testBody and hands TestEntry to PlatformMain. TestEntry starts the
 * program, calls the body and then returns the message loop's result. Command and MenuState work
 * through MainWindow, so they belong inside a body.
 */
#include "support/desktop_fixture.h"

#include "anaglyph/framing.h"
#include "anaglyph/ghost.h"
#include "anaglyph/modes.h"
#include "app/engine/anaglyph_settings.h"
#include "app/engine/dispatch.h"
#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "display/view.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "image/memory.h"
#include "platform/platform.h"

namespace {
// TestEntry is a plain function and can capture nothing, so the body reaches it through this
// variable.
std::function<void()> testBody;

int TestEntry(HINSTANCE instance, HINSTANCE previous, LPSTR /*commandLine*/, int showState) {
  StartProgram(instance, previous, showState);
  if (testBody) testBody();
  return RunMessageLoop();
}
}  // namespace

void DesktopTest::SetUp() {
  headless::Reset();
  ResetImageStore();
  ResetConversionSettings();
  ResetModeSettings();
  ResetFramingSettings();
  ResetGhostSettings();
  CurrentFilterIndex = FILTER_TGA;
  DisplayBits = 0;
  ScrollPosX = 0;
  ScrollPosY = 0;
  MainWindow = nullptr;
  mark_ = 0;
}

void DesktopTest::TearDown() {
  FailNthAlloc(0);
  FailNthLock(0);
  SetCaptionHook(nullptr);
  ResetImageStore();
  FreeGifWorkBlocks();
}

int DesktopTest::RunProgram(const std::function<void()>& body) {
  testBody = body;
  char name[] = "orvanel";
  char* argv[] = {name, nullptr};
  const int code = PlatformMain(1, argv, TestEntry);
  testBody = nullptr;
  return code;
}

LRESULT DesktopTest::Command(WPARAM id) {
  return SendMessage(MainWindow, WM_COMMAND, id, 0);
}

unsigned DesktopTest::MenuState(UINT id) {
  return GetMenuState(GetMenu(MainWindow), id, MF_BYCOMMAND);
}

std::vector<std::string> DesktopTest::Since(const std::string& prefix) const {
  std::vector<std::string> lines;
  const auto& all = headless::Transcript();
  // Starting at mark_ leaves out lines recorded before the last Mark().
  for (std::size_t i = mark_; i < all.size(); ++i) {
    if (all[i].rfind(prefix, 0) == 0) lines.push_back(all[i]);
  }
  return lines;
}
