// JPEG codec (libjpeg-turbo's TurboJPEG API, EXIF by libexif): reads baseline and progressive
// files, grey or colour, of any chroma subsampling, turned upright by their EXIF orientation,
// and decoded at 1/2, 1/4 or 1/8 scale inside the library when CodecOptions asks for a size
// that much smaller; refuses CMYK. Writes baseline files with 4:4:4 chroma at
// CodecOptions.Quality (default 92); 8-bit pictures as the colours of their palette indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "image/image_store.h"

// Descriptor operations, defined by the desktop's layer (app/engine/picture_descriptors.cpp,
// mpo_descriptor.cpp) over the value readers.
// Width and Height as the picture is delivered (upright, scaled); BitsPerPixel 8 for grey, 24
// for colour.
std::int16_t ReadJpegInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadJpeg(ImageDescriptor& descriptor, const char* path);
// Defined by the desktop's layer (app/engine/descriptor_savers.cpp): its 8-bit pictures take the
// grid indices of the desktop's settings.
std::int16_t SaveJpeg(ImageDescriptor& descriptor, const char* path);

// The same for a JPEG stream of size bytes at data, such as a picture inside a bigger file (an
// MPO's); path is only named in the load's progress captions.
std::int16_t ReadJpegInfoFrom(ImageDescriptor& descriptor, const std::uint8_t* data,
                              std::size_t size);
std::int16_t LoadJpegFrom(ImageDescriptor& descriptor, const char* path, const std::uint8_t* data,
                          std::size_t size);

// Defined by the desktop's layer (app/engine/descriptor_savers.cpp). Both eyes of a pair at once,
// each straight into its slot's block (allocated for the size
// their ReadJpegInfo gave) in bands on CodecOptions.PictureThreads threads. IMG_OK when both are
// in; anything else promises nothing about the blocks: the caller then loads the eyes one by one
// with LoadJpeg, which also says what is wrong. Only for large, upright files at full scale.
std::int16_t LoadJpegPair(std::uint8_t leftSlot, const char* leftPath, std::uint8_t rightSlot,
                          const char* rightPath);
