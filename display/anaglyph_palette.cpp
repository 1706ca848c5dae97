/*
 * Fills the anaglyph slot's palette and picks the matching rule for turning pixels into indexes: a
 * grid built from the two masks in the grey mode, otherwise a median cut fed row by row through
 * GetRow.
 */
#include "display/anaglyph_palette.h"

#include "anaglyph/grid_palette.h"
#include "anaglyph/modes.h"
#include "display/quantize.h"
#include "image/result.h"

std::int16_t BuildAnaglyphPalette(ImageDescriptor& descriptor, const Conversion& conversion,
                                  PaletteIndexRule& rule, int* entries) {
  // Set before the reduction because QuantizeImage sizes its row buffer from the current slot's
  // stride.
  CurrentSlot = SLOT_ANAGLYPH;
  if (conversion.Mode.Mode == MODE_GRAY) {
    BuildGridPalette(descriptor, conversion.Grey.LeftMask, conversion.Grey.RightMask);
    rule = GridIndexRule(conversion.Grey.LeftMask, conversion.Grey.RightMask);
    if (entries != nullptr) *entries = static_cast<int>(PALETTE_ENTRIES);
    return IMG_OK;
  }
  std::int16_t colors = static_cast<std::int16_t>(PALETTE_ENTRIES);
  const std::int16_t result =
      QuantizeImage(descriptor.Width, descriptor.Height, colors, descriptor.Palette, GetRow);
  CurrentSlot = SLOT_ANAGLYPH;
  if (result != IMG_OK) return result;
  rule = NearestIndexRule(descriptor.Palette, colors);
  if (entries != nullptr) *entries = colors;
  return IMG_OK;
}
