// Framing around generation: how eye pictures of different sizes are laid over each other, a
// vertical shift of the right eye (given, or found by alignment), and a crop of the anaglyph to
// what both eyes cover. Each is a step before or after GenerateAnaglyph, so every mode of
// generation gets them alike.
#pragma once

#include <cstdint>
#include <string>

#include "anaglyph/align.h"
#include "anaglyph/conversion.h"  // FIT_...
#include "image/image.h"
#include "image/image_store.h"

struct FramingSettingsRecord {
  std::int16_t VerticalShift;  // rows the right eye moves down (negative: up)
  std::uint8_t Fit;            // FIT_TOP_LEFT or FIT_CENTER
  std::uint8_t Crop;           // 1: keep only the columns and rows both eyes cover
  std::uint8_t Align;          // 1: the shift comes from FindAlignment, VerticalShift unused
};

// One record for the whole run, like the conversion settings; never stored.
extern FramingSettingsRecord FramingSettings;
// Shift 0, top-left, no crop, no alignment: generation exactly as without framing.
void ResetFramingSettings();
bool FramingIsDefault(const FramingSettingsRecord& settings);

// The part of a width x height anaglyph that both eyes cover under the horizontal offset and
// the right eye's vertical shift. Width or Height 0 when none.
struct FrameArea {
  std::uint32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
FrameArea CommonArea(std::uint32_t width, std::uint32_t height, int offset, int shift);

// Why the current settings cannot frame eyes of these sizes (empty when they can): a given
// shift not smaller than the common height, or a crop that would keep nothing.
std::string FramingProblem(std::uint16_t leftWidth, std::uint16_t leftHeight,
                           std::uint16_t rightWidth, std::uint16_t rightHeight);

// Why a conversion's framing cannot frame eyes of these sizes (empty when it can).
std::string FramingProblem(const Conversion& conversion, std::uint32_t leftWidth,
                           std::uint32_t leftHeight, std::uint32_t rightWidth,
                           std::uint32_t rightHeight);

// What the framing steps did to one pair.
struct FramingDone {
  int Shift = 0;              // rows the right eye was moved down (negative: up)
  bool Aligned = false;       // alignment ran
  AlignmentResult Alignment;  // its answer, when it ran
};
// What the last GenerateFramedAnaglyph did.
using FramingOutcome = FramingDone;
extern FramingOutcome LastFraming;
// "right eye moved 7 rows up", "right eye not moved" ...: what alignment did, for the user.
std::string AlignmentText(const FramingDone& outcome);

// The grey picture (weights 30, 59, 11) of width x height pixels of a picture from column x0 and
// row y0 on, as alignment sees it; empty when the area does not lie in the picture.
GreyPlane ImageGrey(const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                    std::uint32_t height);

// GenerateAnaglyph with FramingSettings around it; with the default framing it is exactly
// GenerateAnaglyph. The eye slots hold their own pictures again on return. Results as
// GenerateAnaglyph's, and IMG_ERR_FORMAT when FramingProblem names a problem.
std::int16_t GenerateFramedAnaglyph();

// The grey picture (weights 30, 59, 11) of width x height pixels of a slot from column x0 and
// row y0 on, as alignment sees it.
GreyPlane SlotGrey(const ImageSlot& slot, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                   std::uint32_t height);
