// Work memory of the GIF codec: four movable blocks obtained once at start-up and released at
// exit. The writer hashes its strings in the first three, the reader keeps its LZW tables in
// the fourth; each codec call only locks them while it works.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/memory.h"

inline constexpr std::size_t GIF_WORK_BLOCK_COUNT = 4;
inline constexpr std::uint32_t GIF_WORK_BLOCK_SIZES[GIF_WORK_BLOCK_COUNT] = {10006, 10006, 5003,
                                                                             16384};
// Which block serves what.
inline constexpr std::size_t GIF_BLOCK_HASH_PREFIX = 0;  // writer: prefix code per hash slot
inline constexpr std::size_t GIF_BLOCK_HASH_CODE = 1;    // writer: code value per hash slot
inline constexpr std::size_t GIF_BLOCK_HASH_PIXEL = 2;   // writer: appended pixel per hash slot
inline constexpr std::size_t GIF_BLOCK_DECODER = 3;      // reader: stack, suffix and prefix tables

// Each entry may be nullptr: the program runs on without them, and the codec then answers
// IMG_ERR_NOMEM.
extern MemHandle GifWorkBlocks[GIF_WORK_BLOCK_COUNT];

// Obtains the four blocks in order; stops at the first that cannot be had and answers false,
// keeping the ones already obtained. Blocks already present are kept as they are.
bool AllocGifWorkBlocks();
// Releases every block present and marks it as none. Always true.
bool FreeGifWorkBlocks();
