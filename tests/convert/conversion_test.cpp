// Opening an eye: a header that claims a picture wider than the codecs read is refused before
// its pixel block is obtained, with its width and the limit in the message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/engine/conversion_steps.h"
#include "app/engine/desktop_formats.h"
#include "codecs/codec.h"
#include "image/image_store.h"
#include "image/memory.h"
#include "image/result.h"
#include "support/bytes.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// Filled by the callback from Recorder. That lambda captures nothing and ignores its context
// argument, so the record has to live at namespace scope, and SetUp must empty it between tests.
std::vector<std::string> failures;

const ImageFormat& Targa() {
  std::string problem;
  return *DesktopFormatForPath("eye.tga", problem);
}

ConversionReport Recorder() {
  ConversionReport report{};
  // Joins the three arguments as text|path|result, so one string comparison checks the message,
  // the file and the code together.
  report.Failure = [](void*, const char* text, const char* path, std::int16_t result) {
    failures.push_back(std::string(text) + "|" + path + "|" + std::to_string(result));
  };
  return report;
}

// A 24-bit Targa header and no pixels.
std::string HeaderOnly(const TempDir& dir, std::uint16_t width, std::uint16_t height) {
  // Twelve bytes precede the width in a Targa header; the 2 at index 2 marks uncompressed true
  // colour, and the final 0x20 puts the first row at the top.
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  testsupport::Put16(b, width);
  testsupport::Put16(b, height);
  b.push_back(24);
  b.push_back(0x20);
  const std::string path = dir.Path("wide.tga");
  testsupport::WriteFileBytes(path, b);
  return path;
}

class OpenEyeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImageStore();
    failures.clear();
  }
  void TearDown() override {
    // The width limit and the allocation fault are global, so they are put back here for the tests
    // that follow.
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
    FailNthAlloc(0);
    ResetImageStore();
  }
  TempDir dir_;
};

TEST_F(OpenEyeTest, WidthAboveTheLimitIsRefusedBeforeAnyBlock) {
  struct Case {
    std::uint16_t Limit;
    std::uint16_t Width;
    const char* Message;
  };
  // 1025 is the first width above the default limit. The last case shows the raised limit is
  // enforced too: 16384 + 5000 = 21384, against 16383.
  for (const Case& c :
       {Case{MAX_IMAGE_WIDTH, 21844, "the picture is 21844 pixels wide; at most 1024 are read"},
        Case{MAX_IMAGE_WIDTH, 1025, "the picture is 1025 pixels wide; at most 1024 are read"},
        Case{LARGE_IMAGE_WIDTH, 16384 + 5000,
             "the picture is 21384 pixels wide; at most 16383 are read"}}) {
    SCOPED_TRACE(c.Width);
    failures.clear();
    SetImageWidthLimit(c.Limit);
    const std::string path = HeaderOnly(dir_, c.Width, 65535);
    // Any allocation would fail: the refusal must come first.
    FailNthAlloc(1);
    EXPECT_EQ(OpenEye(SLOT_LEFT, path, Targa(), Recorder()), IMG_ERR_NOMEM);
    FailNthAlloc(0);
    EXPECT_EQ(failures, std::vector<std::string>{"Error reading file|" + path + "|4"});
    // The message is built from the slot's descriptor, so a refused open must still leave the
    // header's width there, although the slot has no pixels.
    EXPECT_EQ(WidthLimitProblem(ImageSlots[SLOT_LEFT].Descriptor.Width), c.Message);
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr);
    EXPECT_EQ(MemBlocksOutstanding(), 0);
  }
}

TEST_F(OpenEyeTest, WidthAtTheLimitOpens) {
  // The limit is inclusive: a picture exactly 1024 wide opens, and so does one of 3000 once the
  // limit is raised to that.
  for (const std::uint16_t limit : {MAX_IMAGE_WIDTH, std::uint16_t{3000}}) {
    SCOPED_TRACE(limit);
    SetImageWidthLimit(limit);
    const std::string path = dir_.Path("eye.tga");
    testsupport::WriteTga24(path, limit, 2, 7);
    EXPECT_EQ(OpenEye(SLOT_RIGHT, path, Targa(), Recorder()), IMG_OK);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Width, limit);
  }
}

}  // namespace
