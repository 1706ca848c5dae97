// WebP codec (libwebp): reads lossy and lossless files, of an animation its first frame, into
// 24-bit rows with alpha dropped (the colours as stored). Writes lossless files, or lossy ones
// at CodecOptions.Quality when that is set; 8-bit pictures as the colours of their indices.
#pragma once

#include <cstdint>

#include "image/image_store.h"

// Descriptor operations, defined by the desktop's layer (app/engine/picture_descriptors.cpp,
// mpo_descriptor.cpp) over the value readers.
std::int16_t ReadWebpInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadWebp(ImageDescriptor& descriptor, const char* path);
// Defined by the desktop's layer (app/engine/descriptor_savers.cpp): its 8-bit pictures take the
// grid indices of the desktop's settings.
std::int16_t SaveWebp(ImageDescriptor& descriptor, const char* path);
