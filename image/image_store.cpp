/*
 * Keeps the picture slots in global state and moves rows in and out of the one CurrentSlot
 * selects. A caller sets CurrentSlot, allocates pixels from a descriptor's size, then passes rows
 * by number; FreeSlot or ResetImageStore gives the block back. Each row access locks the block
 * just for its own copy.
 */
#include "image/image_store.h"

#include <cstring>

ImageSlot ImageSlots[SLOT_COUNT] = {};
std::uint8_t CurrentSlot = 0;

std::uint16_t SlotStride(std::uint16_t width) {
  std::uint32_t s = static_cast<std::uint32_t>(width) * 3;
  // Setting the two low bits and adding 1 reaches the next multiple of 4: width 3 gives 9, then
  // 11, then 12.
  if ((s & 3) != 0) s = (s | 3) + 1;
  return static_cast<std::uint16_t>(s);
}

void ClearDescriptor(ImageDescriptor& descriptor) {
  descriptor = ImageDescriptor{};
}

void SetDescriptorFileName(ImageDescriptor& descriptor, const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // The last separator wins: a/b:left.jpg leaves left.jpg, and a path ending in a separator
    // leaves an empty name.
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  std::size_t length = std::strlen(name);
  if (length > FILE_NAME_SIZE - 1) length = FILE_NAME_SIZE - 1;
  std::memcpy(descriptor.FileName, name, length);
  descriptor.FileName[length] = '\0';
}

bool SetSlotPath(ImageSlot& slot, const char* path) {
  std::size_t length = std::strlen(path);
  if (length > PATH_SIZE - 1) return false;
  std::memcpy(slot.Path, path, length + 1);
  return true;
}

void EmptySlot(ImageSlot& slot) {
  slot.Pixels = nullptr;
  ClearDescriptor(slot.Descriptor);
  slot.Height = 0;
  slot.Stride = 0;
  slot.Loaded = false;
  slot.Path[0] = '\0';
}

bool AllocSlotPixels(ImageDescriptor& descriptor) {
  ImageSlot& slot = ImageSlots[CurrentSlot];
  slot.Stride = SlotStride(descriptor.Width);
  slot.Height = descriptor.Height;
  const std::uint32_t size = (static_cast<std::uint32_t>(slot.Height) + 1) * slot.Stride;
  // The old handle is overwritten, not freed, so the slot must hold no block on entry.
  slot.Pixels = MemAlloc(size);
  return slot.Pixels != nullptr;
}

void FreeSlot() {
  ImageSlot& slot = ImageSlots[CurrentSlot];
  if (slot.Pixels == nullptr) return;
  MemFree(slot.Pixels);
  EmptySlot(slot);
}

namespace {
// Start of stored row r (0 = top) in a bottom-up block, or nullptr for a row outside the image.
std::uint8_t* StoredRow(std::uint8_t* block, const ImageSlot& slot, std::uint16_t r) {
  if (r >= slot.Height) return nullptr;
  // With Height 3, row 0 starts 2 strides into the block and row 2 at its beginning.
  const std::uint32_t fromBottom = static_cast<std::uint16_t>(slot.Height - r - 1);
  return block + fromBottom * slot.Stride;
}
}  // namespace

std::int16_t PutRow(std::uint8_t* row, std::uint16_t rowNumber) {
  ImageSlot& slot = ImageSlots[CurrentSlot];
  std::uint8_t* block = MemLock(slot.Pixels);
  if (block == nullptr) return 0;
  if (std::uint8_t* target = StoredRow(block, slot, rowNumber)) {
    // The whole stride is copied, so the caller's row must include the padding bytes.
    std::memcpy(target, row, slot.Stride);
  }
  MemUnlock(slot.Pixels);
  return 0;
}

std::int16_t GetRow(std::uint8_t* buffer, std::uint16_t rowNumber) {
  ImageSlot& slot = ImageSlots[CurrentSlot];
  std::uint8_t* block = MemLock(slot.Pixels);
  if (block == nullptr) return 0;
  if (const std::uint8_t* source = StoredRow(block, slot, rowNumber)) {
    // The buffer needs room for Stride bytes; a row outside the image leaves it untouched.
    std::memcpy(buffer, source, slot.Stride);
  }
  MemUnlock(slot.Pixels);
  return 0;
}

void ResetImageStore() {
  for (std::uint8_t s = 0; s < SLOT_COUNT; ++s) {
    // MemFree ignores nullptr, so slots without pixels need no test.
    MemFree(ImageSlots[s].Pixels);
    ImageSlots[s] = ImageSlot{};
  }
  CurrentSlot = 0;
}
