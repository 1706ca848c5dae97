// orvanel-cli batch LEFT_PATTERN RIGHT_PATTERN OUTPUT_PATTERN [options]: the desktop program's
// batch run, with one line a pair on stdout in place of its message boxes.
#include <cstdio>

#include "cli/cli_common.h"
#include "convert/batch_run.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

struct BatchArguments {
  std::string Left, Right, Output;
  ConversionOptions Options;
};
BatchArguments arguments;

void Define(CLI::App& sub) {
  sub.add_option("LEFT_PATTERN", arguments.Left,
                 "Left eye's pictures: a path whose name may hold * and ? (quote it)")
      ->required();
  sub.add_option("RIGHT_PATTERN", arguments.Right, "Right eye's pictures, paired in name order")
      ->required();
  sub.add_option("OUTPUT_PATTERN", arguments.Output,
                 "Anaglyphs: up to 4 characters of the name before its first *, then the pair's "
                 "number as 0000, 0001 ..., then the extension, which chooses the format as "
                 "convert's OUTPUT does")
      ->required();
  AddConversionOptions(sub, arguments.Options);
}

void PrintLine(void* /*context*/, const char* text) {
  EndProgress();
  std::printf("%s\n", Printable(text).c_str());
  std::fflush(stdout);
}

int Run() {
  // Every file's format by its extension, as convert chooses them.
  std::string problem;
  const ImageFormat* outputFormat = FormatForPath(arguments.Output, problem);
  if (outputFormat == nullptr) return UsageError(problem);
  if (!ApplyConversionOptions(arguments.Options, *outputFormat, problem)) {
    return UsageError(problem);
  }

  InstallProgress();
  CliReport cli;
  ConversionReport report = CliConversionReport(cli);
  report.PairDone = PrintLine;
  report.Finished = PrintLine;
  const std::int16_t result = RunBatchPatterns(arguments.Left.c_str(), arguments.Right.c_str(),
                                               arguments.Output.c_str(), FormatForPath, report);
  EndProgress();
  ResetImageStore();
  return result == IMG_OK ? EXIT_DONE : EXIT_FAILED;
}

const CommandRegistrar registrar({"batch", "Make numbered anaglyphs from two sequences of pictures",
                                  Define, Run});

}  // namespace
