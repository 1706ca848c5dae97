// Generation on values: the anaglyph of two eye pictures under one Conversion record, with the
// framing steps around it and ghost compensation after it. Reads no state of its own, so any
// number of conversions may run at once.
#pragma once

#include "anaglyph/align.h"
#include "anaglyph/conversion.h"
#include "anaglyph/framing.h"   // FramingDone
#include "anaglyph/generate.h"  // AnaglyphRowRule, ComputeAnaglyphRowBy
#include "anaglyph/ghost.h"     // GhostRule, CompensateGhostRow
#include "image/image.h"
#include "image/outcome.h"

// The pixel rule of the conversion's grey rule or matrix mode, intensities and offset.
// IMG_ERR_FORMAT with the cause when all three grey weights are 0 or the mode has no matrix for
// its glasses.
Result<AnaglyphRowRule> MakeAnaglyphRowRule(const Conversion& conversion);

// The ghost rule of the conversion's leaks and the eyes' channel sets of its mode (inactive when
// both leaks are 0). IMG_ERR_FORMAT for leaks out of range or not numbers.
Result<GhostRule> MakeConversionGhostRule(const Conversion& conversion);

struct Anaglyph {
  Image Picture;
  FramingDone Framing;
};

// The whole of generation: fit, the given or found vertical shift, the anaglyph, the crop, then
// ghost compensation; bands on the work pool for large pictures, split by the picture's size only.
// IMG_ERR_FORMAT (cause) when an eye is empty, framing cannot work, the leaks are out of range or
// there is no rule; IMG_ERR_NOMEM when memory cannot be had. The bytes do not depend on the
// threads: conversion.Threads (0: WorkThreads()) only limits how many bands run at once.
Result<Anaglyph> MakeAnaglyph(const Image& left, const Image& right, const Conversion& conversion);
