// The palette of an 8-bit anaglyph file, by the mode in use when it is saved.
#pragma once

#include <cstdint>

#include "image/image_store.h"

// descriptor: the anaglyph slot's. The grey rule: the grid palette of the current masks. A matrix
// mode: the median cut of the anaglyph slot's picture (256 colours at most), and from then on the
// writers map each pixel to its nearest entry. IMG_OK, or the colour reduction's failure
// (palette unchanged then). CurrentSlot is SLOT_ANAGLYPH on return.
std::int16_t BuildAnaglyphPalette(ImageDescriptor& descriptor);
