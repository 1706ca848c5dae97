// Row traffic of the codecs whose libraries work on whole pictures (JPEG, WebP, interlaced PNG):
// a decoded picture handed to the descriptor's Sink row by row, a picture gathered from its
// Source, and the slot's own pixel block when the rows go straight to or from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/image_store.h"

// A picture of width x height, 3 bytes a pixel (blue, green, red), rows top first, pitch bytes
// apart. Uninitialised when obtained.
struct PictureBuffer {
  std::unique_ptr<std::uint8_t[]> Data;
  std::uint32_t Width = 0, Height = 0;
  std::size_t Pitch = 0;
  // False when the memory cannot be had.
  bool Obtain(std::uint32_t width, std::uint32_t height);
  std::uint8_t* Row(std::uint32_t y) const { return Data.get() + y * Pitch; }
};

// Hands rows 0 to height - 1 of picture to descriptor.Sink with load progress captions.
// IMG_OK, IMG_ABORTED when the sink stops, IMG_ERR_NOMEM when no row buffer can be had.
std::int16_t DeliverRows(const ImageDescriptor& descriptor, const char* path,
                         const PictureBuffer& picture);
// Fetches descriptor.Height rows of descriptor.Width pixels from descriptor.Source into picture
// (obtained here) with write progress captions; an 8-bit descriptor's rows are stored as the
// colours of their grid palette indices, the picture 8-bit output shows.
std::int16_t GatherRows(const ImageDescriptor& descriptor, const char* path,
                        PictureBuffer& picture);

// The current slot's pixel block when descriptor's rows would only be copied into it (its Sink is
// PutRow, or its Source GetRow) and it holds a picture of descriptor's size: rows bottom-up,
// SlotStride(width) apart. nullptr otherwise. Release with MemUnlock of the slot's block.
std::uint8_t* DirectSlotBlock(const ImageDescriptor& descriptor, bool forSaving);
void ReleaseSlotBlock();
// The same for the given slot in place of CurrentSlot.
std::uint8_t* DirectSlotBlockOf(std::uint8_t slot, const ImageDescriptor& descriptor,
                                bool forSaving);
void ReleaseSlotBlockOf(std::uint8_t slot);
