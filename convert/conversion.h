// The steps of a conversion, written once for the desktop program's Open, Generate and Save
// commands, the batch run and orvanel-cli. One pair is converted in this order:
//
//   1. the left eye, then the right eye (OpenEye): CurrentSlot := the eye's slot, free it, clear
//      its descriptor, Sink := PutRow, read the header, refuse fewer than 8 bits per pixel and
//      a width above the codecs' limit, obtain the pixel block, load the file, resample it to the
//      size CodecOptions asks for; or both eyes from one file (OpenStereo): the two pictures of an
//      MPO opened as two eyes, or one picture of both views opened as the left eye and split into
//      both slots (convert/stereo.h);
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
#include <string>

#include "convert/image_format.h"
#include "image/image_store.h"

// How a conversion reports. Every member may be nullptr; Context is handed to each call.
struct ConversionReport {
  void* Context;
  // A batch pair's anaglyph was generated, before it is saved:
  // "Left: <name>   Right: <name>   Anaglyph Generated!".
  void (*PairDone)(void* context, const char* text);
  // The conversion ends on this failure. text is the user's message ("Error reading file" ...);
  // path the file concerned (empty for generation); result the codec's code, or IMG_OK when the
  // failure has none (fewer than 8 bits per pixel, no memory for the pixels, no format for the
  // name). CurrentSlot is the slot concerned.
  void (*Failure)(void* context, const char* text, const char* path, std::int16_t result);
  // A batch run converted every pair: "All files converted".
  void (*Finished)(void* context, const char* text);
  // The wait cursor around saving: shown before the descriptor is prepared; put back before a
  // file is written whose format does not keep it (ImageFormat::WaitWhileWriting), and after
  // every save.
  void (*ShowWaitCursor)(void* context);
  void (*RestoreCursor)(void* context);
  // An eye's file is about to be decoded: its header is read and its pixel block obtained.
  void (*LoadStarts)(void* context);
  // Alignment ran; text says what it did ("right eye moved 7 rows up"), path is the right
  // eye's file (empty when unknown).
  void (*Aligned)(void* context, const char* text, const char* path);
  // What a batch run did not convert: "no file matches <pattern>" before the run, "3 left and 2
  // right pictures: 2 pairs converted, L3.tga left over" after it.
  void (*Notice)(void* context, const char* text);
};

// The user's messages of the steps.
inline constexpr char INFO_FAILED_TEXT[] = "Error getting information";
inline constexpr char FEW_COLOURS_TEXT[] = "Error - Image is < 256 Colors!";
inline constexpr char NO_MEMORY_TEXT[] = "Error allocating memory";
inline constexpr char LOAD_FAILED_TEXT[] = "Error reading file";
inline constexpr char GENERATE_FAILED_TEXT[] = "Error - Unable to Generate Anaglyph!";
inline constexpr char QUANTIZE_FAILED_TEXT[] = "Error quantizing image";
inline constexpr char SAVE_FAILED_TEXT[] = "Error saving anaglyph!";
inline constexpr char SPLIT_FAILED_TEXT[] = "Error splitting the stereo picture";
inline constexpr char SPLIT_TOO_SMALL_TEXT[] =
    "Error - The picture is too small to hold two views!";
inline constexpr char ONE_PICTURE_TEXT[] = "Error - The file holds one picture, not two!";
inline constexpr char NO_LAYOUT_TEXT[] = "Error - No layout of the two views given!";
inline constexpr char RESIZE_FAILED_TEXT[] = "Error resizing the picture";

// Step 1 for one eye slot (SLOT_LEFT or SLOT_RIGHT), reading path by format. A failure is
// reported; a failed load frees the slot again. The slot's Path and Loaded flag are the caller's.
std::int16_t OpenEye(std::uint8_t slot, const std::string& path, const ImageFormat& format,
                     const ConversionReport& report);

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

// Step 3: the anaglyph slot's descriptor gets its output depth and Source := GetRow, and is
// written to path by format, CurrentSlot := SLOT_ANAGLYPH. A failed palette or save is reported
// (path: the output), the cursor put back first.
std::int16_t SaveAnaglyphAs(ImageDescriptor& anaglyph, const std::string& path,
                            const ImageFormat& format, const ConversionReport& report);

// One pair, all three steps, every file's format chosen by formats (a name without a format is
// reported with the rule's reason and answers IMG_ERR_FORMAT before anything is read). When
// pairText is given, PairDone reports it between generation and saving. A Stereo job reads
// both eyes from Left (OpenStereo, under Layout when LayoutGiven); Right is then unused.
struct PairJob {
  std::string Left;
  std::string Right;
  std::string Output;
  std::string PairText;
  bool Stereo = false;
  bool LayoutGiven = false;
  StereoLayout Layout = StereoLayout::SideBySideLeft;
};
std::int16_t ConvertPair(const PairJob& job, FormatRule formats, const ConversionReport& report);

// A step of the program's own on both eyes once they are in their slots, before generation
// (orvanel-cli's alignment); IMG_OK to go on, anything else ends the pair (the step reported
// why). While it is set, the roads that generate before both eyes are whole are not taken.
extern std::int16_t (*EyesOpenedHook)(const PairJob& job, const ConversionReport& report);
