/*
 * Declares the options that steer a conversion and turns the parsed values into one Conversion
 * record. AddConversionOptions attaches validators, so bad text is refused during the parse, and
 * MakeConversion then checks what depends on several values or on the output format. The two text
 * parsers serve both stages: the validators use only their verdict, and MakeConversion calls them
 * again for the values. MakeConversion therefore expects options that have been through the parse
 * or still hold their defaults.
 */
#include <algorithm>
#include <cctype>

#include "anaglyph/ghost.h"
#include "cli/cli_common.h"
#include "codecs/codec.h"
#include "codecs/picture_codec.h"

// Case, order and repeats do not matter, since each letter only sets its bit: "BG" and "gbb" give
// the same mask. An empty text is refused with -1, while "none" is a valid set with mask 0, so
// callers must test for below 0 and not for 0.
int ParseChannels(const std::string& text) {
  std::string lower;
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 127 become where char is signed.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "none") return 0;
  if (lower.empty()) return -1;
  int mask = 0;
  for (char c : lower) {
    const int bit = c == 'r' ? CHANNEL_RED : c == 'g' ? CHANNEL_GREEN : c == 'b' ? CHANNEL_BLUE : 0;
    if (bit == 0) return -1;
    mask |= bit;
  }
  return mask;
}

namespace {
// "1920x1080", "1920x0", "1920x", "x1080": false when text is none of them or both are 0.
bool ParseResize(const std::string& text, std::uint16_t& width, std::uint16_t& height) {
  // The text is split at the first x only. A second one, as in "1x2x3", stays in the height part
  // and fails the digit test below.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  long sides[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
  const long limits[2] = {LARGE_IMAGE_WIDTH, PICTURE_HEIGHT_LIMIT};
  for (int i = 0; i < 2; ++i) {
    // Five digits at most keep the sum at 99999 or less, so it cannot overflow. An empty part
    // passes and leaves its side at 0, which is how "1920x" comes to mean the same as "1920x0".
    if (parts[i].size() > 5) return false;
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return false;
      sides[i] = sides[i] * 10 + (c - '0');
    }
    if (sides[i] > limits[i]) return false;
  }
  // One side may be 0, but not both: a lone "x" and "0x0" end here.
  if (sides[0] == 0 && sides[1] == 0) return false;
  width = static_cast<std::uint16_t>(sides[0]);
  height = static_cast<std::uint16_t>(sides[1]);
  return true;
}

// The parsed numbers are dropped here, because a validator can only accept the text with an empty
// string or refuse it with a message.
const CLI::Validator RESIZE(
    [](std::string& text) {
      std::uint16_t w = 0, h = 0;
      return ParseResize(text, w, h) ? std::string()
                                     : "\"" + text +
                                           "\" is not WIDTHxHEIGHT (1920x1080, 1920x0 or x1080; "
                                           "width up to 16383, height up to 65535)";
    },
    "WxH");

const CLI::Validator CHANNELS(
    [](std::string& text) {
      return ParseChannels(text) < 0
                 ? "\"" + text + "\" is not a set of the letters r, g, b or none"
                 : std::string();
    },
    "CHANNELS");
}  // namespace

void AddConversionOptions(CLI::App& sub, ConversionOptions& options) {
  sub.add_option("--left", options.Left,
                 "Channels the left eye feeds: letters of r, g, b (r, gb, rgb ...) or none")
      ->check(CHANNELS)
      ->capture_default_str();
  sub.add_option("--right", options.Right, "Channels the right eye feeds")
      ->check(CHANNELS)
      ->capture_default_str();
  sub.add_option("--weights", options.Weights, "Grey weights of red, green and blue, 0..100 each")
      ->delimiter(',')
      ->expected(3)
      // No more arguments than values: "0,100" followed by the files takes none of them, also
      // when OUTPUT is left out (STEREO OUTPUT).
      ->allow_extra_args(false)
      ->check(CLI::Range(0, 100))
      ->type_name("R,G,B")
      ->default_str("30,59,11");
  sub.add_option(
         "--intensity", options.Intensity,
         "Intensity of the left and right eye, 0..200 (in a matrix mode: scales each eye's matrix)")
      ->delimiter(',')
      ->expected(2)
      ->allow_extra_args(false)
      ->check(CLI::Range(0, 200))
      ->type_name("L,R")
      ->default_str("100,100");
  sub.add_option("--offset", options.Offset, "Horizontal offset between the eyes, -50..50")
      ->check(CLI::Range(-50, 50))
      ->capture_default_str();
  // The transform replaces the user's spelling with the listed one, so "16M" is stored as "16m"
  // and MakeConversion can compare exactly. Without the option the text stays empty, which leaves
  // the choice to the output format.
  sub.add_option("--colors", options.Colors,
                 "Output colours: 16m or 256 (default 16m; 256 for formats of indexed colour only)")
      ->transform(CLI::IsMember({"16m", "256"}, CLI::ignore_case));
  sub.add_option("--quality", options.Quality,
                 "JPEG quality (default 92); for WebP output it asks for lossy at that quality "
                 "(default lossless)")
      ->check(CLI::Range(1, 100));
  sub.add_option("--resize", options.Resize,
                 "Scale both eyes to WxH before generation; 0 or a missing side keeps the aspect "
                 "ratio (1920x0, x1080)")
      ->check(RESIZE);
  // The range starts at 1, so 0 cannot be typed and remains the sign that the option was not
  // given.
  sub.add_option("--threads", options.Threads,
                 "Threads the work runs on, the pairs of a batch and the bands of a large "
                 "picture together (default, and at most: the processors this program may use)")
      ->check(CLI::Range(1, 4096));
  AddModeOptions(sub, options.Modes);
  // The pointer is kept so that --align below can exclude this option: a shift is either given or
  // searched for.
  CLI::Option* vshift =
      sub.add_option("--vshift", options.VerticalShift,
                     "Rows the right eye moves down (negative: up), smaller than the height")
          ->check(CLI::Range(-65535, 65535))
          ->capture_default_str();
  sub.add_flag("--crop", options.Crop,
               "Keep only the columns and rows both eyes cover after the offset and shift");
  // As with --colors, the stored text takes the listed spelling: "CENTER" becomes "center", the
  // only value MakeConversion turns into FIT_CENTER.
  sub.add_option("--fit", options.Fit,
                 "How eyes of different sizes meet: top-left, or center (the larger one loses "
                 "half the difference at its left and top)")
      ->transform(CLI::IsMember({"top-left", "center"}, CLI::ignore_case))
      ->capture_default_str();
  sub.add_flag("--align", options.Align,
               "Find the vertical shift that lines the right eye up with the left")
      ->excludes(vshift);
  sub.add_option("--ghost", options.Ghost,
                 "Ghost compensation: the share of the other eye's picture that the left and the "
                 "right eye see through the glasses, in percent, 0..50 (orvanel-cli calibrate "
                 "measures it)")
      ->delimiter(',')
      ->expected(2)
      ->allow_extra_args(false)
      ->check(CLI::Range(0.0, GHOST_LEAK_LIMIT))
      ->type_name("KL,KR")
      ->default_str("0,0");
}

// The vectors are indexed without a size check, so Weights needs three entries and Intensity and
// Ghost two each, as the defaults and expected() provide. On false the record may be untouched or
// already filled, depending on which check failed, so the caller must not use it.
bool MakeConversion(const ConversionOptions& options, const ImageFormat& output,
                    Conversion& conversion, std::string& problem) {
  // The parser admits no negative weight, so the sum is 0 only when all three are. "0,100,0" is
  // fine.
  if (options.Weights[0] + options.Weights[1] + options.Weights[2] == 0) {
    problem = "--weights: at least one of the three grey weights must be above 0";
    return false;
  }
  for (double leak : options.Ghost) {
    // Written so that a leak that is not a number is refused too.
    if (!(leak >= 0 && leak <= GHOST_LEAK_LIMIT)) {
      problem = "--ghost: each leak must be a percentage of 0 to 50";
      return false;
    }
  }
  // Without --colors the format decides. "256" gives false for every format, while "16m" gives
  // true and is refused below if the format holds only 8-bit pictures.
  const bool trueColor =
      options.Colors.empty() ? !output.EightBitOutputOnly : options.Colors == "16m";
  if (trueColor && output.EightBitOutputOnly) {
    problem = std::string("--colors 16m: ") + output.Name + " files hold 256 colours at most";
    return false;
  }
  // The reset gives every field not set below its default, whatever the caller's record held
  // before.
  conversion = Conversion{};
  GreyRule& grey = conversion.Grey;
  // The CHANNELS validator has ruled out -1, which this cast would turn into 255. The weights, up
  // to 100, and the intensities, up to 200, fit a byte as well.
  grey.LeftMask = static_cast<std::uint8_t>(ParseChannels(options.Left));
  grey.RightMask = static_cast<std::uint8_t>(ParseChannels(options.Right));
  grey.RedScale = static_cast<std::uint8_t>(options.Weights[0]);
  grey.GreenScale = static_cast<std::uint8_t>(options.Weights[1]);
  grey.BlueScale = static_cast<std::uint8_t>(options.Weights[2]);
  conversion.LeftIntensity = static_cast<std::uint8_t>(options.Intensity[0]);
  conversion.RightIntensity = static_cast<std::uint8_t>(options.Intensity[1]);
  conversion.TrueColor = trueColor;
  conversion.Offset = options.Offset;
  conversion.Frame.VerticalShift = options.VerticalShift;
  conversion.Frame.Fit = options.Fit == "center" ? FIT_CENTER : FIT_TOP_LEFT;
  conversion.Frame.Crop = options.Crop;
  conversion.Frame.Align = options.Align;
  conversion.Ghost = {options.Ghost[0], options.Ghost[1]};
  conversion.Quality = options.Quality;
  // --threads sizes the one pool; every picture may use all of it.
  conversion.Threads = 0;
  if (!options.Resize.empty()) {
    std::uint16_t width = 0, height = 0;
    // The result can be ignored because the RESIZE validator has accepted the same text. For
    // "x1080" this gives width 0 and height 1080, the 0 marking the side that follows the aspect
    // ratio.
    ParseResize(options.Resize, width, height);
    conversion.ResizeWidth = width;
    conversion.ResizeHeight = height;
  }
  // The mode options come last, on a record whose other fields are set, and their verdict is the
  // answer of the whole function.
  return ApplyModeOptions(options.Modes, conversion, problem);
}
