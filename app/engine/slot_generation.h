// Generation in the desktop's slots: the anaglyph slot from the two eye slots under the desktop's
// records (app/engine/anaglyph_settings.h), with framing around it and ghost compensation after
// it, and the ghost chart drawn into the anaglyph slot. Each runs the engine's rules of
// DesktopConversion() on the slots' pixel blocks.
#pragma once

#include <cstdint>
#include <string>

#include "anaglyph/framing.h"
#include "anaglyph/ghost.h"
#include "app/engine/anaglyph_settings.h"
#include "image/image_store.h"

// Result codes as the codecs': IMG_OK, IMG_ERR_NOMEM, IMG_ABORTED, and IMG_ERR_FORMAT when an eye
// slot holds no image, all three grey weights are 0 for the grey rule, or the mode has no matrix
// for its glasses. CurrentSlot is SLOT_ANAGLYPH on return.
std::int16_t GenerateAnaglyph();

// Rows of the anaglyph computed as the eyes' rows arrive, for a conversion that generates while
// it loads and saves. BeginAnaglyphRows checks and obtains what GenerateAnaglyph does (its
// results, with the 0% caption), leaves the three blocks locked and computes nothing;
// ComputeAnaglyphRows computes rows first to last - 1 (row 0 at the top) of every row that lies
// in both eyes' blocks, on any thread, each row once; EndAnaglyphRows unlocks (100% caption).
struct AnaglyphRowJob;
AnaglyphRowJob* BeginAnaglyphRows(std::int16_t& result);
void ComputeAnaglyphRows(const AnaglyphRowJob& job, std::uint32_t first, std::uint32_t last);
void EndAnaglyphRows(AnaglyphRowJob* job);

// What the last GenerateFramedAnaglyph did.
extern FramingOutcome LastFraming;

// GenerateAnaglyph with FramingSettings around it; with the default framing it is exactly
// GenerateAnaglyph. The eye slots hold their own pictures again on return. Results as
// GenerateAnaglyph's, and IMG_ERR_FORMAT when FramingProblem names a problem.
std::int16_t GenerateFramedAnaglyph();

// The grey picture (weights 30, 59, 11) of width x height pixels of a slot from column x0 and
// row y0 on, as alignment sees it.
GreyPlane SlotGrey(const ImageSlot& slot, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                   std::uint32_t height);

// Compensates every row of the anaglyph slot in place through GetRow and PutRow. IMG_OK, or
// IMG_ERR_NOMEM when the row buffer cannot be had, IMG_ABORTED when GetRow answers other than 0.
// An inactive rule changes nothing. CurrentSlot is SLOT_ANAGLYPH on return. Pictures that
// generation computes on several threads (GenerationThreads, GENERATION_THREAD_PIXELS) are
// compensated in bands on the work pool, straight in the pixel block.
std::int16_t CompensateGhost(const GhostRule& rule);
// CompensateGhost with GhostSettings and GhostChannels: what the conversion runs after generation.
// IMG_OK without doing anything when both leaks are 0; IMG_ERR_FORMAT for leaks out of range.
std::int16_t CompensateAnaglyphGhost();

// Writes the chart for the eyes' channel sets (CHANNEL_ bits) into the anaglyph slot as a
// 24-bit picture of width x height. IMG_OK; IMG_ERR_FORMAT for a size below the minimum, an eye
// without channels or eyes that share one; IMG_ERR_NOMEM without memory for the pixels.
// CurrentSlot is SLOT_ANAGLYPH on return.
std::int16_t DrawCalibrationChart(std::uint16_t width, std::uint16_t height,
                                  std::uint8_t leftChannels, std::uint8_t rightChannels);
