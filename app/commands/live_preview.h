// View > "Live Preview": while the Settings or Mode dialog is open, the main window shows the
// anaglyph of the values in the dialog, made from a copy of both eyes reduced to the window, so
// that it follows every change at once; OK then generates the full anaglyph and shows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anaglyph/conversion.h"
#include "image/image.h"
#include "image/outcome.h"
#include "platform/types.h"

extern bool LivePreviewOn;

// IDM_LIVE_PREVIEW: on or off, the item's mark following.
LRESULT LivePreviewCommand(HWND window);
// The records as the dialog's controls would leave them: store writes the controls into the
// records, the preview is made of what they then hold, and the records are put back.
void ShowLivePreview(HWND dialog, void (*store)(HWND dialog));
// The dialog ended: the preview goes; after OK the full anaglyph is generated and shown.
void EndLivePreview(bool ok);

// A picture of width x height in bottom-up rows (a slot's block) reduced to fit fitWidth x
// fitHeight (never enlarged) by taking the nearest pixel: only the pixels kept are read.
Result<Image> ReducedCopy(const std::uint8_t* rows, std::size_t stride, std::uint32_t width,
                          std::uint32_t height, std::uint32_t fitWidth, std::uint32_t fitHeight);
