#include "anaglyph/grid_palette.h"

#include <cstring>
#include <initializer_list>

#include "anaglyph/conversion.h"

namespace {
// Pixel byte of a channel bit: rows hold blue, green, red.
int PixelByte(std::uint8_t bit) {
  return bit == CHANNEL_RED ? 2 : bit == CHANNEL_GREEN ? 1 : 0;
}

// The channel an eye's level is read from: one that only this eye feeds when there is one (it
// carries the eye's own value), else the first one it feeds; -1 when it feeds none.
int EyeByte(std::uint8_t mask, std::uint8_t otherMask) {
  for (std::uint8_t bit : {CHANNEL_RED, CHANNEL_GREEN, CHANNEL_BLUE}) {
    if ((mask & bit) != 0 && (otherMask & bit) == 0) return PixelByte(bit);
  }
  for (std::uint8_t bit : {CHANNEL_RED, CHANNEL_GREEN, CHANNEL_BLUE}) {
    if ((mask & bit) != 0) return PixelByte(bit);
  }
  return -1;
}
}  // namespace

void BuildGridPalette(ImageDescriptor& descriptor, std::uint8_t leftMask, std::uint8_t rightMask) {
  std::memset(descriptor.Palette, 0, sizeof descriptor.Palette);
  GridPaletteEntries(leftMask, rightMask, descriptor.Palette);
}

void GridPaletteEntries(std::uint8_t leftMask, std::uint8_t rightMask, PaletteEntry* palette) {
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      PaletteEntry& entry = palette[16 * i + j];
      entry = PaletteEntry{};
      const auto leftLevel = static_cast<std::uint8_t>(16 * j + 8);
      const auto rightLevel = static_cast<std::uint8_t>(16 * i + 8);
      if (leftMask & CHANNEL_RED) entry.Red = leftLevel;
      if (leftMask & CHANNEL_GREEN) entry.Green = leftLevel;
      if (leftMask & CHANNEL_BLUE) entry.Blue = leftLevel;
      if (rightMask & CHANNEL_RED) entry.Red = rightLevel;
      if (rightMask & CHANNEL_GREEN) entry.Green = rightLevel;
      if (rightMask & CHANNEL_BLUE) entry.Blue = rightLevel;
    }
  }
}

GridChannels GridIndexChannels(std::uint8_t leftMask, std::uint8_t rightMask) {
  return {EyeByte(leftMask, rightMask), EyeByte(rightMask, leftMask)};
}

std::uint8_t GridIndex(const std::uint8_t* pixel, std::uint8_t leftMask, std::uint8_t rightMask) {
  const GridChannels channels = GridIndexChannels(leftMask, rightMask);
  const unsigned l = channels.Left < 0 ? 0 : pixel[channels.Left];
  const unsigned r = channels.Right < 0 ? 0 : pixel[channels.Right];
  return static_cast<std::uint8_t>((r & 0xF0) + (l >> 4));
}

void GridIndexRow(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width,
                  GridChannels channels) {
  // A missing channel reads as 0: point it at a zero byte with no stride.
  static const std::uint8_t zero = 0;
  const std::uint8_t* left = channels.Left < 0 ? &zero : row + channels.Left;
  const std::uint8_t* right = channels.Right < 0 ? &zero : row + channels.Right;
  const std::uint32_t leftStep = channels.Left < 0 ? 0 : 3;
  const std::uint32_t rightStep = channels.Right < 0 ? 0 : 3;
  for (std::uint32_t x = 0; x < width; ++x) {
    indices[x] =
        static_cast<std::uint8_t>((right[x * rightStep] & 0xF0) + (left[x * leftStep] >> 4));
  }
}
