// Geometric alignment of a stereo pair: features matched on reduced copies of both eyes, a model
// of how the right eye sits against the left (whole rows, a similarity, or an uncalibrated
// rectification of both eyes), the model applied to the full pictures with a cubic resampler,
// both eyes cut to the rectangle they both cover, and the stereo window placed by a horizontal
// shift of the right eye. Horizontal disparity is the right eye's column minus the left's:
// negative in front of the screen, positive behind it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/outcome.h"

enum class AlignModelKind : std::uint8_t {
  None,        // nothing moved; the pair is only measured (for the window and the report)
  Rows,        // whole rows of the right eye
  Similarity,  // rotation, scale and vertical shift of the right eye
  Full,        // an uncalibrated rectification of both eyes
  Auto,        // the simplest of the three whose residual is within 0.1 px of the full one's
};

enum class WindowPlacement : std::uint8_t {
  Keep,    // no horizontal shift
  Auto,    // the nearest points at the screen, nothing in front of it
  Behind,  // the nearest points WindowPercent of the width behind the screen
};

struct AlignOptions {
  AlignModelKind Model = AlignModelKind::Auto;
  bool Crop = true;  // cut both eyes to the rectangle they both cover; false: the left's canvas
  WindowPlacement Window = WindowPlacement::Keep;
  double WindowPercent = 0;
  double MaxParallaxPercent = 100.0 / 30;  // the far points' comfort limit, % of the width
  std::uint32_t FeatureSide = 1500;        // long side of the copies features are found on
  unsigned Threads = 0;  // processors OpenCV may use (a batch worker's share); 0: all of them
};

// A 3 x 3 homography, row-major, from an eye's picture to the aligned canvas, in coordinates of
// rows as memory holds them (bottom-up: row 0 of these coordinates is the picture's last row).
using Homography = std::array<double, 9>;

struct AlignmentModel {
  AlignModelKind Kind = AlignModelKind::None;  // never Auto
  std::uint32_t Width = 0, Height = 0;         // the canvas: the left eye's size
  Homography Left{1, 0, 0, 0, 1, 0, 0, 0, 1};
  Homography Right{1, 0, 0, 0, 1, 0, 0, 0, 1};
  int Inliers = 0;             // matched points the model was fitted to and measured on
  double RotationDegrees = 0;  // of the right eye against the left, counterclockwise
  double Scale = 1;
  double VerticalShift = 0;   // rows the right eye moves down (negative: up)
  double ResidualBefore = 0;  // RMS vertical disparity of the inliers, px, before and after
  double ResidualAfter = 0;
  // Horizontal disparity of the inliers after the model: the 2nd (nearest) and 98th percentiles.
  double NearDisparity = 0;
  double FarDisparity = 0;
  std::vector<std::string> Warnings;  // "the eyes look swapped", a model given up ...
};

// The model that lines right up with left. Fails with a cause the user reads ("cannot align: 9
// matching points", "cannot align: ... does not improve") when no model can be trusted.
Result<AlignmentModel> EstimateAlignment(const Image& left, const Image& right,
                                         const AlignOptions& options);

// What alignment did, for the report line and the JSON record.
struct AlignmentReport {
  AlignModelKind Model = AlignModelKind::None;
  int Inliers = 0;
  double RotationDegrees = 0, Scale = 1, VerticalShift = 0;
  double ResidualBefore = 0, ResidualAfter = 0;
  double NearParallaxPercent = 0, FarParallaxPercent = 0;  // after the window shift
  double WindowShift = 0;  // columns the right eye moved right for the window
  std::vector<std::string> Warnings;
};

struct AlignedEyes {
  Image Left, Right;
  double WindowShift = 0;
  AlignmentReport Report;
};

// model applied to the two eyes (of the sizes it was estimated on, or a pair of the same sizes
// when one model serves a batch), the window placed as options ask.
Result<AlignedEyes> ApplyAlignment(const Image& left, const Image& right,
                                   const AlignmentModel& model, const AlignOptions& options);

// What a conversion asks of alignment (Conversion::Alignment): the offsets given in percent, and
// the model to estimate or the one to apply.
struct EyeAlignment {
  bool Align = false;    // estimate (or take Model) and apply; false: only the offsets are fitted
  bool Require = false;  // a pair that cannot be aligned fails; otherwise it goes on as it is
  AlignOptions Options;  // Threads 0: the conversion's share
  std::optional<double> OffsetPercent;  // of the narrower eye's width
  std::optional<double> ShiftPercent;   // of the lower eye's height
  // A model found before (a batch's --align-once): applied to every pair in place of estimating.
  std::optional<Result<AlignmentModel>> Model;
};

// True where the program has alignment on OpenCV; orvanel-cli hands a conversion that aligns
// over to orvanel-cli-full, which has it.
bool AlignmentInProgram();

// OpenCV's threads for the loops of EstimateAlignment and ApplyAlignment; 0 leaves them as they
// are.
void LimitOpenCvThreads(unsigned threads);

// "rows", "similarity", "full", "none".
const char* AlignModelName(AlignModelKind kind);
// "aligned (similarity): 812 inliers, rotation -0.52 deg, ..." on one line.
std::string AlignmentLine(const AlignmentReport& report);
// The same as one JSON object; extra fields (such as the files) go first, already encoded.
std::string AlignmentJson(const AlignmentReport& report, const std::string& leadingFields = {});
// value as the printf format shows it, a value that rounds to 0 without a minus sign.
std::string ShownFigure(const char* format, double value);
// text as a JSON string, quotes included.
std::string JsonString(const std::string& text);
