/*
 * Moves a pixel block between a slot and an Image without copying rows. Taking a block empties the
 * slot's pixel fields but leaves its descriptor; both ways back end in ReturnToSlot, and adopting
 * frees the slot and clears its descriptor first.
 */
#include "app/engine/slot_images.h"

#include <limits>
#include <utility>

namespace {
constexpr std::uint32_t MAX_SIDE = std::numeric_limits<std::uint16_t>::max();

// FreeSlot works on CurrentSlot, so that is switched for the call and then restored.
void FreeSlotAt(std::uint8_t slot) {
  const std::uint8_t previous = CurrentSlot;
  CurrentSlot = slot;
  FreeSlot();
  CurrentSlot = previous;
}
}  // namespace

bool AdoptIntoSlot(std::uint8_t slot, Image image) {
  FreeSlotAt(slot);
  ImageSlot& target = ImageSlots[slot];
  ClearDescriptor(target.Descriptor);
  // ReturnToSlot narrows both sides to 16 bits, where 65536 would become 0.
  if (image.Empty() || image.Width() > MAX_SIDE || image.Height() > MAX_SIDE) return false;
  ReturnToSlot(slot, std::move(image));
  return true;
}

Image TakeFromSlot(std::uint8_t slot) {
  ImageSlot& source = ImageSlots[slot];
  if (source.Pixels == nullptr) return Image{};
  const std::uint32_t width = source.Descriptor.Width;
  // A block that does not hold the descriptor's rows stays where it is.
  if (MemSize(source.Pixels) < (std::uint32_t{source.Height} + 1) * Image::StrideFor(width)) {
    return Image{};
  }
  // Adopt frees the block when it cannot be locked; either way the slot lets go of it.
  Image image = Image::Adopt(source.Pixels, width, source.Height);
  // Otherwise slot and Image would both own the block, and ReturnToSlot would free the one being
  // returned.
  source.Pixels = nullptr;
  source.Height = 0;
  source.Stride = 0;
  return image;
}

void ReturnToSlot(std::uint8_t slot, Image image) {
  ImageSlot& target = ImageSlots[slot];
  if (target.Pixels != nullptr) MemFree(target.Pixels);
  target.Pixels = nullptr;
  target.Height = 0;
  target.Stride = 0;
  if (image.Empty()) return;
  const auto width = static_cast<std::uint16_t>(image.Width());
  const auto height = static_cast<std::uint16_t>(image.Height());
  target.Pixels = image.Release();
  target.Height = height;
  target.Stride = SlotStride(width);
  target.Descriptor.Width = width;
  target.Descriptor.Height = height;
  // A descriptor just cleared by AdoptIntoSlot gets 24; one kept through a loan keeps its depth.
  if (target.Descriptor.BitsPerPixel == 0) target.Descriptor.BitsPerPixel = 24;
}
