// What both programs' conversions share: the job of one pair, how the desktop's steps report,
// and the user's messages of the steps. The conversion itself is on values
// (convert/pair_conversion.h); the desktop's steps over its slots are app/engine's.
#pragma once

#include <cstdint>
#include <string>

#include "convert/image_format.h"

// How a conversion reports. Every member may be nullptr; Context is handed to each call.
struct ConversionReport {
  void* Context;
  // A batch pair's anaglyph was generated, before it is saved:
  // "Left: <name>   Right: <name>   Anaglyph Generated!".
  void (*PairDone)(void* context, const char* text);
  // The conversion ends on this failure. text is the user's message ("Error reading file" ...);
  // path the file concerned (empty for generation); result the codec's code, or IMG_OK when the
  // failure has none (fewer than 8 bits per pixel, no memory for the pixels, no format for the
  // name). For the desktop's steps, CurrentSlot is the slot concerned.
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

// One pair's files. A Stereo job reads both eyes from Left (under Layout when LayoutGiven);
// Right is then unused. When PairText is given, it is reported between generation and saving.
struct PairJob {
  std::string Left;
  std::string Right;
  std::string Output;
  std::string PairText;
  bool Stereo = false;
  bool LayoutGiven = false;
  StereoLayout Layout = StereoLayout::SideBySideLeft;
};
