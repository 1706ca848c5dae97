// MPO: a JPEG file whose first picture's header holds an MP index of further pictures appended
// to it (stereo cameras store the left eye first, the right eye second). The index is read by
// codecs/mp_index.h; each picture is decoded by the JPEG codec. Read only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_store.h"

// Descriptor operations, defined by the desktop's layer (app/engine/picture_descriptors.cpp,
// mpo_descriptor.cpp) over the value readers.
// The first picture of the index (the left eye) ...
std::int16_t ReadMpoInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadMpo(ImageDescriptor& descriptor, const char* path);
// ... and the second (the right eye). IMG_ERR_FORMAT, with the reason as CodecProblem(), for a
// file without an index or with an index of one picture; IMG_ERR_READ (as the header reader's
// IMG_ERR_FORMAT) for a damaged index.
std::int16_t ReadMpoSecondInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadMpoSecond(ImageDescriptor& descriptor, const char* path);

// Pictures in the file: those of its index, 1 for a JPEG stream without one, 0 for a file that
// cannot be read or is no JPEG stream.
std::size_t MpoPictureCount(const char* path);
