// Where orvanel-cli's memory blocks come from: the pixel blocks of a picture (3 MB for 1024 x 768)
// from 2 MB-aligned anonymous mappings that the kernel may back with huge pages, so that filling
// one takes a few page faults instead of several hundred; a released mapping is kept for the
// next block, whose pages are then already there.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks from this size on are mapped (a slot of 105 x 200 pixels); smaller ones stay on calloc.
inline constexpr std::size_t LARGE_BLOCK_MIN = 64u << 10;

// Under AddressSanitizer (or MemorySanitizer) the program keeps the ordinary allocator: the
// sanitizer watches only the blocks that come from it, and would miss an overrun of a mapping.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool LARGE_BLOCKS_WANTED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool LARGE_BLOCKS_WANTED = false;
#else
inline constexpr bool LARGE_BLOCKS_WANTED = true;
#endif
#else
inline constexpr bool LARGE_BLOCKS_WANTED = true;
#endif

// Installs the allocator for every block obtained from now on (see SetBlockAllocator).
void InstallLargeBlockAllocator();

// The allocator's two halves. A large block that cannot be mapped comes from calloc instead.
std::uint8_t* AllocateLargeBlock(std::size_t size);
void ReleaseLargeBlock(std::uint8_t* data, std::size_t size);
// Large blocks currently handed out as mappings, and released mappings kept for reuse.
std::size_t MappedLargeBlocks();
std::size_t KeptLargeBlocks();
// Unmaps the kept mappings.
void ReleaseKeptLargeBlocks();
