// Each format's writing core, over the rows of a RowFeed: the value savers feed an Image and its
// 8-bit indices, the desktop's descriptor savers (app/engine) a descriptor's Source and the grid
// indices of its settings. path names the progress captions (none when nullptr).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codecs/file_io.h"
#include "codecs/picture_internal.h"
#include "codecs/picture_rows.h"
#include "image/image.h"
#include "image/image_store.h"

// Header, colour map (8 bits when palette is given) and rows; out is finished or abandoned here.
std::int16_t WriteTargaRows(OutputFile* out, std::uint16_t width, std::uint16_t height,
                            const PaletteEntry* palette, picture_internal::RowFeed& feed,
                            const char* path);
// The same for a bitmap (rows bottom first, as the file keeps them).
std::int16_t WriteBitmapRows(OutputFile* out, std::uint16_t width, std::uint16_t height,
                             const PaletteEntry* palette, picture_internal::RowFeed& feed,
                             const char* path);
// The whole PCX file of descriptor's size, depth (8 or 24) and palette; the caller finishes or
// abandons out.
std::int16_t WritePcxRows(OutputFile* out, const ImageDescriptor& descriptor, const char* path,
                          picture_internal::RowFeed& feed);
// The same for PNG; problem gets the library's message.
std::int16_t WritePngRows(OutputFile* out, const ImageDescriptor& descriptor, const char* path,
                          picture_internal::RowFeed& feed, std::string& problem);
// Encodes picture (top row first) at quality (0: lossless); abandons out on failure (problem says
// why), leaves it open otherwise.
std::int16_t WriteWebpRows(OutputFile* out, const PictureBuffer& picture, int quality,
                           std::string& problem);
// Encodes pixels at quality (large pictures in stripes planned from their size, encoded on up to
// threads threads, 0: the work pool's), calling ready as SaveJpegPictureAsRowsArrive does; out is
// finished or abandoned here, problem says why it failed.
std::int16_t WriteJpegRows(OutputFile* out, const Image& pixels, int quality, unsigned threads,
                           const std::function<bool(std::uint32_t, std::uint32_t)>& ready,
                           std::string& problem);
