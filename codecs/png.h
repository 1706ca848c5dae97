// PNG codec (libpng): reads every colour type and depth into 24-bit rows: palettes expanded,
// 16 bits reduced to their high 8, grey made RGB, interlaced files put together; alpha and
// transparency are dropped (the colours are kept as stored, not composited). Writes 24-bit RGB,
// or 8-bit files with the descriptor's palette and grid indices.
#pragma once

#include <cstdint>

#include "image/image_store.h"

// Descriptor operations, defined by the desktop's layer (app/engine/picture_descriptors.cpp,
// mpo_descriptor.cpp) over the value readers.
// BitsPerPixel 8 for grey and palette files, else 24.
std::int16_t ReadPngInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadPng(ImageDescriptor& descriptor, const char* path);
// Defined by the desktop's layer (app/engine/descriptor_savers.cpp): its 8-bit pictures take the
// grid indices of the desktop's settings.
std::int16_t SavePng(ImageDescriptor& descriptor, const char* path);
