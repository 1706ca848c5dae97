// The batch run: every pair of files that a left and a right pattern match is converted (both
// eyes opened, the anaglyph generated and saved under a numbered name) by the runner the
// program gives: the desktop's steps over its slots, or orvanel-cli's pairs on the work pool.
// Both list, pair, number and check the files here; they differ in the format rule they give, in
// how they convert and in how they report.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/conversion.h"

inline constexpr char BATCH_DONE_TEXT[] = "All files converted";

// The part of a batch that one task of several converts: the pairs whose counter c has
// c % Count == Index, under the numbers of the whole batch. Count 1 takes every pair.
struct BatchShard {
  std::uint32_t Index = 0;
  std::uint32_t Count = 1;
};

// Converts a batch's jobs in order, stopping at the first failure (or several at a time, as if
// so). Answers 0 or the first failed job's result code.
struct PairRunner {
  void* Context;
  std::int16_t (*Run)(void* context, const std::vector<PairJob>& jobs, FormatRule formats,
                      const ConversionReport& report);
};

// Runs the batch over the three patterns (copied at the start, so they may live in the slots'
// Path fields), each file's format chosen by formats. The matches of each input pattern are
// listed once, when the run starts, in name order; the k-th left match is paired with the k-th
// right one, and the pairs of the shard are converted by runner. Before
// anything is read, every output name of those pairs is compared with every matched file: when
// one is the same file (however spelled) the failure names the first, nothing is written, and
// IMG_ERR_CREATE is answered. Notices name a pattern that matches nothing (before the run) and
// the pictures left without a partner (after it). Answers 0 when every pair was converted (also
// when a pattern matches nothing) and the failing step's result code (nonzero) when the run
// ended on a failure.
std::int16_t RunBatch(const char* leftPattern, const char* rightPattern, const char* outputPattern,
                      FormatRule formats, const ConversionReport& report, const BatchShard& shard,
                      const PairRunner& runner);

// The same over the files one pattern matches, each holding both eyes (under layout, or the
// format's own when it is nullptr: the jobs' LayoutGiven and Layout), numbered in name order. The
// line of a file names it as both eyes' file: "Left: <name>   Right: <name>   Anaglyph Generated!".
std::int16_t RunStereoBatch(const char* stereoPattern, const char* outputPattern,
                            FormatRule formats, const StereoLayout* layout,
                            const ConversionReport& report, const BatchShard& shard,
                            const PairRunner& runner);
