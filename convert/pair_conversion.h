// A conversion on values: the eyes' files opened once each, the road planned once from their
// headers, the output's format and the Conversion record, then taken to its end. Nothing here
// keeps state between calls, so conversions run side by side on the work pool.
//
// Roads (PlanConversion):
//   streamed rows   every step works within a row (24-bit output, default framing, no resizing;
//                   ghost compensation is per row too) and the eyes' rows can be read in the
//                   order the output takes them: a chunk of rows at a time from the files to a
//                   row writer (Targa, bitmap) or into a JPEG encoded stripe by stripe.
//   JPEG stripes on arrival
//                   row-local as above, to a JPEG, from eyes that decode whole (JPEG, PNG ...):
//                   both eyes decoded side by side (a large JPEG in bands on the pool), each
//                   stripe of the anaglyph made and encoded as soon as both eyes' rows are in.
//   whole pictures  anything else: both eyes decoded whole side by side, resized, MakeAnaglyph,
//                   the 8-bit colours when asked for, the writer (a large JPEG in stripes).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "anaglyph/conversion.h"
#include "anaglyph/engine.h"
#include "codecs/picture_codec.h"
#include "convert/conversion.h"
#include "convert/image_format.h"
#include "convert/stereo.h"
#include "image/image.h"
#include "image/outcome.h"

// What a conversion tells while it runs; every member may be empty.
struct PairEvents {
  // The eyes' headers are read and the pixels are about to be decoded.
  std::function<void()> LoadStarts;
  // Alignment ran: text says what it did ("right eye moved 7 rows up"), path is the right eye's
  // file.
  std::function<void(const std::string& text, const std::string& path)> Aligned;
  // The anaglyph is made and about to be written (a streamed road: before its first row).
  std::function<void()> Generated;
};

// Whether the failed step's text says all that was wrong (ONE_PICTURE_TEXT, NO_LAYOUT_TEXT,
// SPLIT_TOO_SMALL_TEXT, NO_MEMORY_TEXT, FEW_COLOURS_TEXT): a Cause is then a detail of the
// picture ("4 bits per pixel"), not a reason.
bool StepSaysAll(const Error& error);

enum class ConversionRoad : std::uint8_t { StreamedRows, JpegStripesOnArrival, WholePictures };

// The road of a pair whose eyes are opened in left and right, written in output's format.
ConversionRoad PlanConversion(const PictureReader& left, const PictureReader& right,
                              const ImageFormat& output, const Conversion& conversion);

// The options the eyes are read with: the resize request, the threads, the width limit.
LoadOptions EyeLoadOptions(const Conversion& conversion);

// One eye's picture from its file: read once, upright, resized as the Conversion asks.
// Failures name the file: Step INFO_FAILED_TEXT (the header), FEW_COLOURS_TEXT (Cause: "4 bits
// per pixel"), LOAD_FAILED_TEXT, RESIZE_FAILED_TEXT.
Result<Image> OpenEyePicture(const std::string& path, const ImageFormat& format,
                             const Conversion& conversion);

// Both eyes from one file: the first two pictures of a two-picture format (MPO; the file read
// once into memory), or one picture split by layout (nullptr: the format's own). Failures name
// the file: ONE_PICTURE_TEXT, NO_LAYOUT_TEXT, SPLIT_TOO_SMALL_TEXT, SPLIT_FAILED_TEXT and those
// of OpenEyePicture.
Result<EyePictures> OpenStereoPictures(const std::string& path, const ImageFormat& format,
                                       const StereoLayout* layout, const Conversion& conversion);

// The 8-bit form of an anaglyph under the Conversion's mode: the grid palette and its indices
// for the grey rule, a median cut of the picture and the nearest entries for a matrix mode.
// IMG_ERR_NOMEM (Step QUANTIZE_FAILED_TEXT) when memory cannot be had.
Result<IndexedColours> AnaglyphColours(const Image& anaglyph, const Conversion& conversion);

// The anaglyph written to path in format: 24 bits, or 8 bits with AnaglyphColours computed here
// once. Failures name the file: QUANTIZE_FAILED_TEXT, SAVE_FAILED_TEXT.
Result<void> SaveAnaglyphPicture(const Image& anaglyph, const Conversion& conversion,
                                 const std::string& path, const ImageFormat& format);

// The formats of a pair's files (a stereo job's right eye is its left's), or IMG_ERR_FORMAT with
// the rule's reason, which names the file, as Cause and no Step.
struct PairFormats {
  const ImageFormat* Left;
  const ImageFormat* Right;
  const ImageFormat* Output;
};
Result<PairFormats> FormatsOfPair(const PairJob& job, FormatRule formats);

// One pair (or a stereo file, job.Stereo) to its output: formats chosen by formats (a name
// without one fails with the rule's reason as Cause and no Step, before anything is read), the
// inputs opened once, the road planned, taken. Generation failures carry Step
// GENERATE_FAILED_TEXT, no Path, and the reason as Cause.
Result<void> ConvertPairFiles(const PairJob& job, const Conversion& conversion, FormatRule formats,
                              const PairEvents& events = {});
