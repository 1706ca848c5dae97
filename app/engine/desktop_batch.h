// The desktop's batch run over its slots: convert/batch_run.h with the desktop's steps
// (ConvertPair for each pair in order, stopping at the first failure) unless a runner is given.
#pragma once

#include <cstdint>

#include "convert/batch_run.h"

std::int16_t RunBatchPatterns(const char* leftPattern, const char* rightPattern,
                              const char* outputPattern, FormatRule formats,
                              const ConversionReport& report, const BatchShard& shard = {},
                              const PairRunner* runner = nullptr);
std::int16_t RunStereoBatchPattern(const char* stereoPattern, const char* outputPattern,
                                   FormatRule formats, const StereoLayout* layout,
                                   const ConversionReport& report, const BatchShard& shard = {},
                                   const PairRunner* runner = nullptr);

// The runner of the desktop's steps.
extern const PairRunner SLOT_PAIR_RUNNER;
