/*
 * Hands out memory blocks behind a handle that records size, lock count and release function.
 * MemAlloc asks the failure hooks before the current allocator, and MemFree uses the function
 * stored in the block, so SetBlockAllocator may be called while blocks are live. The outstanding
 * count goes up only once an allocation has fully succeeded.
 */
#include "image/memory.h"

#include <cstdlib>
#include <new>

struct MemoryBlock {
  std::uint8_t* data;
  std::uint32_t size;
  int locks;
  // The Release of the allocator that gave data.
  void (*release)(std::uint8_t* data, std::size_t size);
};

namespace {
std::uint8_t* StandardAllocate(std::size_t size) {
  return static_cast<std::uint8_t*>(std::calloc(size, 1));
}

void StandardRelease(std::uint8_t* data, std::size_t) {
  std::free(data);
}

constexpr BlockAllocator STANDARD_ALLOCATOR{StandardAllocate, StandardRelease};
BlockAllocator allocator = STANDARD_ALLOCATOR;

// calloc of a zero size may answer nullptr; keep one byte so the block always locks.
std::size_t StoredSize(std::uint32_t size) {
  return size == 0 ? 1 : size;
}

int allocCountdown = 0;
bool allocSticky = false;
bool allocFailing = false;
int lockCountdown = 0;
long outstanding = 0;

// True once, as the countdown reaches 0: set to 3, it trips on the third call and is off
// afterwards.
bool Trips(int& countdown) {
  if (countdown <= 0) return false;
  return --countdown == 0;
}

bool AllocShouldFail() {
  if (allocFailing) return true;
  if (!Trips(allocCountdown)) return false;
  // Sticky mode latches here, so later allocations keep failing until FailNthAlloc or
  // FailAllocsFrom is called again.
  allocFailing = allocSticky;
  return true;
}
}  // namespace

MemHandle MemAlloc(std::uint32_t size) {
  if (AllocShouldFail()) return nullptr;
  auto* block = new (std::nothrow) MemoryBlock{nullptr, size, 0, allocator.Release};
  if (block == nullptr) return nullptr;
  block->data = allocator.Allocate(StoredSize(size));
  if (block->data == nullptr) {
    delete block;
    return nullptr;
  }
  ++outstanding;
  return block;
}

void MemFree(MemHandle block) {
  if (block == nullptr) return;
  // StoredSize again, so the release function gets the size Allocate was given, 1 for an empty
  // block.
  block->release(block->data, StoredSize(block->size));
  delete block;
  --outstanding;
}

std::uint8_t* MemLock(MemHandle block) {
  // A null handle is refused first and does not use up the lock countdown.
  if (block == nullptr || Trips(lockCountdown)) return nullptr;
  ++block->locks;
  return block->data;
}

void MemUnlock(MemHandle block) {
  if (block != nullptr && block->locks > 0) --block->locks;
}

std::uint32_t MemSize(MemHandle block) {
  return block == nullptr ? 0 : block->size;
}

void SetBlockAllocator(const BlockAllocator* replacement) {
  const bool complete =
      replacement != nullptr && replacement->Allocate != nullptr && replacement->Release != nullptr;
  allocator = complete ? *replacement : STANDARD_ALLOCATOR;
}

void FailNthAlloc(int n) {
  allocCountdown = n;
  allocSticky = false;
  allocFailing = false;
}

void FailAllocsFrom(int n) {
  allocCountdown = n;
  allocSticky = n > 0;
  allocFailing = false;
}

void FailNthLock(int n) {
  lockCountdown = n;
}

long MemBlocksOutstanding() {
  return outstanding;
}
