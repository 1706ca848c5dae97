// PNG files written in bands on the work pool: each band of rows is filtered and deflated on its
// own thread, the bands joined into one zlib stream by full flushes (each band starts on a byte
// with an empty window) and one Adler-32 combined from the bands'. Bands follow from the
// picture's size only, so the bytes do not depend on the threads.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/file_io.h"
#include "codecs/picture_internal.h"
#include "image/image_store.h"

// The rows of one band: about a mebibyte of filtered bytes (the loss of a full flush then stays
// under a thousandth of the file), at least one row.
std::uint32_t PngBandRows(std::uint32_t width, int bitsPerPixel);

// The whole PNG file of descriptor's size, depth (8: palette, 24: RGB) and palette: IHDR, PLTE for
// 8 bits, the IDAT chunks (one a band), IEND. Rows of 24 bits take the filter of least absolute
// sum, rows of indices none. The caller finishes or abandons out.
std::int16_t WritePngBanded(OutputFile* out, const ImageDescriptor& descriptor, const char* path,
                            picture_internal::RowFeed& feed, std::string& problem);
