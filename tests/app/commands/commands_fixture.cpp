#include "commands_fixture.h"

#include "anaglyph/settings.h"
#include "app/frame.h"
#include "codecs/dispatch.h"
#include "codecs/gif_work_blocks.h"
#include "display/view.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "image/memory.h"
#include "platform/platform.h"

namespace {
std::function<void()> testBody;

int TestEntry(HINSTANCE instance, HINSTANCE previous, LPSTR /*commandLine*/, int showState) {
  StartProgram(instance, previous, showState);
  if (testBody) testBody();
  return RunMessageLoop();
}
}  // namespace

void CommandsTest::SetUp() {
  headless::Reset();
  ResetImageStore();
  ResetConversionSettings();
  CurrentFilterIndex = FILTER_TGA;
  DisplayBits = 0;
  ScrollPosX = 0;
  ScrollPosY = 0;
  MainWindow = nullptr;
  mark_ = 0;
}

void CommandsTest::TearDown() {
  FailNthAlloc(0);
  FailNthLock(0);
  SetCaptionHook(nullptr);
  ResetImageStore();
  FreeGifWorkBlocks();
}

void CommandsTest::RunProgram(const std::function<void()>& body) {
  testBody = body;
  char name[] = "orvanel";
  char* argv[] = {name, nullptr};
  PlatformMain(1, argv, TestEntry);
  testBody = nullptr;
}

LRESULT CommandsTest::Command(WPARAM id) {
  return SendMessage(MainWindow, WM_COMMAND, id, 0);
}

unsigned CommandsTest::MenuState(UINT id) {
  return GetMenuState(GetMenu(MainWindow), id, MF_BYCOMMAND);
}

std::vector<std::string> CommandsTest::Since(const std::string& prefix) const {
  std::vector<std::string> lines;
  const auto& all = headless::Transcript();
  for (std::size_t i = mark_; i < all.size(); ++i) {
    if (all[i].rfind(prefix, 0) == 0) lines.push_back(all[i]);
  }
  return lines;
}

void CommandsTest::OpenFile(WPARAM command, const std::string& path) {
  headless::AnswerFileDialog(path);
  Command(command);
}

std::string Box(const std::string& caption, const std::string& text, const std::string& icon) {
  return "messagebox " + caption + "|" + text + "|" + icon + "|OK -> 1";
}

std::string ErrorBox(const std::string& text) {
  return Box("Error", text, "error");
}
