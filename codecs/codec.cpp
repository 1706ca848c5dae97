/*
 * Holds the width limit that the codecs share, and gives them row buffers, progress captions and
 * byte helpers. Row buffers are sized from the limit in force at the time of the call, so it has
 * to be set before a codec allocates any.
 */
#include "codecs/codec.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "image/caption.h"

namespace {
std::uint16_t WidthLimit = MAX_IMAGE_WIDTH;

void ShowProgress(const char* verb, const char* path, int percent) {
  // Paths may be as long as the platform allows, so the caption is not a fixed buffer.
  std::string caption = std::string(PROGRAM_NAME) + " - " + verb + " " + path + ": ";
  caption += std::to_string(percent);
  caption += '%';
  SetCaption(caption.c_str());
}
}  // namespace

std::uint16_t ImageWidthLimit() {
  return WidthLimit;
}

void SetImageWidthLimit(std::uint16_t width) {
  WidthLimit = width == 0 || width > LARGE_IMAGE_WIDTH ? LARGE_IMAGE_WIDTH : width;
}

std::string WidthLimitProblem(std::uint32_t width) {
  if (width <= WidthLimit) return std::string();
  return "the picture is " + std::to_string(width) + " pixels wide; at most " +
         std::to_string(WidthLimit) + " are read";
}

std::size_t RowBufferSize() {
  return static_cast<std::size_t>(SlotStride(WidthLimit)) + 16;
}

RowBuffer NewRowBuffer(std::size_t size) {
  return RowBuffer(new (std::nothrow) std::uint8_t[size]());
}

void ShowLoadProgress(const char* path, std::uint32_t count, std::uint32_t height) {
  // Shows rows 0, 20, 40 and so on; the last row is usually not among them, hence the separate
  // Done call.
  if (count % PROGRESS_INTERVAL == 0) ShowProgress("Loading", path, ProgressPercent(count, height));
}

void ShowWriteProgress(const char* path, std::uint32_t count, std::uint32_t height) {
  if (count % PROGRESS_INTERVAL == 0) ShowProgress("Writing", path, ProgressPercent(count, height));
}

void ShowLoadDone(const char* path) {
  ShowProgress("Loading", path, 100);
}
void ShowWriteDone(const char* path) {
  ShowProgress("Writing", path, 100);
}

int CompareBytes(const void* first, const void* second, std::size_t count) {
  // Reduces memcmp's signed result to 0 or 1. The count is tested first, so null pointers with a
  // count of 0 never reach memcmp.
  return count != 0 && std::memcmp(first, second, count) != 0 ? 1 : 0;
}

void CopyBytes(void* destination, const void* source, std::size_t count) {
  // memmove lets the two ranges overlap.
  if (count != 0) std::memmove(destination, source, count);
}
