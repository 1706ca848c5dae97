// The palette of an 8-bit anaglyph file, by the mode in use when it is saved.
#pragma once

#include <cstdint>

#include "anaglyph/conversion.h"
#include "anaglyph/palette_index.h"
#include "image/image_store.h"

// descriptor: the anaglyph slot's. The grey rule: the grid palette of the conversion's masks,
// and rule maps by the grid. A matrix mode: the median cut of the anaglyph slot's picture (256
// colours at most), and rule maps each pixel to its nearest entry. entries, when given, gets the
// number of entries made (256 for the grid). IMG_OK, or the colour reduction's failure (palette,
// rule and entries unchanged then). CurrentSlot is SLOT_ANAGLYPH on return.
std::int16_t BuildAnaglyphPalette(ImageDescriptor& descriptor, const Conversion& conversion,
                                  PaletteIndexRule& rule, int* entries = nullptr);
