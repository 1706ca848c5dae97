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

// Width and Height as the picture is delivered (upright, scaled); BitsPerPixel 8 for grey, 24
// for colour.
std::int16_t ReadJpegInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadJpeg(ImageDescriptor& descriptor, const char* path);
std::int16_t SaveJpeg(ImageDescriptor& descriptor, const char* path);

// The same for a JPEG stream of size bytes at data, such as a picture inside a bigger file (an
// MPO's); path is only named in the load's progress captions.
std::int16_t ReadJpegInfoFrom(ImageDescriptor& descriptor, const std::uint8_t* data,
                              std::size_t size);
std::int16_t LoadJpegFrom(ImageDescriptor& descriptor, const char* path, const std::uint8_t* data,
                          std::size_t size);

// Starts decoding path on a thread of its own; the next LoadJpeg of the same path takes the
// picture from it instead of decoding again. Touches no module state, so the caller may go on
// loading another picture meanwhile. Options and the width limit must not change until then.
void PrefetchJpeg(const char* path);
// Waits for and drops a prefetch that no load took.
void CancelJpegPrefetch();

// Both eyes of a pair at once, each straight into its slot's block (allocated for the size
// their ReadJpegInfo gave) in bands on CodecOptions.PictureThreads threads. IMG_OK when both are
// in; anything else promises nothing about the blocks: the caller then loads the eyes one by one
// with LoadJpeg, which also says what is wrong. Only for large, upright files at full scale.
std::int16_t LoadJpegPair(std::uint8_t leftSlot, const char* leftPath, std::uint8_t rightSlot,
                          const char* rightPath);

// The same in the background, for a caller that uses the rows as they arrive: the arrival's
// functions are called on the decoding threads (eye 0 is the left) as rows come in and when an
// eye ends (also when its file does not suit: not large, upright, of one scan at full scale).
// StartJpegPair starts reading and decoding both files, each on a thread of its own; nullptr
// when it cannot (nothing is running then). FinishJpegPair waits, releases and answers as
// LoadJpegPair.
struct JpegRowsArrival {
  void (*RowsIn)(void* context, unsigned eye, std::uint32_t first, std::uint32_t upTo);
  void (*EyeEnded)(void* context, unsigned eye, bool decoded);
  void* Context;
};
struct JpegPairDecode;
JpegPairDecode* StartJpegPair(std::uint8_t leftSlot, const char* leftPath, std::uint8_t rightSlot,
                              const char* rightPath, const JpegRowsArrival* arrival);
std::int16_t FinishJpegPair(JpegPairDecode* pair);
// The threads of CodecOptions.PictureThreads that the pair's decoding leaves (at least 2): more
// beside it would take processors from the decoding, which everything waits for.
unsigned ThreadsBesideJpegPair(const JpegPairDecode& pair);

// SaveJpeg of a large picture whose rows are made meanwhile, the stripes SaveJpeg makes encoded
// on `workers` threads (the same file): ready(first, last) is called on the thread that encodes
// rows first to last - 1, just before; false from it fails the save (IMG_ERR_WRITE, or
// IMG_ABORTED). A picture not saved in stripes has ready(0, height) called once, first. Before
// the file is published, ready(height, height) is called once more: false then (the rows turned
// out wrong after all) leaves the old file as it was and gives IMG_ABORTED.
std::int16_t SaveJpegAsRowsArrive(ImageDescriptor& descriptor, const char* path,
                                  const std::function<bool(std::uint32_t, std::uint32_t)>& ready,
                                  unsigned workers);
