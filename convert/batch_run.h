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

// orvanel-cli's batch before it runs: its pairs, numbered as the whole batch numbers them.
struct PlannedPair {
  std::uint32_t Number;
  PairJob Job;
};
// A file without its partner: "IMG_003_L.jpg has no right eye". Number is the pair number the
// file would have had, or none (a right eye's file: kept by the shard that has number 0).
struct PlanProblem {
  bool Numbered;
  std::uint32_t Number;
  std::string Text;
};
struct BatchPlan {
  std::vector<PlannedPair> Pairs;
  std::vector<PlanProblem> Problems;
  std::vector<std::string> Notices;  // a pattern matching nothing, pairs formed by name order
  std::vector<std::string> Inputs;   // every matched file
};

// When both patterns hold a "*", a left and a right file are paired by the text their first "*"
// matched (StarText) (compared without regard to ASCII case; several files of one text are paired
// in name order); a file without its partner is a problem. When the texts of both sides share no
// text (or a pattern holds no "*"), the k-th left file is paired with the k-th right one, with a
// notice when the texts were compared. A pair's number is its left file's place in name order.
// Outputs are named by NamedOutputPath with the left file's text.
BatchPlan PlanNamedBatch(const std::string& leftPattern, const std::string& rightPattern,
                         const std::string& outputPattern);
// The same over files holding both eyes, numbered in name order (layout as in RunStereoBatch).
BatchPlan PlanStereoBatch(const std::string& stereoPattern, const std::string& outputPattern,
                          const StereoLayout* layout);

// The first output among jobs that is one of inputs (however spelled); empty when none is.
std::string FirstCollision(const std::vector<PairJob>& jobs,
                           const std::vector<std::string>& inputs);
