// orvanel-cli convert LEFT RIGHT OUTPUT [options], or convert STEREO OUTPUT [--layout L]: one
// anaglyph from one stereo pair, on the road the planner picks (convert/pair_conversion.h).
#include <initializer_list>

#include "cli/cli_common.h"
#include "cli/stereo_options.h"
#include "image/result.h"
#include "image/work_pool.h"

namespace {

struct ConvertArguments {
  std::string Left, Right, Output;
  std::string Layout;
  ConversionOptions Options;
};
// The options added in Define write into this record by reference, so it must live until Run has
// read it.
ConvertArguments arguments;

void Define(CLI::App& sub) {
  // None of the three positionals is marked as required, because two files are a valid call too.
  // Run tells the forms apart by which fields stayed empty.
  sub.add_option(
      "LEFT", arguments.Left,
      "Left eye's picture; with two files, the STEREO file holding both eyes: " + StereoFileHelp());
  sub.add_option("RIGHT", arguments.Right, "Right eye's picture (with two files: OUTPUT)");
  sub.add_option(
      "OUTPUT", arguments.Output,
      "Anaglyph to write; its extension (any case) chooses the format: " + OutputExtensions());
  AddLayoutOption(sub, arguments.Layout);
  AddConversionOptions(sub, arguments.Options);
}

int Run() {
  PairJob job;
  if (arguments.Right.empty()) {
    return UsageError("convert needs LEFT RIGHT OUTPUT, or STEREO OUTPUT (the OUTPUT is missing)");
  }
  std::string problem;
  // Positionals fill in order, so "convert both.png out.png" leaves out.png in Right and Output
  // empty. job.Right stays empty in this form.
  if (arguments.Output.empty()) {
    // Two files: both eyes from the first.
    job.Left = arguments.Left;
    job.Output = arguments.Right;
    job.Stereo = true;
    if (!StereoJobOptions(job.Left, arguments.Layout, job, problem)) return UsageError(problem);
  } else {
    if (!arguments.Layout.empty()) {
      return UsageError("--layout: only for STEREO OUTPUT, a file holding both eyes");
    }
    job.Left = arguments.Left;
    job.Right = arguments.Right;
    job.Output = arguments.Output;
    // The formats are looked up only to refuse an unusable name as a usage error. The conversion
    // gets FormatForPath itself and not these pointers.
    const ImageFormat* leftFormat = FormatForPath(job.Left, problem);
    if (leftFormat == nullptr) return UsageError(problem);
    const ImageFormat* rightFormat = FormatForPath(job.Right, problem);
    if (rightFormat == nullptr) return UsageError(problem);
  }
  // The output format has to be known before MakeConversion, which derives the colour depth from
  // it.
  const ImageFormat* outputFormat = OutputFormatForPath(job.Output, problem);
  if (outputFormat == nullptr) return UsageError(problem);
  Conversion conversion;
  if (!MakeConversion(arguments.Options, *outputFormat, conversion, problem)) {
    return UsageError(problem);
  }

  // In the stereo form job.Right is empty and passes. PathFits prints its own message, so only the
  // exit code is left to give.
  for (const std::string* path : {&job.Left, &job.Right, &job.Output}) {
    if (!PathFits(*path)) return EXIT_FAILED;
  }

  // The thread count goes to the pool here, before the conversion starts, since MakeConversion
  // leaves the record's own Threads at 0.
  SetWorkThreads(arguments.Options.Threads);
  InstallProgress();
  const CliReport cli{job.Output, true};
  PairEvents events;
  // PrintAligned wipes the progress line before it prints, so it can be called while progress is
  // showing.
  events.Aligned = PrintAligned;
  const Result<void> done = ConvertPairFiles(job, conversion, FormatForPath, events);
  if (!done) PrintFailure(done.Failure(), cli);
  // Needed after a success as well, when no message has wiped the progress line.
  EndProgress();
  return done ? EXIT_DONE : EXIT_FAILED;
}

const CommandRegistrar registrar({"convert",
                                  "Make an anaglyph from a left and a right picture, or from "
                                  "one file holding both",
                                  Define, Run});

}  // namespace
