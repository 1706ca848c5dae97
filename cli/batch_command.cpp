// orvanel-cli batch LEFT_PATTERN RIGHT_PATTERN OUTPUT_PATTERN [options], or batch STEREO_PATTERN
// OUTPUT_PATTERN [--layout L] over files holding both eyes: the desktop program's batch run, with
// one line a pair on stdout in place of its message boxes; --jobs converts pairs side by side on
// the work pool, --shard one task's part of a batch split over many.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "cli/cli_common.h"
#include "cli/job_pool.h"
#include "cli/stereo_options.h"
#include "convert/batch_run.h"
#include "convert/file_patterns.h"
#include "image/caption.h"
#include "image/result.h"
#include "image/work_pool.h"

namespace {

struct BatchArguments {
  std::string Left, Right, Output;
  std::string Layout;
  ConversionOptions Options;
  unsigned Jobs = 0;  // 0: the number of processors
  std::string Shard;  // "K/N", empty for the whole batch
};
BatchArguments arguments;

// "K/N" with 1 <= K <= N as the shard of counters c with c % N == K - 1; false when text is not.
bool ParseShard(const std::string& text, BatchShard& shard) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return false;
  unsigned long long k = 0, n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == slash) continue;
    if (text[i] < '0' || text[i] > '9') return false;
    unsigned long long& v = i < slash ? k : n;
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  if (k < 1 || k > n) return false;
  shard.Index = static_cast<std::uint32_t>(k - 1);
  shard.Count = static_cast<std::uint32_t>(n);
  return true;
}

const CLI::Validator SHARD(
    [](std::string& text) {
      BatchShard shard;
      return ParseShard(text, shard) ? std::string()
                                     : "\"" + text + "\" is not K/N with 1 <= K <= N (1/4 ... 4/4)";
    },
    "K/N");

void Define(CLI::App& sub) {
  sub.add_option("LEFT_PATTERN", arguments.Left,
                 "Left eye's pictures: a path whose name may hold * and ? (quote it); with two "
                 "patterns, the STEREO_PATTERN of files holding both eyes: " +
                     StereoFileHelp());
  sub.add_option("RIGHT_PATTERN", arguments.Right,
                 "Right eye's pictures, paired in name order (with two patterns: OUTPUT_PATTERN)");
  sub.add_option("OUTPUT_PATTERN", arguments.Output,
                 "Anaglyphs: up to 4 characters of the name before its first *, then the pair's "
                 "number as 0000, 0001 ..., then the extension, which chooses the format as "
                 "convert's OUTPUT does");
  AddLayoutOption(sub, arguments.Layout);
  AddConversionOptions(sub, arguments.Options);
  sub.add_option("-j,--jobs", arguments.Jobs,
                 "Pairs converted at the same time, as tasks of the program's threads (default "
                 "and at most: --threads, or the processors)")
      ->check(CLI::Range(1u, 4096u));
  sub.add_option("--shard", arguments.Shard,
                 "Convert only the pairs whose number i (from 0, in name order) has i mod N = K-1, "
                 "under the numbers the whole batch gives them: one task of N")
      ->check(SHARD);
}

void PrintLine(void* /*context*/, const char* text) {
  EndProgress();
  std::printf("%s\n", Printable(text).c_str());
  std::fflush(stdout);
}

void PrintNotice(void* /*context*/, const char* text) {
  EndProgress();
  std::fprintf(stderr, "%s: %s\n", CLI_NAME, Printable(text).c_str());
}

struct ParallelPairs {
  unsigned Workers;
  const Conversion* Conv;
  const std::vector<PairJob>* Jobs;
  FormatRule Formats;
};

std::string Line(const std::string& path, const std::string& text) {
  return std::string(CLI_NAME) + ": " + (path.empty() ? "" : Printable(path) + ": ") +
         Printable(text) + "\n";
}

// One pair, its lines kept for their turn: the pair's line, or its failure.
int ConvertListedPair(std::size_t index, void* context, JobOutput& output) {
  const ParallelPairs& run = *static_cast<const ParallelPairs*>(context);
  const PairJob& job = (*run.Jobs)[index];
  PairEvents events;
  events.Aligned = [&](const std::string& text, const std::string& path) {
    output.Err += Line(path, text);
  };
  events.Generated = [&] { output.Out += Printable(job.PairText) + "\n"; };
  const Result<void> done = ConvertPairFiles(job, *run.Conv, run.Formats, events);
  if (done) return IMG_OK;
  const Error& error = done.Failure();
  output.Err += Line(error.Path, FailureText(error, CliReport{}));
  return error.Code != IMG_OK ? error.Code : IMG_ERR_FORMAT;
}

std::int16_t RunOnPool(void* context, const std::vector<PairJob>& jobs, FormatRule formats,
                       const ConversionReport& /*report*/) {
  ParallelPairs run = *static_cast<const ParallelPairs*>(context);
  run.Jobs = &jobs;
  run.Formats = formats;
  int failure = IMG_OK;
  RunJobs(jobs.size(), run.Workers, ConvertListedPair, &run, &failure);
  return static_cast<std::int16_t>(failure);
}

int Run() {
  if (arguments.Right.empty()) {
    return UsageError(
        "batch needs LEFT_PATTERN RIGHT_PATTERN OUTPUT_PATTERN, or STEREO_PATTERN "
        "OUTPUT_PATTERN (the OUTPUT_PATTERN is missing)");
  }
  const bool stereo = arguments.Output.empty();
  if (stereo) std::swap(arguments.Right, arguments.Output);
  std::string problem;
  StereoLayout layout = StereoLayout::SideBySideLeft;
  if (stereo) {
    // A pattern whose extension names a format is checked now; "*.*" file by file.
    PairJob job;
    std::string unknown;
    if (FormatForPath(arguments.Left, unknown) != nullptr &&
        !StereoJobOptions(arguments.Left, arguments.Layout, job, problem)) {
      return UsageError(problem);
    }
    if (!arguments.Layout.empty()) ParseStereoLayout(arguments.Layout, layout);
  } else if (!arguments.Layout.empty()) {
    return UsageError("--layout: only for STEREO_PATTERN OUTPUT_PATTERN, files holding both eyes");
  }
  // Every file's format by its extension, as convert chooses them.
  const ImageFormat* outputFormat = OutputFormatForPath(arguments.Output, problem);
  if (outputFormat == nullptr) return UsageError(problem);
  Conversion conversion;
  if (!MakeConversion(arguments.Options, *outputFormat, conversion, problem)) {
    return UsageError(problem);
  }
  BatchShard shard;
  if (!arguments.Shard.empty()) ParseShard(arguments.Shard, shard);
  SetWorkThreads(arguments.Options.Threads);
  // Pairs side by side share the one pool with the bands and stripes of each picture.
  const unsigned jobs = arguments.Jobs != 0 ? arguments.Jobs : WorkThreads();

  CliReport cli;
  ConversionReport report{};
  report.Context = &cli;
  report.Failure = [](void* context, const char* text, const char* path, std::int16_t) {
    PrintFailure(MakeError(IMG_ERR_CREATE, path, text), *static_cast<CliReport*>(context));
  };
  report.Notice = PrintNotice;
  // A batch without a single pair converts nothing: it fails, and does not say "All files
  // converted".
  const bool none =
      ListMatches(arguments.Left).empty() || (!stereo && ListMatches(arguments.Right).empty());
  if (!none) report.Finished = PrintLine;
  ParallelPairs pairs{jobs, &conversion, nullptr, nullptr};
  const PairRunner runner{&pairs, RunOnPool};
  if (jobs == 1) {
    InstallProgress();
  } else {
    // Progress lines of several pairs would overwrite each other.
    SetCaptionHook(nullptr);
  }
  const std::int16_t result =
      stereo ? RunStereoBatch(arguments.Left.c_str(), arguments.Output.c_str(), FormatForPath,
                              arguments.Layout.empty() ? nullptr : &layout, report, shard, runner)
             : RunBatch(arguments.Left.c_str(), arguments.Right.c_str(), arguments.Output.c_str(),
                        FormatForPath, report, shard, runner);
  EndProgress();
  return result == IMG_OK && !none ? EXIT_DONE : EXIT_FAILED;
}

const CommandRegistrar registrar({"batch",
                                  "Make numbered anaglyphs from two sequences of pictures, or "
                                  "from one of files holding both eyes",
                                  Define, Run});

}  // namespace
