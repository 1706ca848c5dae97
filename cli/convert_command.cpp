// orvanel-cli convert LEFT RIGHT OUTPUT [options]: one anaglyph from one stereo pair, by the same
// steps as the desktop program's Open, Generate and Save commands.
#include <initializer_list>

#include "cli/cli_common.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

struct ConvertArguments {
  std::string Left, Right, Output;
  ConversionOptions Options;
};
ConvertArguments arguments;

void Define(CLI::App& sub) {
  sub.add_option("LEFT", arguments.Left, "Left eye's picture")->required();
  sub.add_option("RIGHT", arguments.Right, "Right eye's picture")->required();
  sub.add_option(
         "OUTPUT", arguments.Output,
         "Anaglyph to write; its extension (any case) chooses the format: " + OutputExtensions())
      ->required();
  AddConversionOptions(sub, arguments.Options);
}

int Run() {
  std::string problem;
  const ImageFormat* leftFormat = FormatForPath(arguments.Left, problem);
  if (leftFormat == nullptr) return UsageError(problem);
  const ImageFormat* rightFormat = FormatForPath(arguments.Right, problem);
  if (rightFormat == nullptr) return UsageError(problem);
  const ImageFormat* outputFormat = FormatForPath(arguments.Output, problem);
  if (outputFormat == nullptr) return UsageError(problem);
  if (!ApplyConversionOptions(arguments.Options, *outputFormat, problem)) {
    return UsageError(problem);
  }

  for (const std::string* path : {&arguments.Left, &arguments.Right, &arguments.Output}) {
    if (!PathFits(*path)) return EXIT_FAILED;
  }

  InstallProgress();
  CliReport cli{arguments.Output, true};
  const PairJob job{arguments.Left, arguments.Right, arguments.Output, std::string()};
  const bool done = ConvertPair(job, FormatForPath, CliConversionReport(cli)) == IMG_OK;
  EndProgress();
  ResetImageStore();
  return done ? EXIT_DONE : EXIT_FAILED;
}

const CommandRegistrar registrar({"convert", "Make an anaglyph from a left and a right picture",
                                  Define, Run});

}  // namespace
