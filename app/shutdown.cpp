/*
 * Empties the slots through CurrentSlot, then posts the quit message that ends RunMessageLoop.
 */
#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "image/image_store.h"
#include "platform/help.h"
#include "platform/window.h"

void ShutdownProgram(HWND window) {
  for (std::uint8_t s = SLOT_LEFT; s <= SLOT_ANAGLYPH; ++s) {
    CurrentSlot = s;
    FreeSlot();
  }
  FreeGifWorkBlocks();
  WinHelp(window, HELP_FILE_NAME, HELP_QUIT, 0);
  PostQuitMessage(0);
}
