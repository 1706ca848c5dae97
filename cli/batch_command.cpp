// orvanel-cli batch LEFT_PATTERN RIGHT_PATTERN OUTPUT_PATTERN [options]: the desktop program's
// batch run, with one line a pair on stdout in place of its message boxes.
#include <cstdio>

#include "app/core/batch_run.h"
#include "cli/cli_common.h"
#include "codecs/dispatch.h"
#include "image/image_store.h"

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
                 "number as 0000, 0001 ..., then the extension (.bmp writes bitmaps, others Targa)")
      ->required();
  AddConversionOptions(sub, arguments.Options);
}

void PrintLine(void* /*context*/, const char* text) {
  EndProgress();
  std::printf("%s\n", Printable(text).c_str());
  std::fflush(stdout);
}

void PrintFailure(void* /*context*/, const char* text, const char* path, std::int16_t result) {
  const std::string message = result != IMG_OK ? WithCause(text, result) : std::string(text);
  if (*path != '\0') {
    Fail(path, message);
    return;
  }
  EndProgress();
  std::fprintf(stderr, "%s: %s\n", CLI_NAME, Printable(message).c_str());
}

int Run() {
  // The desktop program's rule: .bmp output (any case) is a bitmap, everything else Targa.
  const char* outputKind =
      FilterIndexForPath(arguments.Output.c_str()) == FILTER_BMP ? "x.bmp" : "x.tga";
  std::string problem;
  const ImageFormat* outputFormat = FormatForPath(outputKind, problem);
  if (outputFormat == nullptr) return UsageError(problem);
  if (!ApplyConversionOptions(arguments.Options, *outputFormat, problem)) {
    return UsageError(problem);
  }

  InstallProgress();
  const BatchReport report{nullptr, PrintLine, PrintFailure, PrintLine, nullptr, nullptr};
  const std::int16_t result = RunBatchPatterns(arguments.Left.c_str(), arguments.Right.c_str(),
                                               arguments.Output.c_str(), report);
  EndProgress();
  ResetImageStore();
  return result == IMG_OK ? EXIT_DONE : EXIT_FAILED;
}

const CommandRegistrar registrar({"batch", "Make numbered anaglyphs from two sequences of pictures",
                                  Define, Run});

}  // namespace
