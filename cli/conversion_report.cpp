#include <cstdio>

#include "anaglyph/framing.h"
#include "cli/cli_common.h"
#include "codecs/codec.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

CliReport& Cli(void* context) {
  return *static_cast<CliReport*>(context);
}

// Why the current framing cannot work with the eyes in the slots; empty when it can.
std::string FramingCause() {
  const ImageDescriptor& left = ImageSlots[SLOT_LEFT].Descriptor;
  const ImageDescriptor& right = ImageSlots[SLOT_RIGHT].Descriptor;
  return FramingProblem(left.Width, left.Height, right.Width, right.Height);
}

std::string GenerationCause(std::int16_t result) {
  if (result == IMG_ERR_NOMEM) return "not enough memory";
  if (result == IMG_ERR_FORMAT) {
    const std::string framing = FramingCause();
    return framing.empty() ? "an eye picture is missing or no grey weight is set" : framing;
  }
  return ResultText(result);
}

void PrintFailure(void* context, const char* text, const char* path, std::int16_t result) {
  const CliReport& cli = Cli(context);
  const std::string what = text;
  std::string message = result != IMG_OK ? WithCause(text, result) : what;
  // A picture wider than the codecs read: its width and the limit, not the code's phrase.
  const std::string tooWide = result == IMG_ERR_NOMEM && *path != '\0'
                                  ? WidthLimitProblem(ImageSlots[CurrentSlot].Descriptor.Width)
                                  : std::string();
  if (!tooWide.empty()) message = what + " (" + tooWide + ")";
  if (cli.Detailed && what == FEW_COLOURS_TEXT) {
    // The slot of the refused eye is the current one.
    message +=
        " (" + std::to_string(ImageSlots[CurrentSlot].Descriptor.BitsPerPixel) + " bits per pixel)";
  }
  if (cli.Detailed && what == GENERATE_FAILED_TEXT) {
    Fail(cli.OutputPath, what + " (" + GenerationCause(result) + ")");
    return;
  }
  if (what == GENERATE_FAILED_TEXT && result == IMG_ERR_FORMAT && !FramingCause().empty()) {
    message = what + " (" + FramingCause() + ")";
  }
  if (*path != '\0') {
    Fail(path, message);
    return;
  }
  EndProgress();
  std::fprintf(stderr, "%s: %s\n", CLI_NAME, Printable(message).c_str());
}

// Not a failure, but in the same form: "orvanel-cli: <right eye>: right eye moved 7 rows up".
void PrintAligned(void* /*context*/, const char* text, const char* path) {
  EndProgress();
  if (*path == '\0') {
    std::fprintf(stderr, "%s: %s\n", CLI_NAME, text);
  } else {
    std::fprintf(stderr, "%s: %s: %s\n", CLI_NAME, Printable(path).c_str(), text);
  }
}

}  // namespace

ConversionReport CliConversionReport(CliReport& context) {
  ConversionReport report{};
  report.Context = &context;
  report.Failure = PrintFailure;
  report.Aligned = PrintAligned;
  return report;
}

bool PathFits(const std::string& path) {
  if (path.size() < PATH_SIZE) return true;
  Fail(path, "the path is longer than " + std::to_string(PATH_SIZE - 1) + " characters");
  return false;
}
