// Where orvanel-cli's memory blocks come from: the pixel blocks of a picture (3 MB for 1024 x 768)
// from 2 MB-aligned anonymous mappings that the kernel may back with huge pages, so that filling
// one takes two page faults instead of several hundred.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks from this size on are mapped; smaller ones stay on calloc.
inline constexpr std::size_t LARGE_BLOCK_MIN = 1u << 20;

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
// Large blocks currently held as mappings.
std::size_t MappedLargeBlocks();
