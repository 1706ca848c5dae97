// orvanel-cli batch LEFT_PATTERN RIGHT_PATTERN OUTPUT_PATTERN [options], or batch STEREO_PATTERN
// OUTPUT_PATTERN [--layout L] over files holding both eyes: the desktop program's batch run, with
// one line a pair on stdout in place of its message boxes; --jobs converts pairs side by side in
// worker processes, --shard one task's part of a batch split over many.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "cli/align_options.h"
#include "cli/cli_common.h"
#include "cli/job_pool.h"
#include "cli/stereo_options.h"
#include "codecs/codec_options.h"
#include "convert/batch_run.h"
#include "convert/file_patterns.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "image/result.h"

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
                 "Pairs converted at the same time, each in a process of its own (default: the "
                 "number of processors)")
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
  const std::vector<PairJob>* Jobs;
  FormatRule Formats;
  const ConversionReport* Report;
};

// One pair in a worker, reported as the serial run reports it.
int ConvertListedPair(std::size_t index, void* context) {
  const ParallelPairs& run = *static_cast<const ParallelPairs*>(context);
  return ConvertPair((*run.Jobs)[index], run.Formats, *run.Report);
}

std::int16_t RunInWorkers(void* context, const std::vector<PairJob>& jobs, FormatRule formats,
                          const ConversionReport& report) {
  ParallelPairs run{*static_cast<const unsigned*>(context), &jobs, formats, &report};
  // --align-once: the model is found before the workers share the pairs out.
  if (!PrepareAlignOnce(jobs, formats, report)) return IMG_ERR_FORMAT;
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
  if (!ApplyConversionOptions(arguments.Options, *outputFormat, problem)) {
    return UsageError(problem);
  }
  BatchShard shard;
  if (!arguments.Shard.empty()) ParseShard(arguments.Shard, shard);
  unsigned jobs = arguments.Jobs != 0 ? arguments.Jobs : AvailableProcessors();
  // Side by side conversions share the processors; a large JPEG's bands and stripes take
  // their part only.
  if (jobs > 1 && arguments.Options.Threads == 0) {
    CodecOptions.PictureThreads = std::max(1u, AvailableProcessors() / jobs);
  }

  CliReport cli;
  ConversionReport report = CliConversionReport(cli);
  report.PairDone = PrintLine;
  report.Notice = PrintNotice;
  // A batch without a single pair converts nothing: it fails, and does not say "All files
  // converted".
  const bool none =
      ListMatches(arguments.Left).empty() || (!stereo && ListMatches(arguments.Right).empty());
  if (!none) report.Finished = PrintLine;
  const PairRunner workers{&jobs, RunInWorkers};
  if (jobs == 1) {
    InstallProgress();
  } else {
    // Progress lines of several workers would overwrite each other.
    SetCaptionHook(nullptr);
  }
  const PairRunner* runner = jobs == 1 ? nullptr : &workers;
  const std::int16_t result =
      stereo ? RunStereoBatchPattern(arguments.Left.c_str(), arguments.Output.c_str(),
                                     FormatForPath, arguments.Layout.empty() ? nullptr : &layout,
                                     report, shard, runner)
             : RunBatchPatterns(arguments.Left.c_str(), arguments.Right.c_str(),
                                arguments.Output.c_str(), FormatForPath, report, shard, runner);
  EndProgress();
  ResetImageStore();
  const bool reported = FinishAlignReport(true);
  return result == IMG_OK && !none && reported ? EXIT_DONE : EXIT_FAILED;
}

const CommandRegistrar registrar({"batch",
                                  "Make numbered anaglyphs from two sequences of pictures, or "
                                  "from one of files holding both eyes",
                                  Define, Run});

}  // namespace
