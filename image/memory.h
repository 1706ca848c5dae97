// Movable memory blocks: every pixel block and work buffer of the engine comes from here, so a
// test can make the n-th allocation (or lock) fail and exercise the out-of-memory paths.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryBlock;
using MemHandle = MemoryBlock*;

// A zero-filled block of size bytes, or nullptr when it cannot be had.
MemHandle MemAlloc(std::uint32_t size);
// Releases the block; nullptr is ignored.
void MemFree(MemHandle block);
// The block's bytes as one contiguous range, or nullptr when the block cannot be made accessible.
std::uint8_t* MemLock(MemHandle block);
void MemUnlock(MemHandle block);
std::uint32_t MemSize(MemHandle block);

// Where block memory comes from. Allocate answers size (at least 1) zero-filled bytes, or nullptr
// when it cannot; Release takes back what Allocate gave, with the same size.
struct BlockAllocator {
  std::uint8_t* (*Allocate)(std::size_t size);
  void (*Release)(std::uint8_t* data, std::size_t size);
};
// Installs the allocator of the blocks obtained from now on; nullptr (or a record with a function
// missing) restores calloc and free. A block always goes back to the allocator that gave it.
// The failure hooks below act before the allocator is asked.
void SetBlockAllocator(const BlockAllocator* allocator);

// Test hooks. FailNthAlloc(n): the n-th allocation from now fails (1 = the next); 0 turns it off.
void FailNthAlloc(int n);
// FailAllocsFrom(n): the n-th allocation from now and every one after it fail; 0 turns it off.
void FailAllocsFrom(int n);
void FailNthLock(int n);
// Blocks obtained and not yet released.
long MemBlocksOutstanding();
