#include "frame_fixture.h"

#include "anaglyph/settings.h"
#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "display/view.h"
#include "image/caption.h"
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

void FrameTest::SetUp() {
  headless::Reset();
  ResetImageStore();
  ResetConversionSettings();
  DisplayBits = 0;
  ScrollPosX = 0;
  ScrollPosY = 0;
  MainWindow = nullptr;
  blocksAtStart_ = MemBlocksOutstanding();
  mark_ = 0;
}

void FrameTest::TearDown() {
  FailNthAlloc(0);
  FailNthLock(0);
  SetCaptionHook(nullptr);
  ResetImageStore();
  FreeGifWorkBlocks();
}

int FrameTest::RunProgram(const std::function<void()>& body) {
  testBody = body;
  char name[] = "orvanel";
  char* argv[] = {name, nullptr};
  const int code = PlatformMain(1, argv, TestEntry);
  testBody = nullptr;
  return code;
}

void FrameTest::FillSlot(std::uint8_t s, int width, int height, const PixelRule& rule) {
  const std::uint8_t saved = CurrentSlot;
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
      row[3 * x] = c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.red;
    }
    PutRow(row.data(), static_cast<std::uint16_t>(y));
  }
  ImageSlots[s].Loaded = true;
  CurrentSlot = saved;
}

LRESULT FrameTest::Command(WPARAM id) {
  return SendMessage(MainWindow, WM_COMMAND, id, 0);
}

LRESULT FrameTest::Scroll(UINT message, WPARAM code, int thumb) {
  return SendMessage(MainWindow, message, code, MAKELPARAM(static_cast<WORD>(thumb), 0));
}

unsigned FrameTest::MenuState(UINT id) {
  return GetMenuState(GetMenu(MainWindow), id, MF_BYCOMMAND);
}

Rgb FrameTest::Painted(int x, int y) {
  const headless::Pixel p = headless::PixelAt(x, y);
  return {p.red, p.green, p.blue};
}

std::vector<std::string> FrameTest::Since(const std::string& prefix) const {
  std::vector<std::string> lines;
  const auto& all = headless::Transcript();
  for (std::size_t i = mark_; i < all.size(); ++i) {
    if (all[i].rfind(prefix, 0) == 0) lines.push_back(all[i]);
  }
  return lines;
}
