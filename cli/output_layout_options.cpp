#include "cli/output_layout_options.h"

#include <cctype>

#include "anaglyph/framing.h"
#include "anaglyph/settings.h"
#include "cli/cli_common.h"
#include "codecs/codec_options.h"
#include "convert/output_layout.h"

namespace {

enum class OutputKind { Picture, Jps, Mpo, WiggleGif, WiggleWebp };

LayoutChoice chosen;

OutputKind KindOf(OutputLayout layout, const std::string& output) {
  const std::string extension = OutputExtension(output);
  if (extension == ".jps") return OutputKind::Jps;
  if (extension == ".mpo") return OutputKind::Mpo;
  if (layout == OutputLayout::Wiggle) {
    return extension == ".webp" ? OutputKind::WiggleWebp : OutputKind::WiggleGif;
  }
  return OutputKind::Picture;
}

OutputLayout LayoutOf(const OutputLayoutOptions& options) {
  OutputLayout layout = OutputLayout::Anaglyph;
  if (!options.Layout.empty()) ParseOutputLayout(options.Layout, layout);
  return layout;
}

bool Given(const OutputLayoutOptions& options, const char* name) {
  return options.Command != nullptr && options.Command->count(name) > 0;
}

}  // namespace

std::string OutputExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void AddOutputLayoutOptions(CLI::App& sub, OutputLayoutOptions& options) {
  options.Command = &sub;
  sub.add_option("--output-layout", options.Layout,
                 "What to write: anaglyph (default), or the two eyes' views as one picture: "
                 "sbsl, sbsr (side by side, left or right eye's first), sbs2l, sbs2r (each "
                 "squeezed to half width), abl, abr, ab2l, ab2r (above and below), irl, irr "
                 "(rows interleaved), icl, icr (columns), chl, chr (checkerboard), ml, mr (one "
                 "eye), wiggle (an animated .gif or .webp of both views); .jps and .mpo outputs "
                 "hold both eyes by themselves")
      ->check(CLI::Validator(
          [](std::string& text) {
            OutputLayout layout;
            return ParseOutputLayout(text, layout)
                       ? std::string()
                       : "\"" + text + "\" is not an output layout (" + OutputLayoutNames() + ")";
          },
          "L"));
  sub.add_option("--wiggle-ms", options.WiggleMs,
                 "Milliseconds each view of a wiggle animation shows, 10..10000 (a GIF counts "
                 "hundredths of a second)")
      ->check(CLI::Range(10u, 10000u))
      ->capture_default_str();
}

bool UsesLayoutRoad(const OutputLayoutOptions& options, const std::string& output) {
  const std::string extension = OutputExtension(output);
  return LayoutOf(options) != OutputLayout::Anaglyph || extension == ".jps" || extension == ".mpo";
}

const ImageFormat* LayoutOutputFormat(const OutputLayoutOptions& options, const std::string& output,
                                      std::string& problem) {
  if (UsesLayoutRoad(options, output)) {
    if (const ImageFormat* stereo = StereoFileFormat(output)) return stereo;
  }
  return OutputFormatForPath(output, problem);
}

bool CheckOutputLayoutOptions(const OutputLayoutOptions& options, const std::string& output,
                              std::string& problem) {
  const OutputLayout layout = LayoutOf(options);
  if (layout != OutputLayout::Wiggle && Given(options, "--wiggle-ms")) {
    problem = "--wiggle-ms: only with --output-layout wiggle";
    return false;
  }
  if (!UsesLayoutRoad(options, output)) return true;
  const OutputKind kind = KindOf(layout, output);
  const std::string road = layout != OutputLayout::Anaglyph ? "--output-layout " + options.Layout
                                                            : OutputExtension(output) + " output";
  if (kind == OutputKind::Jps && layout != OutputLayout::Anaglyph &&
      layout != OutputLayout::SideBySideRight) {
    problem = "--output-layout " + options.Layout + ": " + output +
              " is a JPS file, which holds the views side by side, the right eye's first (sbsr)";
    return false;
  }
  if (kind == OutputKind::Mpo && layout != OutputLayout::Anaglyph) {
    problem = "--output-layout " + options.Layout + ": " + output +
              " is an MPO file, which holds the two eyes as two pictures";
    return false;
  }
  if (layout == OutputLayout::Wiggle) {
    const std::string extension = OutputExtension(output);
    if (extension != ".gif" && extension != ".webp") {
      problem = "--output-layout wiggle: " + output + " is no animation; write a .gif or .webp";
      return false;
    }
  }
  for (const char* name : {"--mode", "--left", "--right", "--weights", "--intensity", "--glasses",
                           "--matrix", "--ghost"}) {
    if (Given(options, name)) {
      problem = std::string(name) + ": only for the anaglyph, not for " + road;
      return false;
    }
  }
  if (Given(options, "--colors") &&
      options.Command->get_option("--colors")->as<std::string>() == "256") {
    problem = "--colors 256: only for the anaglyph, not for " + road;
    return false;
  }
  chosen.Layout = OutputLayoutName(layout);
  chosen.WiggleMs = options.WiggleMs;
  chosen.Offset = ConversionSettings.ImageOffset;
  chosen.VerticalShift = FramingSettings.VerticalShift;
  chosen.Fit = FramingSettings.Fit;
  chosen.Crop = FramingSettings.Crop != 0;
  chosen.Align = FramingSettings.Align != 0;
  chosen.Quality = CodecOptions.Quality;
  return true;
}

const LayoutChoice& ChosenLayout() {
  return chosen;
}

std::string AlignmentMessage(bool found, int shift) {
  FramingOutcome outcome;
  outcome.Aligned = true;
  outcome.Alignment.Found = found;
  outcome.Shift = shift;
  return AlignmentText(outcome);
}
