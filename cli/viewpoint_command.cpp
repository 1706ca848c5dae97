// orvanel-cli viewpoint --camera X,Y,Z --focus X,Y,Z [--distance D] [--angle A]: where the left
// and right cameras of a stereo pair stand, by the desktop program's viewpoint calculator.
#include <cstdio>

#include "anaglyph/viewpoint.h"
#include "cli/cli_common.h"
#include "cli/finite_check.h"

namespace {

// Filled by the parser; the two scalars keep their defaults when their options are absent.
struct ViewpointArguments {
  std::vector<float> Camera;
  std::vector<float> Focus;
  float Distance = DEFAULT_FOCUS_DISTANCE;
  float Angle = DEFAULT_CONVERGENCE_ANGLE;
};
// At file scope because the options keep references to these members, and parsing writes through
// them after Define has returned.
ViewpointArguments arguments;

void Define(CLI::App& sub) {
  // The delimiter splits 1,2,3 into the three values that expected(3) asks for. Together with
  // required() this lets Run index 0 to 2 without a size check.
  sub.add_option("--camera", arguments.Camera, "The one camera's position")
      ->delimiter(',')
      ->expected(3)
      ->check(FINITE)
      ->type_name("X,Y,Z")
      ->required();
  sub.add_option("--focus", arguments.Focus, "The point of focus (its Y plays no part)")
      ->delimiter(',')
      ->expected(3)
      ->check(FINITE)
      ->type_name("X,Y,Z")
      ->required();
  // Only finiteness is checked by the parser here, for the distance and the angle alike.
  sub.add_option("--distance", arguments.Distance, "Focus distance factor, above 0 and below 999")
      ->check(FINITE)
      ->capture_default_str();
  sub.add_option("--angle", arguments.Angle, "Convergence angle in degrees, above 0 and below 45")
      ->check(FINITE)
      ->capture_default_str();
}

// The three labels of one eye on one line, without the trailing spaces.
std::string EyeLine(const char* title, float x, float y, float z) {
  // The title is joined first, so the trimming below can reach it only if all three labels are
  // blank.
  std::string line =
      title + ViewpointLabel('X', x) + ViewpointLabel('Y', y) + ViewpointLabel('Z', z);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// An undefined view still prints its fixed text on standard output, where a result would stand;
// the reason goes to standard error and the exit code tells the two cases apart.
int Run() {
  // Focus[1], the Y of the focus, is left out of the input.
  const ViewpointInput input{arguments.Camera[0], arguments.Camera[1], arguments.Camera[2],
                             arguments.Focus[0],  arguments.Focus[2],  arguments.Distance,
                             arguments.Angle};
  ViewpointEyes eyes{};
  if (!CalculateViewpoint(input, eyes)) {
    std::printf("%s\n", VIEWPOINT_UNDEFINED);
    // Flushed before the reason is written, so that the two lines keep their order when both
    // streams go to one place.
    std::fflush(stdout);
    const char* reason = UndefinedViewpointReason(input);
    std::fprintf(stderr, "%s: the view is undefined: %s\n", CLI_NAME,
                 reason != nullptr ? reason : "no direction from the camera to the focus");
    return EXIT_FAILED;
  }
  std::printf("%s\n", EyeLine("Left eye:  ", eyes.LeftX, eyes.LeftY, eyes.LeftZ).c_str());
  std::printf("%s\n", EyeLine("Right eye: ", eyes.RightX, eyes.RightY, eyes.RightZ).c_str());
  std::fflush(stdout);
  return EXIT_DONE;
}

const CommandRegistrar registrar({"viewpoint",
                                  "Where the left and right cameras of a stereo pair stand", Define,
                                  Run});

}  // namespace
