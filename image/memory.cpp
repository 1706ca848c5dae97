#include "image/memory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

// Blocks are obtained, locked and released from the work pool's threads at once: the counters,
// the failure hooks and the lock counts are atomic, the allocator is read under a mutex.
struct MemoryBlock {
  std::uint8_t* data;
  std::uint32_t size;
  std::atomic<int> locks;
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
std::mutex allocatorMutex;

BlockAllocator CurrentAllocator() {
  std::lock_guard<std::mutex> lock(allocatorMutex);
  return allocator;
}

// calloc of a zero size may answer nullptr; keep one byte so the block always locks.
std::size_t StoredSize(std::uint32_t size) {
  return size == 0 ? 1 : size;
}

std::atomic<int> allocCountdown{0};
std::atomic<bool> allocSticky{false};
std::atomic<bool> allocFailing{false};
std::atomic<int> lockCountdown{0};
std::atomic<long> outstanding{0};

// Counts one call down; true for the call that reaches 0 (exactly one, whatever the threads).
bool Trips(std::atomic<int>& countdown) {
  int left = countdown.load();
  while (left > 0) {
    if (countdown.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

bool AllocShouldFail() {
  if (allocFailing.load()) return true;
  if (!Trips(allocCountdown)) return false;
  if (allocSticky.load()) allocFailing = true;
  return true;
}
}  // namespace

MemHandle MemAlloc(std::uint32_t size) {
  if (AllocShouldFail()) return nullptr;
  const BlockAllocator from = CurrentAllocator();
  auto* block = new (std::nothrow) MemoryBlock{nullptr, size, {0}, from.Release};
  if (block == nullptr) return nullptr;
  block->data = from.Allocate(StoredSize(size));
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
  if (block == nullptr) return;
  int locks = block->locks.load();
  while (locks > 0 && !block->locks.compare_exchange_weak(locks, locks - 1)) {
  }
}

std::uint32_t MemSize(MemHandle block) {
  return block == nullptr ? 0 : block->size;
}

void SetBlockAllocator(const BlockAllocator* replacement) {
  const bool complete =
      replacement != nullptr && replacement->Allocate != nullptr && replacement->Release != nullptr;
  std::lock_guard<std::mutex> lock(allocatorMutex);
  allocator = complete ? *replacement : STANDARD_ALLOCATOR;
}

void FailNthAlloc(int n) {
  allocSticky = false;
  allocFailing = false;
  allocCountdown = n;
}

void FailAllocsFrom(int n) {
  allocSticky = n > 0;
  allocFailing = false;
  allocCountdown = n;
}

void FailNthLock(int n) {
  lockCountdown = n;
}

long MemBlocksOutstanding() {
  return outstanding;
}
