// Pictures as values meet the desktop's slots: a slot takes over the block of a decoded Image
// (no row is copied), and a slot's picture can be lent to the engine as an Image and taken back.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/image_store.h"

// Frees the slot, then makes image its picture: Pixels, Height, Stride and the descriptor's
// Width, Height and 24 bits per pixel; the descriptor's other fields are cleared. The slot's
// Path and Loaded flag are the caller's. false (slot left empty) for an empty image or one
// larger than a slot holds (65535 pixels a side).
bool AdoptIntoSlot(std::uint8_t slot, Image image);

// Takes the slot's block out as an Image (the slot keeps its descriptor, Path and Loaded flag
// but no pixels); an empty Image when the slot holds none. Give it back with AdoptIntoSlot or
// ReturnToSlot.
Image TakeFromSlot(std::uint8_t slot);

// Puts a block taken by TakeFromSlot back, keeping the slot's descriptor, Path and Loaded flag.
void ReturnToSlot(std::uint8_t slot, Image image);
