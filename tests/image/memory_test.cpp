#include "image/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetBlockAllocator(nullptr);
    FailNthAlloc(0);
    FailNthLock(0);
    EXPECT_EQ(MemBlocksOutstanding(), 0);
  }
};

TEST_F(MemoryTest, BlocksAreZeroFilledAndOfTheirSize) {
  MemHandle b = MemAlloc(100000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(MemSize(b), 100000u);
  std::uint8_t* p = MemLock(b);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(p[i], 0);
  MemUnlock(b);
  MemFree(b);
  MemHandle empty = MemAlloc(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(MemLock(empty), nullptr);
  MemUnlock(empty);
  MemFree(empty);
  MemFree(nullptr);
}

TEST_F(MemoryTest, FailNthAllocFailsExactlyThatOne) {
  FailNthAlloc(3);
  MemHandle a = MemAlloc(8), b = MemAlloc(8), c = MemAlloc(8), d = MemAlloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(MemBlocksOutstanding(), 3);
  for (MemHandle h : {a, b, d}) MemFree(h);
}

TEST_F(MemoryTest, FailAllocsFromFailsThatOneAndEveryLaterOne) {
  FailAllocsFrom(2);
  MemHandle a = MemAlloc(8);
  EXPECT_NE(a, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MemAlloc(8), nullptr);
  FailAllocsFrom(0);
  MemHandle b = MemAlloc(8);
  EXPECT_NE(b, nullptr);
  MemFree(a);
  MemFree(b);
}

TEST_F(MemoryTest, FailNthLockFailsOneLock) {
  MemHandle a = MemAlloc(8);
  FailNthLock(2);
  EXPECT_NE(MemLock(a), nullptr);
  EXPECT_EQ(MemLock(a), nullptr);
  EXPECT_NE(MemLock(a), nullptr);
  EXPECT_EQ(MemLock(nullptr), nullptr);
  MemUnlock(a);
  MemUnlock(a);
  MemFree(a);
}

// A stand-in allocator that logs what it is asked and can refuse.
struct AllocatorLog {
  std::vector<std::size_t> allocated, released;
  bool refuse = false;
};
AllocatorLog allocatorLog;

std::uint8_t* LoggedAllocate(std::size_t size) {
  allocatorLog.allocated.push_back(size);
  return allocatorLog.refuse ? nullptr : static_cast<std::uint8_t*>(std::calloc(size, 1));
}

void LoggedRelease(std::uint8_t* data, std::size_t size) {
  allocatorLog.released.push_back(size);
  std::free(data);
}

constexpr BlockAllocator LOGGED{LoggedAllocate, LoggedRelease};

TEST_F(MemoryTest, InstalledAllocatorGivesAndTakesBackBlocks) {
  allocatorLog = {};
  MemHandle before = MemAlloc(64);  // from calloc, and back to free after the switch
  SetBlockAllocator(&LOGGED);
  MemHandle a = MemAlloc(5000), empty = MemAlloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(MemSize(empty), 0u);
  EXPECT_EQ(allocatorLog.allocated, (std::vector<std::size_t>{5000, 1}));

  // The failure hooks act in front of it: a failed allocation never reaches the allocator.
  FailNthAlloc(1);
  EXPECT_EQ(MemAlloc(100), nullptr);
  EXPECT_EQ(allocatorLog.allocated.size(), 2u);
  // An allocator that cannot deliver fails the allocation and leaves no block behind.
  allocatorLog.refuse = true;
  EXPECT_EQ(MemAlloc(100), nullptr);
  EXPECT_EQ(MemBlocksOutstanding(), 3);
  allocatorLog.refuse = false;

  SetBlockAllocator(nullptr);
  MemHandle after = MemAlloc(300);  // the standard allocation again
  EXPECT_EQ(allocatorLog.allocated.size(), 3u);
  for (MemHandle h : {before, a, empty, after}) MemFree(h);
  EXPECT_EQ(allocatorLog.released, (std::vector<std::size_t>{5000, 1}));

  // A record with a function missing means the standard allocation too.
  const BlockAllocator halfDone{LoggedAllocate, nullptr};
  SetBlockAllocator(&halfDone);
  MemFree(MemAlloc(10));
  EXPECT_EQ(allocatorLog.allocated.size(), 3u);
}

}  // namespace
