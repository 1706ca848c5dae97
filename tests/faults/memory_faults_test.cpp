// Blocks that cannot be had: the GIF work blocks (missing, or refusing to lock) and the pixel
// block of a slot. Every codec answers IMG_ERR_NOMEM, leaves no file and keeps the count of
// blocks where it was.
#include <gtest/gtest.h>

#include "codecs/gif_work_blocks.h"
#include "fault_support.h"
#include "image/memory.h"

namespace faults {
namespace {

class MemoryFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNoisePicture(40, 30);
    gifPath = folder.Path("in.gif");
    SaveFixture({&GIF, 8}, gifPath);
    target = folder.Path("out.gif");
    WriteFileBytes(target, old);
  }
  void TearDown() override {
    FailNthAlloc(0);
    FailNthLock(0);
    // Back to the full set of work blocks for the other tests.
    AllocGifWorkBlocks();
  }
  void ExpectTargetUntouched() {
    EXPECT_EQ(OpenFileCount(), 0);
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.gif", "out.gif"}));
  }
  std::int16_t SaveGifPicture() {
    ImageDescriptor d = PictureDescriptor(8);
    return GIF.Save(d, target.c_str());
  }
  std::int16_t LoadGifPicture() {
    ImageDescriptor d{};
    EXPECT_EQ(GIF.ReadInfo(d, gifPath.c_str()), IMG_OK);
    d.Sink = CountingSink;
    SinkRows = 0;
    return GIF.Load(d, gifPath.c_str());
  }

  TempDir folder;
  std::string gifPath;
  std::string target;
  const Bytes old = {'k', 'e', 'e', 'p'};
};

TEST_F(MemoryFaults, EachMissingGifWorkBlock) {
  for (std::size_t missing = 0; missing < GIF_WORK_BLOCK_COUNT; ++missing) {
    FreeGifWorkBlocks();
    const long before = MemBlocksOutstanding();
    FailNthAlloc(static_cast<int>(missing) + 1);
    EXPECT_FALSE(AllocGifWorkBlocks());
    FailNthAlloc(0);
    EXPECT_EQ(MemBlocksOutstanding(), before + static_cast<long>(missing));
    for (std::size_t i = 0; i < GIF_WORK_BLOCK_COUNT; ++i) {
      EXPECT_EQ(GifWorkBlocks[i] == nullptr, i >= missing) << "block " << i;
    }

    const bool writerBlock = missing != GIF_BLOCK_DECODER;
    EXPECT_EQ(SaveGifPicture(), writerBlock ? IMG_ERR_NOMEM : IMG_OK) << "block " << missing;
    if (!writerBlock) WriteFileBytes(target, old);
    ExpectTargetUntouched();
    // Start-up stops at the first block it cannot have, so the decoder's block is never there.
    EXPECT_EQ(LoadGifPicture(), IMG_ERR_NOMEM) << "block " << missing;
    EXPECT_EQ(SinkRows, 0);
    EXPECT_EQ(OpenFileCount(), 0);
    EXPECT_EQ(MemBlocksOutstanding(), before + static_cast<long>(missing));
  }
  FreeGifWorkBlocks();
}

TEST_F(MemoryFaults, GifWorkBlockThatWillNotLock) {
  // The writer locks its three blocks in order; a failure at any of them unlocks the others.
  for (int n = 1; n <= 3; ++n) {
    FailNthLock(n);
    EXPECT_EQ(SaveGifPicture(), IMG_ERR_NOMEM) << "lock " << n;
    FailNthLock(0);
    ExpectTargetUntouched();
  }
  FailNthLock(1);
  EXPECT_EQ(LoadGifPicture(), IMG_ERR_NOMEM);
  FailNthLock(0);
  EXPECT_EQ(SinkRows, 0);
  EXPECT_EQ(OpenFileCount(), 0);
  // Nothing stayed locked: both work again.
  EXPECT_EQ(SaveGifPicture(), IMG_OK);
  EXPECT_EQ(LoadGifPicture(), IMG_OK);
}

TEST_F(MemoryFaults, PixelBlockThatCannotBeHad) {
  for (const Writer& w : AllWriters()) {
    const std::string path = folder.Path(w.Name() + w.Format->Extension);
    SaveFixture(w, path);
    CurrentSlot = SLOT_RIGHT;
    const long before = MemBlocksOutstanding();
    FailNthAlloc(1);
    EXPECT_EQ(OpenIntoSlot(*w.Format, path), IMG_ERR_NOMEM) << w.Name();
    FailNthAlloc(0);
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Pixels, nullptr);
    EXPECT_EQ(MemBlocksOutstanding(), before);
    EXPECT_EQ(OpenFileCount(), 0);
    EXPECT_EQ(OpenIntoSlot(*w.Format, path), IMG_OK) << w.Name();
    FreeSlot();
    EXPECT_EQ(MemBlocksOutstanding(), before);
  }
}

}  // namespace
}  // namespace faults
