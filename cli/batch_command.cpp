// orvanel-cli batch LEFT_PATTERN RIGHT_PATTERN OUTPUT_PATTERN [options], batch STEREO_PATTERN
// OUTPUT_PATTERN [--layout L] over files holding both eyes, or batch --manifest FILE: pairs
// formed by the text their patterns' * matched (convert/batch_run.h), one line a pair on stdout;
// --jobs converts pairs side by side on the work pool, --shard one task's part of a batch split
// over many, --keep-going past failed pairs, --resume past pairs already converted.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <utility>

#include "align/alignment.h"
#include "cli/align_options.h"
#include "cli/cli_common.h"
#include "cli/handover.h"
#include "cli/job_pool.h"
#include "cli/output_layout_options.h"
#include "cli/stereo_options.h"
#include "convert/batch_run.h"
#include "convert/manifest.h"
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
  OutputLayoutOptions Layouts;
  std::string Manifest;
  std::string Failures;
  bool KeepGoing = false;
  bool Resume = false;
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
                 "Right eye's pictures, each paired with the left one whose * matched the same "
                 "text (IMG_*_L.jpg and IMG_*_R.jpg: IMG_003_L.jpg with IMG_003_R.jpg); in name "
                 "order when no texts are shared (with two patterns: OUTPUT_PATTERN)");
  sub.add_option("OUTPUT_PATTERN", arguments.Output,
                 "Anaglyphs: the name with its * or {n} replaced by the pair's number (the left "
                 "picture's in name order, as 0000, 0001 ...) and {name} by the text the left "
                 "pattern's * matched; the extension chooses the format as convert's OUTPUT does");
  AddLayoutOption(sub, arguments.Layout);
  AddConversionOptions(sub, arguments.Options);
  sub.add_option("-j,--jobs", arguments.Jobs,
                 "Pairs converted at the same time, as tasks of the program's threads (default "
                 "and at most: --threads, or the processors)")
      ->check(CLI::Range(1u, 4096u));
  sub.add_option(
         "--shard", arguments.Shard,
         "Convert only the pairs whose number i (from 0, in name order) has i mod N = K-1, "
         "under the numbers the whole batch gives them (with --manifest: its i-th pair): one "
         "task of N")
      ->check(SHARD);
  AddOutputLayoutOptions(sub, arguments.Layouts);
  sub.add_option("--manifest", arguments.Manifest,
                 "Convert the pairs FILE lists (- for standard input) in place of patterns: one "
                 "a line, LEFT<TAB>RIGHT<TAB>OUTPUT or STEREO<TAB>OUTPUT; # starts a comment");
  sub.add_flag("-k,--keep-going", arguments.KeepGoing,
               "Convert every pair that can be converted, one line on stderr for each that "
               "cannot; the run still fails");
  sub.add_option("--failures", arguments.Failures,
                 "Write the pairs that failed to FILE as a manifest (empty when none did)");
  sub.add_flag("--resume", arguments.Resume,
               "Skip every pair whose output exists and is newer than its pictures");
}

void PrintNotice(const std::string& text) {
  EndProgress();
  std::fprintf(stderr, "%s: %s\n", CLI_NAME, Printable(text).c_str());
}

struct ParallelPairs {
  unsigned Workers;
  const std::map<const ImageFormat*, Conversion>* Conversions;
  const std::vector<PairJob>* Jobs;
  bool KeepGoing;
  std::vector<char>* Failed;  // by job, written by each job's own task
  std::size_t First = 0;      // the job RunJobs' index 0 is
};

std::string Line(const std::string& path, const std::string& text) {
  return std::string(CLI_NAME) + ": " + (path.empty() ? "" : Printable(path) + ": ") +
         Printable(text) + "\n";
}

// "left + right -> output" or "stereo -> output".
std::string PairName(const PairJob& job) {
  return (job.Stereo ? job.Left : job.Left + " + " + job.Right) + " -> " + job.Output;
}

// One pair, its lines kept for their turn: the pair's line, or its failure.
int ConvertListedPair(std::size_t index, void* context, JobOutput& output) {
  const ParallelPairs& run = *static_cast<const ParallelPairs*>(context);
  const PairJob& job = (*run.Jobs)[run.First + index];
  PairEvents events;
  events.AlignmentDone = [&](const AlignmentOutcome& outcome) {
    output.Err += AlignmentLines(outcome, job);
  };
  events.Aligned = [&](const std::string& text, const std::string& path) {
    output.Err += Line(path, text);
  };
  events.Generated = [&] { output.Out += Printable(job.PairText) + "\n"; };
  std::string unknown;
  const Conversion& conversion = run.Conversions->at(
      run.Conversions->size() == 1 ? run.Conversions->begin()->first
                                   : LayoutOutputFormat(arguments.Layouts, job.Output, unknown));
  const Result<void> done =
      PairConversionFor(arguments.Layouts, job.Output)(job, conversion, FormatForPath, events);
  if (done) return IMG_OK;
  const Error& error = done.Failure();
  (*run.Failed)[run.First + index] = 1;
  if (run.KeepGoing) {
    // One line a failed pair, and the run goes on.
    output.Err += Line(PairName(job), (error.Path.empty() ? "" : Printable(error.Path) + ": ") +
                                          FailureText(error, CliReport{}));
    return IMG_OK;
  }
  output.Err += Line(error.Path, FailureText(error, CliReport{}));
  return error.Code != IMG_OK ? error.Code : IMG_ERR_FORMAT;
}

bool Newer(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                              : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// An output is only ever published whole, so one newer than its pictures is this pair's.
bool UpToDate(const PairJob& job) {
  struct stat output {
  }, left{}, right{};
  if (stat(job.Output.c_str(), &output) != 0 || stat(job.Left.c_str(), &left) != 0) return false;
  if (!job.Stereo && stat(job.Right.c_str(), &right) != 0) return false;
  return Newer(output, left) && (job.Stereo || Newer(output, right));
}

// The pairs and inputs of the manifest, or a usage error's text.
bool ManifestPlan(BatchPlan& plan, std::vector<std::size_t>& lines, std::string& problem) {
  std::vector<PairJob> jobs;
  std::ifstream file;
  if (arguments.Manifest != "-") {
    file.open(arguments.Manifest);
    if (!file) {
      problem = "--manifest " + arguments.Manifest + ": cannot be opened";
      return false;
    }
  }
  std::istream& in = arguments.Manifest == "-" ? std::cin : file;
  if (!ReadManifest(in, jobs, problem, &lines)) {
    problem = "--manifest " + arguments.Manifest + ": " + problem;
    return false;
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].Stereo && !StereoJobOptions(jobs[i].Left, arguments.Layout, jobs[i], problem)) {
      problem = "--manifest " + arguments.Manifest + ": line " + std::to_string(lines[i]) + ": " +
                problem;
      return false;
    }
    plan.Inputs.push_back(jobs[i].Left);
    if (!jobs[i].Stereo) plan.Inputs.push_back(jobs[i].Right);
    plan.Pairs.push_back({static_cast<std::uint32_t>(i), std::move(jobs[i])});
  }
  return true;
}

bool WriteFailures(const std::vector<PairJob>& failed) {
  std::ofstream file(arguments.Failures, std::ios::trunc);
  for (const PairJob& job : failed) file << ManifestLine(job) << '\n';
  file.close();
  if (file) return true;
  Fail(arguments.Failures, "the list of failed pairs cannot be written");
  return false;
}

int Run() {
  const bool manifest = !arguments.Manifest.empty();
  if (manifest && !arguments.Left.empty()) {
    return UsageError("batch --manifest FILE takes no patterns");
  }
  if (!manifest && arguments.Right.empty()) {
    return UsageError(
        "batch needs LEFT_PATTERN RIGHT_PATTERN OUTPUT_PATTERN, or STEREO_PATTERN "
        "OUTPUT_PATTERN (the OUTPUT_PATTERN is missing), or --manifest FILE");
  }
  const bool stereo = !manifest && arguments.Output.empty();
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
  } else if (!manifest && !arguments.Layout.empty()) {
    return UsageError("--layout: only for STEREO_PATTERN OUTPUT_PATTERN, files holding both eyes");
  }

  BatchPlan plan;
  std::vector<std::size_t> lines;
  if (manifest) {
    if (!ManifestPlan(plan, lines, problem)) return UsageError(problem);
  } else if (stereo) {
    plan = PlanStereoBatch(arguments.Left, arguments.Output,
                           arguments.Layout.empty() ? nullptr : &layout);
  } else {
    plan = PlanNamedBatch(arguments.Left, arguments.Right, arguments.Output);
  }
  // The conversion of each output format, every one checked before anything is read.
  std::map<const ImageFormat*, Conversion> conversions;
  const auto addFormat = [&](const std::string& path) {
    const ImageFormat* format = LayoutOutputFormat(arguments.Layouts, path, problem);
    if (format == nullptr) return false;
    if (!CheckOutputLayoutOptions(arguments.Layouts, path, problem)) return false;
    if (conversions.count(format) != 0) return true;
    return MakeConversion(arguments.Options, *format, conversions[format], problem);
  };
  if (!manifest && !addFormat(arguments.Output)) return UsageError(problem);
  for (std::size_t i = 0; manifest && i < plan.Pairs.size(); ++i) {
    if (!addFormat(plan.Pairs[i].Job.Output)) {
      return UsageError("--manifest " + arguments.Manifest + ": line " + std::to_string(lines[i]) +
                        ": " + problem);
    }
  }
  for (const auto& [format, conversion] : conversions) {
    if (conversion.Alignment != nullptr && conversion.Alignment->Align && !AlignmentInProgram()) {
      return HandOverToFullProgram();
    }
  }

  // Two pairs on one output would leave whichever finished last.
  std::map<std::string, std::size_t> outputs;
  for (std::size_t i = 0; i < plan.Pairs.size(); ++i) {
    const auto [first, fresh] = outputs.emplace(plan.Pairs[i].Job.Output, i);
    if (fresh) continue;
    const std::string where = manifest ? " (lines " + std::to_string(lines[first->second]) +
                                             " and " + std::to_string(lines[i]) + ")"
                                       : "";
    return UsageError("two pairs would write " + first->first + where);
  }

  BatchShard shard;
  if (!arguments.Shard.empty()) ParseShard(arguments.Shard, shard);
  const auto ours = [&](std::uint32_t number) { return number % shard.Count == shard.Index; };
  bool failed = false;
  for (const std::string& notice : plan.Notices) PrintNotice(notice);
  for (const PlanProblem& missing : plan.Problems) {
    if (!ours(missing.Numbered ? missing.Number : 0)) continue;
    PrintNotice(missing.Text);
    failed = true;
  }
  // A file without its partner fails the run before anything is written, unless told to go on.
  if (failed && !arguments.KeepGoing) {
    if (!arguments.Failures.empty() && !WriteFailures({})) return EXIT_FAILED;
    return EXIT_FAILED;
  }

  std::vector<PairJob> jobs, shardJobs;
  std::size_t upToDate = 0;
  for (const PlannedPair& pair : plan.Pairs) {
    if (!ours(pair.Number)) continue;
    shardJobs.push_back(pair.Job);
    if (arguments.Resume && UpToDate(pair.Job)) {
      ++upToDate;
      continue;
    }
    jobs.push_back(pair.Job);
  }
  // An output name on an input would destroy it, read or not yet read: nothing is written then.
  if (const std::string collision = FirstCollision(shardJobs, plan.Inputs); !collision.empty()) {
    PrintFailure(MakeError(IMG_ERR_CREATE, "",
                           "Error - The anaglyph " + collision + " would replace an input file!"),
                 CliReport{});
    return EXIT_FAILED;
  }
  if (upToDate > 0) {
    PrintNotice(std::to_string(upToDate) + (upToDate == 1 ? " pair was" : " pairs were") +
                " converted before, skipped");
  }

  SetWorkThreads(arguments.Options.Threads);
  // Pairs side by side share the one pool with the bands and stripes of each picture.
  const unsigned workers = arguments.Jobs != 0 ? arguments.Jobs : WorkThreads();
  if (workers == 1) {
    InstallProgress();
  } else {
    // Progress lines of several pairs would overwrite each other.
    SetCaptionHook(nullptr);
  }
  std::vector<char> failedJobs(jobs.size(), 0);
  ParallelPairs run{workers, &conversions, &jobs, arguments.KeepGoing, &failedJobs};
  int failure = IMG_OK;
  // --align-once: the first pair finds the model alone, before the others start.
  if (AlignsOnceFirst() && !jobs.empty()) {
    RunJobs(1, 1, ConvertListedPair, &run, &failure);
    run.First = 1;
  }
  if (failure == IMG_OK || arguments.KeepGoing) {
    RunJobs(jobs.size() - run.First, workers, ConvertListedPair, &run, &failure);
  }
  EndProgress();
  if (!arguments.Failures.empty()) {
    std::vector<PairJob> failedList;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (failedJobs[i] != 0) failedList.push_back(jobs[i]);
    }
    if (!WriteFailures(failedList)) return EXIT_FAILED;
  }
  failed = failed || failure != IMG_OK ||
           std::find(failedJobs.begin(), failedJobs.end(), 1) != failedJobs.end();
  const bool reported = FinishAlignReport(true);
  // A batch without a single pair converts nothing: it fails, and does not say "All files
  // converted".
  if (failed || plan.Pairs.empty() || !reported) return EXIT_FAILED;
  std::printf("%s\n", BATCH_DONE_TEXT);
  std::fflush(stdout);
  return EXIT_DONE;
}

const CommandRegistrar registrar({"batch",
                                  "Make numbered anaglyphs from two sequences of pictures, or "
                                  "from one of files holding both eyes",
                                  Define, Run});

}  // namespace
