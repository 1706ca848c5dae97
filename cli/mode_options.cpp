/*
 * Defines --mode, --glasses and --matrix and turns them into a conversion's ModeChoice. While
 * parsing, CLI11 checks each value and keeps --matrix apart from the other two; ApplyModeOptions
 * afterwards judges the remaining combinations and reports a refused one in problem.
 * AddModeOptions must run after --left, --right and --weights are defined on the same subcommand,
 * because it looks them up by name and keeps the pointers.
 */
#include "cli/mode_options.h"

#include <cctype>
#include <cmath>

#include "anaglyph/modes.h"

namespace {

// Names must be in lower case: Find lowers only the user's text before comparing.
struct Named {
  const char* Name;
  std::uint8_t Value;
};
constexpr Named MODE_NAMES[] = {{"gray", MODE_GRAY},
                                {"half-color", MODE_HALF_COLOR},
                                {"color", MODE_COLOR},
                                {"dubois", MODE_DUBOIS}};
constexpr Named GLASSES_NAMES[] = {{"red-blue", GLASSES_RED_BLUE},
                                   {"red-green", GLASSES_RED_GREEN},
                                   {"red-cyan", GLASSES_RED_CYAN},
                                   {"green-magenta", GLASSES_GREEN_MAGENTA},
                                   {"amber-blue", GLASSES_AMBER_BLUE}};

std::string Lower(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

template <std::size_t N>
int Find(const Named (&names)[N], const std::string& text) {
  for (const Named& n : names) {
    if (Lower(text) == n.Name) return n.Value;
  }
  // Values are 8 bits wide, so -1 in an int cannot be mistaken for one.
  return -1;
}

template <std::size_t N>
std::string List(const Named (&names)[N]) {
  std::string list;
  for (const Named& n : names) list += std::string(list.empty() ? "" : ", ") + n.Name;
  return list;
}

std::string CodeList() {
  std::string list;
  for (const ModeCode& c : ModeCodes) list += std::string(list.empty() ? "" : ", ") + c.Code;
  return list;
}

const char* NameOf(std::uint8_t value, const Named* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i].Value == value) return names[i].Name;
  }
  return "?";
}

}  // namespace

void AddModeOptions(CLI::App& sub, ModeOptions& options) {
  // An option the subcommand lacks gives nullptr here, which ApplyModeOptions treats as not given.
  options.Left = sub.get_option_no_throw("--left");
  options.Right = sub.get_option_no_throw("--right");
  options.Weights = sub.get_option_no_throw("--weights");
  CLI::Option* mode =
      sub.add_option("--mode", options.Mode,
                     "Anaglyph: " + List(MODE_NAMES) +
                         " (with --glasses), or one of ffmpeg's "
                         "stereo3d codes " +
                         CodeList())
          ->check(
              [](const std::string& text) {
                return Find(MODE_NAMES, text) >= 0 || FindModeCode(Lower(text).c_str()) != nullptr
                           ? std::string()
                           : "\"" + text + "\" is no mode (modes: " + List(MODE_NAMES) +
                                 "; codes: " + CodeList() + ")";
              },
              "MODE")
          ->capture_default_str();
  CLI::Option* glasses =
      sub.add_option("--glasses", options.Glasses,
                     "Glasses: " + List(GLASSES_NAMES) +
                         " (default: the masks of --left and --right for gray, red-cyan otherwise)")
          ->check(
              [](const std::string& text) {
                return Find(GLASSES_NAMES, text) >= 0
                           ? std::string()
                           : "\"" + text + "\" are no glasses (glasses: " + List(GLASSES_NAMES) +
                                 ")";
              },
              "GLASSES");
  sub.add_option("--matrix", options.Matrix,
                 "A matrix pair of one's own: the left eye's 3 x 3 then the right eye's, rows "
                 "output red, green, blue, columns the eye's red, green, blue; -8..8 each")
      ->delimiter(',')
      ->expected(18)
      ->allow_extra_args(false)
      ->check(CLI::Range(-8.0, 8.0))
      ->type_name("A1,...,A18")
      ->excludes(mode)
      ->excludes(glasses);
}

bool ApplyModeOptions(const ModeOptions& options, Conversion& conversion, std::string& problem) {
  // Starts from a fresh choice, so nothing of an earlier mode or matrix stays behind.
  conversion.Mode = ModeChoice{};
  ModeChoice& m = conversion.Mode;
  const int glasses = options.Glasses.empty() ? -1 : Find(GLASSES_NAMES, options.Glasses);
  auto given = [](const CLI::Option* option) { return option != nullptr && option->count() > 0; };

  // The matrix is tested before the mode, because --mode has a default that may stand in
  // options.Mode even when the user gave only --matrix.
  if (!options.Matrix.empty()) {
    m.Mode = MODE_MATRIX;
    for (int o = 0; o < 3; ++o) {
      for (int i = 0; i < 3; ++i) {
        // The 18 numbers run row by row, the left eye's nine first: output green (o = 1) from the
        // eye's blue (i = 2) is entry 5 for the left eye and 14 for the right.
        m.Matrix.Left[o][i] = MatrixCoefficient(options.Matrix[3 * o + i]);
        m.Matrix.Right[o][i] = MatrixCoefficient(options.Matrix[9 + 3 * o + i]);
      }
    }
  } else if (const ModeCode* code = FindModeCode(Lower(options.Mode).c_str())) {
    // A code fixes both matrix and glasses, so --glasses is refused even when it names the same
    // pair.
    if (glasses >= 0) {
      problem = "--glasses: the code " + std::string(code->Code) + " names its glasses itself";
      return false;
    }
    m.Mode = MODE_MATRIX;
    m.Glasses = code->Glasses;
    m.Matrix = code->Matrix;
  } else {
    // Codes were taken by the branch above and the option's check refuses other unknown names, so
    // a checked --mode is found here; a -1 would turn into 255 in the cast.
    m.Mode = static_cast<std::uint8_t>(Find(MODE_NAMES, options.Mode));
    if (m.Mode == MODE_GRAY) {
      if (glasses < 0) return true;  // the masks of --left and --right
      // --glasses sets the same two masks that --left and --right choose, so only one of the two
      // ways may be used. --weights stays allowed, as both successful gray paths return before the
      // loop at the end.
      if (given(options.Left) || given(options.Right)) {
        problem = "--glasses: give either the glasses or the channels (--left, --right)";
        return false;
      }
      m.Glasses = static_cast<std::uint8_t>(glasses);
      GlassesMasks(m.Glasses, conversion.Grey.LeftMask, conversion.Grey.RightMask);
      return true;
    }
    m.Glasses = glasses >= 0 ? static_cast<std::uint8_t>(glasses) : GLASSES_RED_CYAN;
    // Called only to learn whether this mode exists for these glasses. The matrix is dropped, so m
    // carries just the mode and glasses, unlike the code branch, which stores its matrix.
    AnaglyphMatrix unused;
    if (!NamedModeMatrix(m.Mode, m.Glasses, unused)) {
      problem = "--mode " + Lower(options.Mode) + ": there is no such anaglyph for " +
                NameOf(m.Glasses, GLASSES_NAMES, std::size(GLASSES_NAMES)) +
                " glasses (half-color, color and dubois are made for red-cyan, green-magenta "
                "and amber-blue)";
      return false;
    }
  }
  // A matrix weighs the colours itself; the grey rule's channels and weights do not apply.
  for (const CLI::Option* option : {options.Left, options.Right, options.Weights}) {
    if (given(option)) {
      problem = option->get_name() + ": applies to the gray mode only";
      return false;
    }
  }
  return true;
}

// Ignores case like --glasses itself, and answers -1 for an unknown name, which the caller must
// test before narrowing the value to 8 bits.
int GlassesByName(const std::string& text) {
  return Find(GLASSES_NAMES, text);
}

std::string GlassesNames() {
  return List(GLASSES_NAMES);
}
