// The batch run: every pair of files that a left and a right pattern match is converted (both
// eyes opened, the anaglyph generated and saved under a numbered name) by the steps of
// convert/conversion.h. The desktop program and orvanel-cli run the same steps; they differ in
// the format rule they give and in how they report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion.h"

inline constexpr char BATCH_DONE_TEXT[] = "All files converted";

// The pairs of a batch: the matches of each input pattern, listed once in name order; the
// k-th left match is paired with the k-th right one.
struct BatchPairs {
  std::string LeftDirectory, RightDirectory;
  std::vector<std::string> LeftNames, RightNames;
  std::uint32_t Count() const {
    return static_cast<std::uint32_t>(std::min(LeftNames.size(), RightNames.size()));
  }
};
BatchPairs ListBatchPairs(const char* leftPattern, const char* rightPattern);

// Pair counter (< pairs.Count()) as a job: its two paths, its numbered output, its line.
PairJob BatchPairJob(const BatchPairs& pairs, std::uint32_t counter,
                     const std::string& outputPattern);

// The part of a batch that one task of several converts: the pairs whose counter c has
// c % Count == Index, under the numbers of the whole batch. Count 1 takes every pair.
struct BatchShard {
  std::uint32_t Index = 0;
  std::uint32_t Count = 1;
};

// Runs the batch over the three patterns (copied at the start, so they may live in the slots'
// Path fields), each file's format chosen by formats: ListBatchPairs, then ConvertPair for every
// pair of the shard in counter order. Answers 0 when every pair was converted (also when a
// pattern matches nothing) and the failing step's result code (nonzero) when the run ended on
// a failure. Leaves the slots as the last pair left them, no Loaded flag set, CurrentSlot the
// slot last worked on.
std::int16_t RunBatchPatterns(const char* leftPattern, const char* rightPattern,
                              const char* outputPattern, FormatRule formats,
                              const ConversionReport& report, const BatchShard& shard = {});
