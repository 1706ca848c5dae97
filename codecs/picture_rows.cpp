#include "codecs/picture_rows.h"

#include <cstring>
#include <new>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/codec.h"

bool PictureBuffer::Obtain(std::uint32_t width, std::uint32_t height) {
  Width = width;
  Height = height;
  Pitch = static_cast<std::size_t>(width) * 3;
  // Room for a row buffer's worth of padding after the last row: sinks copy whole strides.
  Data.reset(new (std::nothrow) std::uint8_t[Pitch * height + 4]);
  return Data != nullptr;
}

std::int16_t DeliverRows(const ImageDescriptor& descriptor, const char* path,
                         const PictureBuffer& picture) {
  const RowSink sink = descriptor.Sink;
  const std::uint32_t height = picture.Height;
  std::vector<std::uint8_t> row;
  try {
    row.assign(picture.Pitch + 4, 0);
  } catch (const std::bad_alloc&) {
    return IMG_ERR_NOMEM;
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    ShowLoadProgress(path, y, height);
    if (sink == nullptr) continue;
    std::memcpy(row.data(), picture.Row(y), picture.Pitch);
    if (sink(row.data(), static_cast<std::uint16_t>(y)) != 0) return IMG_ABORTED;
  }
  ShowLoadDone(path);
  return IMG_OK;
}

std::int16_t GatherRows(const ImageDescriptor& descriptor, const char* path,
                        PictureBuffer& picture) {
  const RowSource source = descriptor.Source;
  if (source == nullptr) return IMG_ABORTED;
  const std::uint32_t width = descriptor.Width, height = descriptor.Height;
  if (!picture.Obtain(width, height)) return IMG_ERR_NOMEM;
  const bool indexed = descriptor.BitsPerPixel == 8;
  const GridChannels channels =
      GridIndexChannels(ConversionSettings.LeftMask, ConversionSettings.RightMask);
  std::vector<std::uint8_t> row, indices;
  try {
    row.assign(static_cast<std::size_t>(width) * 3 + 16, 0);
    if (indexed) indices.assign(width + 16, 0);
  } catch (const std::bad_alloc&) {
    return IMG_ERR_NOMEM;
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    ShowWriteProgress(path, y, height);
    if (source(row.data(), static_cast<std::uint16_t>(y)) != 0) return IMG_ABORTED;
    std::uint8_t* out = picture.Row(y);
    if (!indexed) {
      std::memcpy(out, row.data(), picture.Pitch);
      continue;
    }
    GridIndexRowFast(row.data(), indices.data(), width, channels);
    for (std::uint32_t x = 0; x < width; ++x) {
      const PaletteEntry& c = descriptor.Palette[indices[x]];
      out[3 * x] = c.Blue;
      out[3 * x + 1] = c.Green;
      out[3 * x + 2] = c.Red;
    }
  }
  return IMG_OK;
}

std::uint8_t* DirectSlotBlock(const ImageDescriptor& descriptor, bool forSaving) {
  return DirectSlotBlockOf(CurrentSlot, descriptor, forSaving);
}

void ReleaseSlotBlock() {
  ReleaseSlotBlockOf(CurrentSlot);
}

std::uint8_t* DirectSlotBlockOf(std::uint8_t slotIndex, const ImageDescriptor& descriptor,
                                bool forSaving) {
  if (forSaving ? descriptor.Source != GetRow : descriptor.Sink != PutRow) return nullptr;
  if (forSaving && descriptor.BitsPerPixel == 8) return nullptr;
  const ImageSlot& slot = ImageSlots[slotIndex];
  if (slot.Pixels == nullptr || slot.Height != descriptor.Height ||
      slot.Stride != SlotStride(descriptor.Width) || descriptor.Width == 0 ||
      descriptor.Height == 0) {
    return nullptr;
  }
  return MemLock(slot.Pixels);
}

void ReleaseSlotBlockOf(std::uint8_t slotIndex) {
  MemUnlock(ImageSlots[slotIndex].Pixels);
}
