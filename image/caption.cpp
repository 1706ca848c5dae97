/*
 * Forwards captions to one replaceable hook and works out whole progress percentages, rounded
 * down: 2 of 3 gives 66.
 */
#include "image/caption.h"

namespace {
CaptionHook captionHook = nullptr;
}

CaptionHook SetCaptionHook(CaptionHook hook) {
  CaptionHook previous = captionHook;
  captionHook = hook;
  return previous;
}

void SetCaption(const char* caption) {
  if (captionHook != nullptr) captionHook(caption);
}

int ProgressPercent(std::uint32_t count, std::uint32_t total) {
  if (total == 0) return 100;
  return static_cast<int>(static_cast<std::uint64_t>(count) * 100 / total);
}
