// orvanel-cli calibrate OUTPUT [--glasses G] [--size WxH]: the chart that measures the leaks of
// the user's glasses for --ghost (anaglyph/ghost_chart.h).
#include <cstring>
#include <regex>
#include <vector>

#include "anaglyph/ghost.h"
#include "anaglyph/ghost_chart.h"
#include "cli/cli_common.h"
#include "cli/mode_options.h"
#include "codecs/codec.h"
#include "image/image.h"
#include "image/result.h"

namespace {

struct CalibrateArguments {
  std::string Output;
  std::string Glasses = "red-blue";
  std::string Size = "1920x1080";
};
// Define binds the parser to these fields by reference, so the record has to outlive Define. Run
// reads it after a successful parse.
CalibrateArguments arguments;

void Define(CLI::App& sub) {
  sub.add_option(
         "OUTPUT", arguments.Output,
         "Chart to write; its extension (any case) chooses the format: " + OutputExtensions())
      ->required();
  sub.add_option("--glasses", arguments.Glasses, "Glasses: " + GlassesNames())
      ->check(
          [](const std::string& text) {
            // An empty string accepts the text, any other string is the parser's error. A name
            // that passes here gives an index of 0 or more, which Run relies on when it looks the
            // name up again.
            return GlassesByName(text) >= 0
                       ? std::string()
                       : "\"" + text + "\" are no glasses (glasses: " + GlassesNames() + ")";
          },
          "GLASSES")
      ->capture_default_str();
  sub.add_option("--size", arguments.Size, "Width and height of the chart in pixels")
      ->type_name("WxH")
      ->capture_default_str();
}

// "1920x1080" within the chart's limits; false with the reason.
bool ParseSize(const std::string& text, std::uint16_t& width, std::uint16_t& height,
               std::string& problem) {
  std::smatch m;
  // Six digits at most keep std::stoul from throwing: 999999 fits an unsigned long everywhere.
  // regex_match needs the whole text, so "1920x1080px" gives no match.
  static const std::regex SIZE("([0-9]{1,6})[xX]([0-9]{1,6})");
  const unsigned long w = std::regex_match(text, m, SIZE) ? std::stoul(m[1]) : 0;
  // m[2] is read only after a match with a width above 0. Without a match both numbers stay 0 and
  // the range check below reports the text like any size that is too small.
  const unsigned long h = w != 0 ? std::stoul(m[2]) : 0;
  if (w < CHART_MIN_WIDTH || h < CHART_MIN_HEIGHT || w > LARGE_IMAGE_WIDTH || h > 65535) {
    problem = "--size: \"" + text + "\" is no size of " + std::to_string(CHART_MIN_WIDTH) + "x" +
              std::to_string(CHART_MIN_HEIGHT) + " to " + std::to_string(LARGE_IMAGE_WIDTH) +
              "x65535 pixels (WIDTHxHEIGHT)";
    return false;
  }
  // The range check comes first, so neither cast can cut off high bits.
  width = static_cast<std::uint16_t>(w);
  height = static_cast<std::uint16_t>(h);
  return true;
}

int Run() {
  std::string problem;
  std::uint16_t width = 0, height = 0;
  if (!ParseSize(arguments.Size, width, height, problem)) return UsageError(problem);
  const ImageFormat* format = OutputFormatForPath(arguments.Output, problem);
  if (format == nullptr) return UsageError(problem);
  if (format->EightBitOutputOnly) {
    return UsageError(arguments.Output + ": " + format->Name +
                      " files hold 256 colours at most; the chart needs 24 bits");
  }
  if (!PathFits(arguments.Output)) return EXIT_FAILED;

  // The limit is raised only for a chart wider than the current one, and before Image::Make is
  // asked for that width.
  if (width > ImageWidthLimit()) SetImageWidthLimit(LARGE_IMAGE_WIDTH);
  std::uint8_t left, right;
  GlassesChannels(static_cast<std::uint8_t>(GlassesByName(arguments.Glasses)), left, right);

  InstallProgress();
  // The chart is written as it is: 24 bits, no mode, no compensation of its own.
  std::vector<std::uint8_t> pixels;
  const int marked[2] = {-1, -1};
  // Starting as an out-of-memory error lets one test cover two failures: a chart that could not be
  // drawn, where Image::Make is not called, and an image that could not be made.
  Result<Image> chart = MakeError(IMG_ERR_NOMEM, arguments.Output);
  if (RenderCalibrationChart(width, height, left, right, marked, pixels)) {
    chart = Image::Make(width, height);
  }
  bool done = false;
  if (!chart) {
    Fail(arguments.Output, "Error allocating memory");
  } else {
    for (std::uint32_t y = 0; y < height; ++y) {
      // The drawn pixels are packed, three bytes each with no padding between rows: at width 1920,
      // row 2 starts at byte 11520. The image's rows are reached through Row instead, so the copy
      // assumes nothing about their spacing.
      std::memcpy(chart.Value().Row(y), pixels.data() + std::size_t{y} * width * 3,
                  std::size_t{width} * 3);
    }
    const Result<void> saved =
        SaveAnaglyphPicture(chart.Value(), Conversion{}, arguments.Output, *format);
    if (!saved) PrintFailure(saved.Failure(), CliReport{arguments.Output, true});
    done = saved.Ok();
  }
  EndProgress();
  return done ? EXIT_DONE : EXIT_FAILED;
}

const CommandRegistrar registrar(
    {"calibrate", "Write the chart that measures the ghost of one's glasses (for --ghost)", Define,
     Run});

}  // namespace
