#include "cli/large_blocks.h"

#include <sys/mman.h>

#include <cstdlib>

#include "image/memory.h"

namespace {

constexpr std::size_t HUGE_PAGE = 2u << 20;

// The mappings handed out, so that a release can tell them from blocks of calloc. orvanel-cli
// runs on one thread and holds at most a handful of large blocks (three slots).
struct Mapping {
  std::uint8_t* data;
  std::size_t length;
};
constexpr std::size_t MAPPING_LIMIT = 16;
Mapping mappings[MAPPING_LIMIT] = {};
std::size_t mapped = 0;

std::size_t WholeHugePages(std::size_t size) {
  return (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

// A zero-filled mapping of length bytes (a multiple of HUGE_PAGE) that starts on a huge page
// boundary, or nullptr.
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

}  // namespace

std::uint8_t* AllocateLargeBlock(std::size_t size) {
  if (size >= LARGE_BLOCK_MIN && mapped < MAPPING_LIMIT) {
    const std::size_t length = WholeHugePages(size);
    if (std::uint8_t* data = MapAligned(length)) {
      mappings[mapped++] = {data, length};
      return data;
    }
  }
  return static_cast<std::uint8_t*>(std::calloc(size, 1));
}

void ReleaseLargeBlock(std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return;
  if (size >= LARGE_BLOCK_MIN) {
    for (std::size_t i = 0; i < mapped; ++i) {
      if (mappings[i].data != data) continue;
      munmap(data, mappings[i].length);
      mappings[i] = mappings[--mapped];
      return;
    }
  }
  std::free(data);
}

std::size_t MappedLargeBlocks() {
  return mapped;
}

void InstallLargeBlockAllocator() {
  static constexpr BlockAllocator LARGE_BLOCKS{AllocateLargeBlock, ReleaseLargeBlock};
  SetBlockAllocator(&LARGE_BLOCKS);
}
