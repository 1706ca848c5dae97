// Saving both eyes instead of the anaglyph: with both eyes loaded, the Save dialog also offers
// a side-by-side JPEG (.jps, the right eye's view on the left) and an MPO (.mpo, two pictures,
// the left eye's first), the eyes framed as the anaglyph frames them.
#pragma once

#include <cstdint>
#include <string>

// The Save dialog's filter: SaveDialogFilter, and when both eye slots hold a picture also
// "Side-by-side JPEG (*.JPS)" and "MPO (*.MPO)".
const char* SaveFilter();

// The name ends in .jps or .mpo (any case).
bool SavesStereoPair(const std::string& path);

// Writes the two eye slots' pictures, framed under the settings, as a JPS or MPO file (the MPO
// with the left eye's EXIF when its file has one). IMG_OK, or the failure's code (IMG_ERR_FORMAT
// when an eye slot is empty or framing cannot work).
std::int16_t SaveStereoPair(const std::string& path);
