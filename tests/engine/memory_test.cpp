/*
 * Pins down the block allocator's contract: what a fresh block holds, and how the fault switches
 * make a chosen allocation or lock fail. The fixture turns both kinds of fault off and then
 * expects no block outstanding, so a test that leaks fails in teardown.
 */
#include "image/memory.h"

#include <gtest/gtest.h>

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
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
  // A zero-byte block still has a handle and a lockable address, so null stands for failure, not
  // for emptiness.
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
  // Counting starts when the fault is set: the first lock succeeds, the second fails, the third
  // succeeds, so two unlocks are owed.
  EXPECT_NE(MemLock(a), nullptr);
  EXPECT_EQ(MemLock(a), nullptr);
  EXPECT_NE(MemLock(a), nullptr);
  EXPECT_EQ(MemLock(nullptr), nullptr);
  MemUnlock(a);
  MemUnlock(a);
  MemFree(a);
}

}  // namespace
