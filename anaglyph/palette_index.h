// The index rule of 8-bit anaglyphs in a matrix mode: a matrix mixes colours in every channel,
// so the grid palette (one channel an eye) cannot show them; the picture gets a palette computed
// from its own colours, and each pixel the index of the nearest entry. While this rule is in use,
// GridIndexChannels answers GRID_NEAREST for both eyes and GridIndexRow and GridIndex map by it,
// so every 8-bit writer follows it unchanged.
#pragma once

#include <cstdint>

#include "image/image_store.h"

inline constexpr int GRID_NEAREST = -2;

// Pixels map to the nearest of the first count entries of palette (1 to 256, copied) from now on.
void UseNearestIndex(const PaletteEntry* palette, int count);
// Back to the grid rule; BuildGridPalette does this too.
void UseGridIndex();
bool NearestIndexInUse();

// The index of the entry nearest to a pixel (blue, green, red).
std::uint8_t NearestIndex(const std::uint8_t* pixel);
void NearestIndexRow(const std::uint8_t* row, std::uint8_t* indices, std::uint32_t width);
