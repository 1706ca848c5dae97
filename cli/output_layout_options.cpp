/*
 * Settles whether an output is written as an anaglyph or as a stereo picture, checks the options
 * against that choice and converts pairs for the stereo case. UsesLayoutRoad is the one test
 * behind the format lookup, the option check and PairConversionFor, so the three agree for the
 * same options and output. CheckOutputLayoutOptions leaves the layout and frame time in two
 * file-level variables that SaveViews reads, so it must succeed before ConvertLayoutPair runs.
 * ConvertLayoutPair looks up the formats, opens both eyes, aligns and frames them, then hands the
 * views to SaveViews, which goes by the extension first and the layout second.
 */
#include "cli/output_layout_options.h"

#include <cctype>

#include "anaglyph/framing.h"
#include "cli/cli_common.h"
#include "codecs/stereo_writers.h"
#include "codecs/wiggle.h"
#include "convert/output_layout.h"
#include "image/result.h"

namespace {

enum class OutputKind { Picture, Jps, Mpo, WiggleGif, WiggleWebp };

// What CheckOutputLayoutOptions chose for the run; read only while pairs convert.
OutputLayout chosenLayout = OutputLayout::Anaglyph;
unsigned chosenWiggleMs = 150;

constexpr char FRAME_FAILED_TEXT[] = "Error framing the two views";
constexpr char LAYOUT_SAVE_FAILED_TEXT[] = "Error saving the stereo picture";

// The extension wins over the layout: wiggle with a .jps output is Jps here, so the check refuses
// it with the JPS message. A wiggle with an extension other than .webp counts as WiggleGif, even
// .png, which is why the check tests the extension once more.
OutputKind KindOf(OutputLayout layout, const std::string& output) {
  const std::string extension = OutputExtension(output);
  if (extension == ".jps") return OutputKind::Jps;
  if (extension == ".mpo") return OutputKind::Mpo;
  if (layout == OutputLayout::Wiggle) {
    return extension == ".webp" ? OutputKind::WiggleWebp : OutputKind::WiggleGif;
  }
  return OutputKind::Picture;
}

// The parse result is not looked at: the option's validator has refused unknown names by then, and
// an empty text keeps the anaglyph.
OutputLayout LayoutOf(const OutputLayoutOptions& options) {
  OutputLayout layout = OutputLayout::Anaglyph;
  if (!options.Layout.empty()) ParseOutputLayout(options.Layout, layout);
  return layout;
}

// Counts uses of the option, so a value equal to the default still counts as given. CLI11 throws
// for a name the command does not define, so each name asked for here must be one of its options.
bool Given(const OutputLayoutOptions& options, const char* name) {
  return options.Command != nullptr && options.Command->count(name) > 0;
}

}  // namespace

std::string OutputExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "out.d/film" has no extension, while
  // "out.d/film.JPS" gives ".jps".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  // tolower is undefined for negative values, which a plain char of a non-ASCII name can have,
  // hence the cast to unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void AddOutputLayoutOptions(CLI::App& sub, OutputLayoutOptions& options) {
  // Kept so that the check can ask later which options were given; the command must therefore
  // outlive its use through options.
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
            // The validator tests the name and leaves the text as typed; LayoutOf parses it again
            // when the layout is needed.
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
    // A path without a stereo format of its own, on this road or not, ends in the same lookup as
    // an anaglyph's output.
    if (const ImageFormat* stereo = StereoFileFormat(output)) return stereo;
  }
  return OutputFormatForPath(output, problem);
}

bool CheckOutputLayoutOptions(const OutputLayoutOptions& options, const std::string& output,
                              std::string& problem) {
  const OutputLayout layout = LayoutOf(options);
  // Tested before the road is known, because the option is just as meaningless for an anaglyph.
  if (layout != OutputLayout::Wiggle && Given(options, "--wiggle-ms")) {
    problem = "--wiggle-ms: only with --output-layout wiggle";
    return false;
  }
  // Nothing is stored for an anaglyph: PairConversionFor then picks ConvertPairFiles, which is not
  // given the two variables.
  if (!UsesLayoutRoad(options, output)) return true;
  const OutputKind kind = KindOf(layout, output);
  // Names for the messages below what took the output off the anaglyph, such as "--output-layout
  // sbsl" or ".jps output".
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
  // .jps and .mpo were refused above, so this catches still formats such as .png.
  if (layout == OutputLayout::Wiggle) {
    const std::string extension = OutputExtension(output);
    if (extension != ".gif" && extension != ".webp") {
      problem = "--output-layout wiggle: " + output + " is no animation; write a .gif or .webp";
      return false;
    }
  }
  // These options would have no effect on a stereo picture, so they are refused rather than
  // ignored. The first one given, in the order of this list, is the one named.
  for (const char* name : {"--mode", "--left", "--right", "--weights", "--intensity", "--glasses",
                           "--matrix", "--ghost"}) {
    if (Given(options, name)) {
      problem = std::string(name) + ": only for the anaglyph, not for " + road;
      return false;
    }
  }
  // Other values of --colors pass; 256 alone asks for the anaglyph's own palette road.
  if (Given(options, "--colors") &&
      options.Command->get_option("--colors")->as<std::string>() == "256") {
    problem = "--colors 256: only for the anaglyph, not for " + road;
    return false;
  }
  // Stored after the last check, so a refused combination leaves the earlier choice as it was.
  chosenLayout = layout;
  chosenWiggleMs = options.WiggleMs;
  return true;
}

namespace {

// Puts this road's step on the error but fills in the path only where it is empty, so a file named
// deeper down stays in the message.
Error Failed(const char* step, const Error& error, const std::string& path) {
  Error failure = error;
  failure.Step = step;
  if (failure.Path.empty()) failure.Path = path;
  return failure;
}

// The views written by the output's kind.
Result<void> SaveViews(const EyeViews& views, const PairJob& job, const Conversion& conversion,
                       const ImageFormat& format) {
  const std::string extension = OutputExtension(job.Output);
  const int quality = conversion.Quality;
  if (extension == ".jps") return SaveJpsPair(views.Left, views.Right, quality, job.Output);
  if (extension == ".mpo") {
    // The EXIF data comes from the left input, but the size handed over is that of the framed
    // view, which can differ from the input's.
    return SaveMpoPair(views.Left, views.Right, quality,
                       ReadJpegExif(job.Left, views.Left.Width(), views.Left.Height()), job.Output);
  }
  if (chosenLayout == OutputLayout::Wiggle && extension == ".webp") {
    return SaveWiggleWebp(views.Left, views.Right, chosenWiggleMs, quality, job.Output);
  }
  // .webp was taken above and the check lets through only .gif besides it, so what is left is a
  // GIF. Its palette is made from both views, so the two frames share one set of colours.
  if (chosenLayout == OutputLayout::Wiggle) {
    PaletteEntry palette[256];
    Result<int> colours = WigglePalette(views.Left, views.Right, palette);
    if (!colours) return MakeError(colours.Code(), job.Output, colours.Failure().Cause);
    return SaveWiggleGif(views.Left, views.Right, palette, colours.Value(), chosenWiggleMs,
                         job.Output);
  }
  Result<Image> picture = ComposeLayout(views.Left, views.Right, chosenLayout);
  if (!picture) return MakeError(picture.Code(), job.Output, picture.Failure().Cause);
  // Written as an anaglyph of a colour mode is: 24 bits, or for a format of indexed colours
  // only, the median cut of the picture.
  Conversion colours = conversion;
  colours.TrueColor = true;
  colours.Mode.Mode = MODE_COLOR;
  return SaveAnaglyphPicture(picture.Value(), colours, job.Output, format);
}

}  // namespace

Result<void> ConvertLayoutPair(const PairJob& job, const Conversion& conversion, FormatRule formats,
                               const PairEvents& events) {
  std::string problem;
  // Each lookup runs only if the one before succeeded, so problem holds the reason of the first
  // that failed. A stereo file is both inputs at once, so its format serves for both.
  const ImageFormat* left = formats(job.Left, problem);
  const ImageFormat* right = left == nullptr ? nullptr
                             : job.Stereo    ? left
                                             : formats(job.Right, problem);
  const ImageFormat* output = right != nullptr ? formats(job.Output, problem) : nullptr;
  if (output == nullptr) return MakeError(IMG_ERR_FORMAT, {}, problem);
  if (events.LoadStarts) events.LoadStarts();
  Image leftEye, rightEye;
  if (job.Stereo) {
    Result<EyePictures> eyes =
        OpenStereoPictures(job.Left, *left, job.LayoutGiven ? &job.Layout : nullptr, conversion);
    if (!eyes) return eyes.Failure();
    leftEye = std::move(eyes.Value().Left);
    rightEye = std::move(eyes.Value().Right);
  } else {
    Result<Image> l = OpenEyePicture(job.Left, *left, conversion);
    if (!l) return l.Failure();
    Result<Image> r = OpenEyePicture(job.Right, *right, conversion);
    if (!r) return r.Failure();
    leftEye = std::move(l.Value());
    rightEye = std::move(r.Value());
  }
  EyePictures eyes{std::move(leftEye), std::move(rightEye)};
  // Alignment and framing work on this copy, in that order, while SaveViews gets the conversion as
  // it came in.
  Conversion framing = conversion;
  Result<void> aligned =
      AlignEyePictures(eyes, job.Left, job.Stereo ? job.Left : job.Right, framing, events);
  if (!aligned) return Failed(FRAME_FAILED_TEXT, aligned.Failure(), {});
  Result<EyeViews> views = FrameEyeViews(eyes.Left, eyes.Right, framing);
  if (!views) return Failed(FRAME_FAILED_TEXT, views.Failure(), {});
  const EyeViews& done = views.Value();
  if (done.Aligned && events.Aligned) {
    FramingDone outcome;
    outcome.Shift = done.Shift;
    outcome.Aligned = true;
    outcome.Alignment = done.Alignment;
    // With two files the right one is named; a stereo file is named itself.
    events.Aligned(AlignmentText(outcome), job.Stereo ? job.Left : job.Right);
  }
  if (events.Generated) events.Generated();
  Result<void> saved = SaveViews(done, job, conversion, *output);
  if (!saved) return Failed(LAYOUT_SAVE_FAILED_TEXT, saved.Failure(), job.Output);
  return {};
}

PairConversion PairConversionFor(const OutputLayoutOptions& options, const std::string& output) {
  if (UsesLayoutRoad(options, output)) return ConvertLayoutPair;
  // A lambda without captures converts to the plain function pointer that PairConversion is.
  return
      [](const PairJob& job, const Conversion& conversion, FormatRule formats,
         const PairEvents& events) { return ConvertPairFiles(job, conversion, formats, events); };
}
