// Wiggle pictures: an endless animation of the two eyes' views shown in turn, which gives depth
// without glasses. Animated GIF (one palette for both views) or animated WebP.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"
#include "image/image_store.h"  // PaletteEntry
#include "image/outcome.h"

// GIF delays count hundredths of a second: frameMs is rounded to them, at least 1.
unsigned GifFrameDelay(unsigned frameMs);

// Two frames of the views (one size, at most 65535 x 65535) in the colours of palette (1 to 256
// entries), each pixel its nearest entry; the file loops for ever.
Result<void> SaveWiggleGif(const Image& left, const Image& right, const PaletteEntry* palette,
                           int colours, unsigned frameMs, const std::string& path);

// Two frames of frameMs each, lossless, or lossy at quality 1..100 (0: lossless); the views at
// most 16383 x 16383.
Result<void> SaveWiggleWebp(const Image& left, const Image& right, unsigned frameMs, int quality,
                            const std::string& path);
