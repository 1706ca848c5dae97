// The desktop's steps of a conversion over the three slots, for its Open, Generate and Save
// commands and its batch. One pair is converted in this order:
//
//   1. the left eye, then the right eye (OpenEye): CurrentSlot := the eye's slot, free it, clear
//      its descriptor, Sink := PutRow, read the header, refuse fewer than 8 bits per pixel and
//      a width above the codecs' limit, obtain the pixel block, load the file, resample it to the
//      size CodecOptions asks for; or both eyes from one file (OpenStereo): the two pictures of an
//      MPO opened as two eyes, or one picture of both views opened as the left eye and split into
//      both slots (SplitStereoSlot);
//   2. generation (GenerateFromEyes): Sink := PutRow and Source := GetRow in all three slots,
//      CurrentSlot := SLOT_ANAGLYPH, GenerateAnaglyph inside the framing steps
//      (GenerateFramedAnaglyph: fit, vertical shift or alignment, crop), then
//      CompensateAnaglyphGhost;
//   3. the anaglyph's file (SaveAnaglyphAs): the output depth (24 bits, or 8 bits with the
//      palette of the mode), then the writer.
//
// Every file's format comes from the program's FormatRule (convert/image_format.h). Outcomes go
// to a ConversionReport; each step answers IMG_OK or the nonzero code it ended on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "anaglyph/conversion.h"
#include "anaglyph/palette_index.h"
#include "app/engine/slot_generation.h"
#include "codecs/picture_codec.h"
#include "convert/conversion.h"
#include "convert/image_format.h"
#include "convert/stereo.h"
#include "image/image_store.h"

// Step 1 for one eye slot (SLOT_LEFT or SLOT_RIGHT), reading path by format. A failure is
// reported; a failed load frees the slot again. The slot's Path and Loaded flag are the caller's.
std::int16_t OpenEye(std::uint8_t slot, const std::string& path, const ImageFormat& format,
                     const ConversionReport& report);

// A reader on path for OpenEyeFromReader, with the options OpenEye reads an eye with (no width
// limit yet: OpenEye checks it once the header has filled the descriptor). Fails for a format
// without a codec on values.
Result<std::unique_ptr<PictureReader>> OpenEyeReader(const std::string& path,
                                                     const ImageFormat& format);

// Step 1 from a reader already opened on path (its header read, no row yet): as OpenEye, the
// file not opened again.
std::int16_t OpenEyeFromReader(std::uint8_t slot, PictureReader& reader, const std::string& path,
                               const ImageFormat& format, const ConversionReport& report);

// Step 1 for both eyes from the one file path. A format with a second picture (MPO) opens its
// first as the left eye and its second as the right; a file of one picture there fails with
// ONE_PICTURE_TEXT. Any other picture is opened as the left eye and split by layout, or by the
// format's own layout when layout is nullptr (none: NO_LAYOUT_TEXT, IMG_ERR_FORMAT). A failure
// is reported and leaves both eye slots empty. The slots' Path and Loaded flags are the
// caller's.
std::int16_t OpenStereo(const std::string& path, const ImageFormat& format,
                        const StereoLayout* layout, const ConversionReport& report);

// Step 2, under ConversionSettings, ModeSettings and FramingSettings, then ghost compensation
// under GhostSettings; fails also for an empty eye slot, all-zero weights and framing that cannot
// work (FramingProblem). rightPath names the right eye's file for Aligned; empty: the slot's Path.
std::int16_t GenerateFromEyes(const ConversionReport& report,
                              const std::string& rightPath = std::string());

// The output depth under ConversionSettings: 24 bits, or 8 bits with the palette of the mode
// in use (display/anaglyph_palette.h: the grid palette of the grey rule, a median cut of the
// picture for a matrix mode). IMG_OK or the colour reduction's failure.
std::int16_t PrepareOutputDepth(ImageDescriptor& anaglyph);
// The same under conversion, answering the rule the 8-bit indices are computed by.
std::int16_t PrepareOutputDepth(ImageDescriptor& anaglyph, const Conversion& conversion,
                                PaletteIndexRule& rule);

// Step 3: the anaglyph slot's descriptor gets its output depth and Source := GetRow, and is
// written to path by format, CurrentSlot := SLOT_ANAGLYPH. A failed palette or save is reported
// (path: the output), the cursor put back first.
std::int16_t SaveAnaglyphAs(ImageDescriptor& anaglyph, const std::string& path,
                            const ImageFormat& format, const ConversionReport& report);

// One pair, all three steps, every file's format chosen by formats (a name without a format is
// reported with the rule's reason and answers IMG_ERR_FORMAT before anything is read). When
// job.PairText is given, PairDone reports it between generation and saving. A Stereo job reads
// both eyes from Left (OpenStereo).
std::int16_t ConvertPair(const PairJob& job, FormatRule formats, const ConversionReport& report);

// The picture in SLOT_LEFT becomes the two eyes: SLOT_RIGHT gets a copy of its descriptor and
// Path with the right view, SLOT_LEFT keeps the left view (SplitStereoPicture). IMG_OK;
// IMG_ERR_FORMAT when the left slot holds no picture or a view would be empty (a picture 1 wide
// or high); IMG_ERR_NOMEM when a block cannot be had. On failure the slots are the caller's to
// free. CurrentSlot is left at SLOT_RIGHT.
std::int16_t SplitStereoSlot(StereoLayout layout);
