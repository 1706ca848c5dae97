#include <cstdio>

#include "cli/cli_common.h"
#include "image/result.h"

namespace {

CliReport& Cli(void* context) {
  return *static_cast<CliReport*>(context);
}

std::string GenerationCause(std::int16_t result) {
  if (result == IMG_ERR_NOMEM) return "not enough memory";
  if (result == IMG_ERR_FORMAT) return "an eye picture is missing or no grey weight is set";
  return ResultText(result);
}

void PrintFailure(void* context, const char* text, const char* path, std::int16_t result) {
  const CliReport& cli = Cli(context);
  const std::string what = text;
  std::string message = result != IMG_OK ? WithCause(text, result) : what;
  if (cli.Detailed && what == FEW_COLOURS_TEXT) {
    // The slot of the refused eye is the current one.
    message +=
        " (" + std::to_string(ImageSlots[CurrentSlot].Descriptor.BitsPerPixel) + " bits per pixel)";
  }
  if (cli.Detailed && what == GENERATE_FAILED_TEXT) {
    Fail(cli.OutputPath, what + " (" + GenerationCause(result) + ")");
    return;
  }
  if (*path != '\0') {
    Fail(path, message);
    return;
  }
  EndProgress();
  std::fprintf(stderr, "%s: %s\n", CLI_NAME, Printable(message).c_str());
}

}  // namespace

ConversionReport CliConversionReport(CliReport& context) {
  ConversionReport report{};
  report.Context = &context;
  report.Failure = PrintFailure;
  return report;
}

bool PathFits(const std::string& path) {
  if (path.size() < PATH_SIZE) return true;
  Fail(path, "the path is longer than " + std::to_string(PATH_SIZE - 1) + " characters");
  return false;
}
