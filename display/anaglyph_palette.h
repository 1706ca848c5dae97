// The palette of an 8-bit anaglyph file, by the mode in use when it is saved.
#pragma once

#include <cstdint>

#include "anaglyph/conversion.h"
#include "anaglyph/palette_index.h"
#include "image/image_store.h"

// descriptor: the anaglyph slot's. The grey rule: the grid palette of the conversion's masks,
// and rule maps by the grid. A matrix mode: the median cut of the anaglyph slot's picture (256
// colours at most), and rule maps each pixel to its nearest entry. IMG_OK, or the colour
// reduction's failure (palette and rule unchanged then). CurrentSlot is SLOT_ANAGLYPH on return.
std::int16_t BuildAnaglyphPalette(ImageDescriptor& descriptor, const Conversion& conversion,
                                  PaletteIndexRule& rule);

// The same under the desktop's settings, and the writers told to map by the palette (the
// 8-bit writers of the descriptor's codecs follow that); goes once they take the rule instead.
std::int16_t BuildAnaglyphPalette(ImageDescriptor& descriptor);
