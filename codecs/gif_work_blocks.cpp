/*
 * Obtains and releases the codec's shared blocks; because releasing resets an entry to nullptr,
 * AllocGifWorkBlocks can be called again and fills just the empty ones.
 */
#include "codecs/gif_work_blocks.h"

MemHandle GifWorkBlocks[GIF_WORK_BLOCK_COUNT] = {nullptr, nullptr, nullptr, nullptr};

bool AllocGifWorkBlocks() {
  for (std::size_t i = 0; i < GIF_WORK_BLOCK_COUNT; ++i) {
    if (GifWorkBlocks[i] != nullptr) continue;
    GifWorkBlocks[i] = MemAlloc(GIF_WORK_BLOCK_SIZES[i]);
    if (GifWorkBlocks[i] == nullptr) return false;
  }
  return true;
}

bool FreeGifWorkBlocks() {
  for (MemHandle& block : GifWorkBlocks) {
    MemFree(block);
    block = nullptr;
  }
  return true;
}
