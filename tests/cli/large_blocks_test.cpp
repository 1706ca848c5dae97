// The large block allocator of orvanel-cli: huge page aligned mappings for pixel blocks, calloc
// for everything else, and each block back to where it came from.
#include "cli/large_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "image/memory.h"

namespace {

constexpr std::uintptr_t HUGE_PAGE = 2u << 20;

bool AllZero(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

TEST(LargeBlocksTest, LargeBlocksAreAlignedZeroFilledMappings) {
  // A 1024 x 768 slot block, the smallest mapped size, and one just below it.
  const std::size_t slot = 769u * 3072u;
  std::uint8_t* big = AllocateLargeBlock(slot);
  std::uint8_t* least = AllocateLargeBlock(LARGE_BLOCK_MIN);
  std::uint8_t* small = AllocateLargeBlock(LARGE_BLOCK_MIN - 1);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(least, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(MappedLargeBlocks(), 2u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % HUGE_PAGE, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(least) % HUGE_PAGE, 0u);
  EXPECT_TRUE(AllZero(big, slot));
  EXPECT_TRUE(AllZero(small, LARGE_BLOCK_MIN - 1));
  big[0] = big[slot - 1] = 7;  // the whole size is writable
  EXPECT_EQ(big[slot - 1], 7);
  ReleaseLargeBlock(least, LARGE_BLOCK_MIN);
  ReleaseLargeBlock(small, LARGE_BLOCK_MIN - 1);
  EXPECT_EQ(MappedLargeBlocks(), 1u);
  ReleaseLargeBlock(big, slot);
  EXPECT_EQ(MappedLargeBlocks(), 0u);
  ReleaseLargeBlock(nullptr, slot);
}

TEST(LargeBlocksTest, ReleasedMappingsAreKeptAndComeBackCleared) {
  ReleaseKeptLargeBlocks();  // what earlier tests left
  // A batch frees its three slots and allocates them again for the next pair.
  const std::size_t slot = 481u * 1920u;  // 640 x 480
  std::uint8_t* first[3];
  for (std::uint8_t*& b : first) {
    b = AllocateLargeBlock(slot);
    ASSERT_NE(b, nullptr);
    std::fill_n(b, slot, std::uint8_t{0xAB});
  }
  for (std::uint8_t* b : first) ReleaseLargeBlock(b, slot);
  EXPECT_EQ(MappedLargeBlocks(), 0u);
  EXPECT_EQ(KeptLargeBlocks(), 3u);
  for (int i = 0; i < 3; ++i) {
    std::uint8_t* again = AllocateLargeBlock(slot - 100);
    EXPECT_NE(std::find(first, first + 3, again), first + 3);
    EXPECT_TRUE(AllZero(again, slot - 100));
    again[slot - 101] = 1;
    first[i] = again;
  }
  EXPECT_EQ(KeptLargeBlocks(), 0u);
  for (std::uint8_t* b : first) ReleaseLargeBlock(b, slot - 100);
  ReleaseKeptLargeBlocks();

  // At most four are kept; a block far smaller than every kept mapping gets one of its own.
  std::uint8_t* big[5];
  for (std::uint8_t*& b : big) b = AllocateLargeBlock(3u << 21);
  for (std::uint8_t* b : big) ReleaseLargeBlock(b, 3u << 21);
  EXPECT_EQ(KeptLargeBlocks(), 4u);
  std::uint8_t* small = AllocateLargeBlock(LARGE_BLOCK_MIN);
  EXPECT_EQ(std::find(big, big + 5, small), big + 5);
  EXPECT_EQ(KeptLargeBlocks(), 4u);
  ReleaseLargeBlock(small, LARGE_BLOCK_MIN);
  ReleaseKeptLargeBlocks();
  EXPECT_EQ(KeptLargeBlocks(), 0u);
  EXPECT_EQ(MappedLargeBlocks(), 0u);
}

TEST(LargeBlocksTest, LargeBlockFromCallocGoesBackToFree) {
  // What the allocator gave when mapping failed, or a block from before it was installed.
  auto* fromCalloc = static_cast<std::uint8_t*>(std::calloc(LARGE_BLOCK_MIN, 1));
  ASSERT_NE(fromCalloc, nullptr);
  std::uint8_t* mappedBlock = AllocateLargeBlock(LARGE_BLOCK_MIN);
  ReleaseLargeBlock(fromCalloc, LARGE_BLOCK_MIN);  // freed, not unmapped
  EXPECT_EQ(MappedLargeBlocks(), 1u);
  ReleaseLargeBlock(mappedBlock, LARGE_BLOCK_MIN);
  EXPECT_EQ(MappedLargeBlocks(), 0u);
}

TEST(LargeBlocksTest, MoreLargeBlocksThanMappingsFallBackToCalloc) {
  std::uint8_t* blocks[40];
  for (std::uint8_t*& b : blocks) {
    b = AllocateLargeBlock(LARGE_BLOCK_MIN);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(AllZero(b, LARGE_BLOCK_MIN));
  }
  EXPECT_LT(MappedLargeBlocks(), 40u);
  for (std::uint8_t* b : blocks) ReleaseLargeBlock(b, LARGE_BLOCK_MIN);
  EXPECT_EQ(MappedLargeBlocks(), 0u);
}

TEST(LargeBlocksTest, InstalledForMemoryBlocks) {
  InstallLargeBlockAllocator();
  MemHandle pixels = MemAlloc(769u * 3072u);
  MemHandle row = MemAlloc(3072);
  ASSERT_NE(pixels, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(MappedLargeBlocks(), 1u);
  std::uint8_t* data = MemLock(pixels);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % HUGE_PAGE, 0u);
  MemUnlock(pixels);
  MemFree(pixels);
  MemFree(row);
  EXPECT_EQ(MappedLargeBlocks(), 0u);
  SetBlockAllocator(nullptr);
  EXPECT_EQ(MemBlocksOutstanding(), 0);
}

// The pairs of a batch allocate on several threads: no block is handed to two of them, and a
// block comes back zero-filled whoever had it before.
TEST(LargeBlocksTest, ThreadsNeverShareABlock) {
  constexpr int THREADS = 8, ROUNDS = 300;
  const std::size_t size = LARGE_BLOCK_MIN + 4096;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < ROUNDS; ++r) {
        std::uint8_t* block = AllocateLargeBlock(size);
        if (block == nullptr || block[0] != 0 || block[size - 1] != 0) ++wrong;
        if (block == nullptr) continue;
        std::memset(block, t + 1, size);
        std::this_thread::yield();
        if (block[0] != t + 1 || block[size / 2] != t + 1 || block[size - 1] != t + 1) ++wrong;
        ReleaseLargeBlock(block, size);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  ReleaseKeptLargeBlocks();
  EXPECT_EQ(MappedLargeBlocks(), 0u);
}

}  // namespace
