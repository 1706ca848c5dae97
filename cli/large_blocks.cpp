#include "cli/large_blocks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "image/memory.h"

namespace {

constexpr std::size_t HUGE_PAGE = 2u << 20;

// Every mapping the allocator holds, handed out or kept for reuse, so that a release can tell
// them from blocks of calloc. The pairs of a batch allocate from several threads: one lock
// guards the table.
struct Mapping {
  std::uint8_t* data;
  std::size_t length;
  bool inUse;
};
constexpr std::size_t MAPPING_LIMIT = 16;
// Released mappings kept for the next blocks: a batch frees and allocates three slots a pair.
constexpr std::size_t KEPT_LIMIT = 4;
Mapping mappings[MAPPING_LIMIT] = {};
std::size_t entries = 0;
std::mutex table;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
  return (size + unit - 1) / unit * unit;
}

// Whole huge pages, also for a block far smaller: one fault that clears 2 MB costs less than the
// faults of small pages for a tenth of it.
std::size_t MappingLength(std::size_t size) {
  return RoundUp(size, HUGE_PAGE);
}

// A zero-filled mapping of length bytes that starts on a huge page boundary, or nullptr.
std::uint8_t* MapAligned(std::size_t length) {
  // One huge page more than needed, then the unaligned head and the rest of the tail go back.
  const std::size_t reserve = length + HUGE_PAGE;
  void* area = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  auto* base = static_cast<std::uint8_t*>(area);
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  const std::size_t head = (HUGE_PAGE - address % HUGE_PAGE) % HUGE_PAGE;
  std::uint8_t* data = base + head;
  const std::size_t tail = reserve - head - length;
  if ((head > 0 && munmap(base, head) != 0) || (tail > 0 && munmap(data + length, tail) != 0) ||
      madvise(data, length, MADV_HUGEPAGE) != 0) {
    // Whatever is still mapped of the area goes back (unmapping a hole is no error); the
    // caller falls back to calloc.
    munmap(base, reserve);
    return nullptr;
  }
  return data;
}

std::size_t KeptMappings() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries; ++i) kept += mappings[i].inUse ? 0 : 1;
  return kept;
}

}  // namespace

std::uint8_t* AllocateLargeBlock(std::size_t size) {
  if (size >= LARGE_BLOCK_MIN) {
    const std::size_t length = MappingLength(size);
    std::uint8_t* reused = nullptr;
    {
      std::lock_guard<std::mutex> hold(table);
      // The smallest kept mapping that holds the block; its pages are already there.
      Mapping* best = nullptr;
      for (std::size_t i = 0; i < entries; ++i) {
        Mapping& m = mappings[i];
        if (!m.inUse && m.length >= size && (best == nullptr || m.length < best->length)) best = &m;
      }
      if (best != nullptr && best->length <= 2 * length) {
        best->inUse = true;
        reused = best->data;
      } else if (entries < MAPPING_LIMIT) {
        if (std::uint8_t* data = MapAligned(length)) {
          mappings[entries++] = {data, length, true};
          return data;
        }
      }
    }
    // Cleared outside the lock: other threads' blocks need not wait for it.
    if (reused != nullptr) {
      std::memset(reused, 0, size);
      return reused;
    }
  }
  return static_cast<std::uint8_t*>(std::calloc(size, 1));
}

void ReleaseLargeBlock(std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return;
  if (size >= LARGE_BLOCK_MIN) {
    std::lock_guard<std::mutex> hold(table);
    for (std::size_t i = 0; i < entries; ++i) {
      Mapping& m = mappings[i];
      if (m.data != data || !m.inUse) continue;
      if (KeptMappings() < KEPT_LIMIT) {
        m.inUse = false;
        return;
      }
      munmap(m.data, m.length);
      m = mappings[--entries];
      return;
    }
  }
  std::free(data);
}

std::size_t MappedLargeBlocks() {
  std::lock_guard<std::mutex> hold(table);
  return entries - KeptMappings();
}

std::size_t KeptLargeBlocks() {
  std::lock_guard<std::mutex> hold(table);
  return KeptMappings();
}

void ReleaseKeptLargeBlocks() {
  std::lock_guard<std::mutex> hold(table);
  for (std::size_t i = 0; i < entries;) {
    if (mappings[i].inUse) {
      ++i;
      continue;
    }
    munmap(mappings[i].data, mappings[i].length);
    mappings[i] = mappings[--entries];
  }
}

void InstallLargeBlockAllocator() {
  static constexpr BlockAllocator LARGE_BLOCKS{AllocateLargeBlock, ReleaseLargeBlock};
  SetBlockAllocator(&LARGE_BLOCKS);
}
