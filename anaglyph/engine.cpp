/*
 * Builds one anaglyph picture from two eyes. Everything that can be refused from the settings and
 * sizes is checked first; then the layout is fixed: common size, corner in each eye, vertical
 * shift (given or found by alignment) and the area kept. The output rows are split into bands that
 * run in parallel, each reading the shared eyes, rules and layout and writing only its own rows. A
 * row is combined from both eyes, cut to the kept columns and then compensated for ghosting.
 */
#include "anaglyph/engine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image/work_pool.h"

// Only one of rule.Matrix and rule.Grey is filled; MatrixMode tells which, and the other keeps its
// zero or default state.
Result<AnaglyphRowRule> MakeAnaglyphRowRule(const Conversion& conversion) {
  AnaglyphRowRule rule{};
  rule.MatrixMode = conversion.Mode.Mode != MODE_GRAY;
  if (rule.MatrixMode) {
    if (!MakeMatrixRowRule(conversion, rule.Matrix)) {
      return MakeError(IMG_ERR_FORMAT, {}, "the mode has no matrix for these glasses");
    }
  } else if (!MakeGreyRowRule(conversion, rule.Grey)) {
    return MakeError(IMG_ERR_FORMAT, {}, "all three grey weights are 0");
  }
  return rule;
}

Result<GhostRule> MakeConversionGhostRule(const Conversion& conversion) {
  const EyeChannelSets eyes = GhostChannels(conversion);
  GhostRule rule;
  if (!MakeGhostRule(conversion.Ghost.LeftLeak, conversion.Ghost.RightLeak, eyes.Left, eyes.Right,
                     rule)) {
    return MakeError(IMG_ERR_FORMAT, {}, "the ghost leaks must lie between 0 and 50 percent");
  }
  return rule;
}

namespace {

// Where the anaglyph's rows come from: both eyes cut to their common size at their corners
// (FIT_TOP_LEFT) or centres, the right eye moved down by Shift rows, and of that anaglyph the
// rows and columns of Area.
struct PairLayout {
  std::uint32_t Width = 0, Height = 0;  // the common size
  // Where the common area starts in each eye, in that eye's own pixels.
  std::uint32_t LeftX = 0, LeftY = 0, RightX = 0, RightY = 0;
  int Shift = 0;
  FrameArea Area;
};

// Computes output rows first up to but not including last. Rows of out count from the top of Area,
// so Area.Top is added before either eye is read.
void ComputeBand(const Image& left, const Image& right, const PairLayout& p,
                 const AnaglyphRowRule& rule, const GhostRows& ghost, Image& out,
                 std::uint32_t first, std::uint32_t last) {
  // Only cut columns need the detour through a full row; cut rows are simply never computed.
  const bool cut = p.Area.Left != 0 || p.Area.Width != p.Width;
  // A row of the common width: black for the right eye's rows that the shift leaves empty, and
  // the whole anaglyph row before the crop keeps its columns.
  std::vector<std::uint8_t> black, whole;
  // resize fills with zeros, which makes the row black. Without a shift the source row is always
  // inside the picture and the buffer is not needed.
  if (p.Shift != 0) black.resize(3 * std::size_t{p.Width});
  if (cut) whole.resize(3 * std::size_t{p.Width});
  for (std::uint32_t y = first; y < last; ++y) {
    const std::uint32_t row = p.Area.Top + y;
    const std::uint8_t* l = left.Row(p.LeftY + row) + 3 * std::size_t{p.LeftX};
    // Signed and wide, because the shift can lead above the first row: with Shift 3, row 1 gives
    // -2 and takes black, row 5 takes the right eye's row 2.
    const long long source = static_cast<long long>(row) - p.Shift;
    const std::uint8_t* r =
        source < 0 || source >= p.Height
            ? black.data()
            : right.Row(p.RightY + static_cast<std::uint32_t>(source)) + 3 * std::size_t{p.RightX};
    std::uint8_t* target = out.Row(y);
    if (cut) {
      ComputeAnaglyphRowBy(rule, l, r, whole.data(), p.Width);
      std::memcpy(target, whole.data() + 3 * std::size_t{p.Area.Left},
                  3 * std::size_t{p.Area.Width});
    } else {
      ComputeAnaglyphRowBy(rule, l, r, target, p.Width);
    }
    // Works in place on the kept columns only, so it must follow the copy.
    ghost.Compensate(target, p.Area.Width);
  }
}

}  // namespace

Result<Anaglyph> MakeAnaglyph(const Image& left, const Image& right, const Conversion& conversion) {
  if (left.Empty() || right.Empty()) {
    return MakeError(IMG_ERR_FORMAT, {}, "an eye has no picture");
  }
  Result<AnaglyphRowRule> rule = MakeAnaglyphRowRule(conversion);
  if (!rule) return rule.Failure();
  Result<GhostRule> ghostRule = MakeConversionGhostRule(conversion);
  if (!ghostRule) return ghostRule.Failure();
  const std::string problem =
      FramingProblem(conversion, left.Width(), left.Height(), right.Width(), right.Height());
  if (!problem.empty()) return MakeError(IMG_ERR_FORMAT, {}, problem);

  const Framing& frame = conversion.Frame;
  PairLayout p;
  p.Width = std::min(left.Width(), right.Width());
  p.Height = std::min(left.Height(), right.Height());
  if (frame.Fit == FIT_CENTER) {
    // Halves round down: widths of 1001 and 998 give a common 998, LeftX 1 and RightX 0. The
    // smaller eye always starts at 0.
    p.LeftX = (left.Width() - p.Width) / 2;
    p.LeftY = (left.Height() - p.Height) / 2;
    p.RightX = (right.Width() - p.Width) / 2;
    p.RightY = (right.Height() - p.Height) / 2;
  }

  Anaglyph result;
  FramingDone& done = result.Framing;
  p.Shift = frame.VerticalShift;
  if (frame.Align) {
    // The grey pictures and their pyramids are ordinary memory: without it, no anaglyph.
    try {
      // Both grey planes are taken from the common area, since FindAlignment gives up on planes of
      // different sizes.
      done.Alignment = FindAlignment(ImageGrey(left, p.LeftX, p.LeftY, p.Width, p.Height),
                                     ImageGrey(right, p.RightX, p.RightY, p.Width, p.Height));
    } catch (const std::bad_alloc&) {
      return MakeError(IMG_ERR_NOMEM, {}, "not enough memory to align the eyes");
    }
    // Set once the search has run, even if it found nothing; Rows is 0 then, and the eyes stay
    // unshifted.
    done.Aligned = true;
    // The opposite sign undoes the offset: a right eye found 5 rows too low gets Shift -5, so
    // output row 0 reads its row 5.
    p.Shift = -done.Alignment.Rows;
  }
  done.Shift = p.Shift;
  p.Area = frame.Crop ? CommonArea(p.Width, p.Height, conversion.Offset, p.Shift)
                      : FrameArea{0, 0, p.Width, p.Height};
  if (p.Area.Width == 0 || p.Area.Height == 0) {
    return MakeError(IMG_ERR_FORMAT, {}, "cropping keeps nothing");
  }

  Result<Image> picture = Image::Make(p.Area.Width, p.Area.Height);
  if (!picture) return picture.Failure();
  Image& out = picture.Value();
  const GhostRows ghost(ghostRule.Value(), std::uint64_t{p.Area.Width} * p.Area.Height);
  const std::uint32_t bandRows = AnaglyphBandRows(p.Width);
  // Rounds up so that a remainder gets its own band: 100 rows in bands of 32 give 4, the last
  // holding rows 96 to 99.
  const std::size_t bands = (p.Area.Height + std::size_t{bandRows} - 1) / bandRows;
  try {
    ParallelFor(
        bands,
        [&](std::size_t band) {
          const auto first = static_cast<std::uint32_t>(band * bandRows);
          ComputeBand(left, right, p, rule.Value(), ghost, out, first,
                      std::min(p.Area.Height, first + bandRows));
        },
        conversion.Threads);
  } catch (const std::bad_alloc&) {
    return MakeError(IMG_ERR_NOMEM, {}, "not enough memory");
  }
  result.Picture = std::move(out);
  return result;
}
