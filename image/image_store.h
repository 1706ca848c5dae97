// The image store: the per-image descriptor record and the three image slots (left eye, right
// eye, anaglyph), each holding its picture as bottom-up 24-bit rows in one pixel block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/memory.h"

inline constexpr std::size_t FILE_NAME_SIZE = 16;    // 15 characters and the terminator
inline constexpr std::size_t DESCRIPTION_SIZE = 65;  // 64 characters and the terminator
inline constexpr std::size_t PALETTE_ENTRIES = 256;
// Longest path a slot keeps, terminator included: the platform's own limit.
inline constexpr std::size_t PATH_SIZE = 4096;

// Rows travel as blue, green, red byte triplets, leftmost pixel first; row 0 is the top row.
// Both callbacks answer 0 to go on and anything else to stop.
using RowSink = std::int16_t (*)(std::uint8_t* row, std::uint16_t rowNumber);
using RowSource = std::int16_t (*)(std::uint8_t* buffer, std::uint16_t rowNumber);

struct PaletteEntry {
  std::uint8_t Red;
  std::uint8_t Green;
  std::uint8_t Blue;
};

struct ImageDescriptor {
  char FileName[FILE_NAME_SIZE];
  char Description[DESCRIPTION_SIZE];
  std::uint16_t Width;
  std::uint16_t Height;
  std::uint16_t BitsPerPixel;
  std::uint16_t ImageFlags;
  std::uint16_t BackgroundIndex;
  std::uint32_t FileSize;
  std::uint32_t DataSize;
  PaletteEntry Palette[PALETTE_ENTRIES];
  RowSink Sink;
  RowSource Source;
};

struct ImageSlot {
  ImageDescriptor Descriptor;
  MemHandle Pixels;
  std::uint16_t Height;
  std::uint16_t Stride;
  bool Loaded;
  char Path[PATH_SIZE];
};

inline constexpr std::uint8_t SLOT_LEFT = 0;
inline constexpr std::uint8_t SLOT_RIGHT = 1;
inline constexpr std::uint8_t SLOT_ANAGLYPH = 2;
inline constexpr std::size_t SLOT_COUNT = 3;

extern ImageSlot ImageSlots[SLOT_COUNT];
// The slot that AllocSlotPixels, FreeSlot, PutRow, GetRow, painting and colour reduction act on.
extern std::uint8_t CurrentSlot;

// Width * 3 rounded up to a multiple of 4.
std::uint16_t SlotStride(std::uint16_t width);
// Zero every field: empty texts, numbers 0, a black palette, no callbacks.
void ClearDescriptor(ImageDescriptor& descriptor);
// Stores the name and extension of path (no drive or directory) into FileName, cut to 15 chars.
void SetDescriptorFileName(ImageDescriptor& descriptor, const char* path);
// Copies path into the slot; a path longer than PATH_SIZE - 1 is refused (false, Path unchanged).
bool SetSlotPath(ImageSlot& slot, const char* path);
// The slot's fields as an empty slot has them; its pixel block is dropped, not released.
void EmptySlot(ImageSlot& slot);

// All four act on ImageSlots[CurrentSlot].
bool AllocSlotPixels(ImageDescriptor& descriptor);
void FreeSlot();
std::int16_t PutRow(std::uint8_t* row, std::uint16_t rowNumber);
std::int16_t GetRow(std::uint8_t* buffer, std::uint16_t rowNumber);

// Back to the state at start: every slot empty (releases pixel blocks), CurrentSlot 0.
void ResetImageStore();
