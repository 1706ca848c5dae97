// The model applied: the window shift, the rectangle both eyes cover, each eye resampled
// straight into it; and the report of what was done.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "align/alignment.h"

namespace {

cv::Matx33d ToMatx(const Homography& h) {
  return cv::Matx33d(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]);
}

cv::Point2d Map(const cv::Matx33d& h, cv::Point2d p) {
  const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
  return {q[0] / q[2], q[1] / q[2]};
}

// The columns of canvas row v that the eye of size w x h reaches through h: first..last, or
// first > last when none. The picture's outline maps to a convex quadrilateral.
struct Span {
  double First = 1, Last = 0;
};

std::vector<Span> Coverage(const cv::Matx33d& h, double w, double height, int rows) {
  const cv::Point2d corners[4] = {Map(h, {0, 0}), Map(h, {w - 1, 0}), Map(h, {w - 1, height - 1}),
                                  Map(h, {0, height - 1})};
  std::vector<Span> spans(static_cast<std::size_t>(rows));
  for (int v = 0; v < rows; ++v) {
    double first = 1e18, last = -1e18;
    for (int e = 0; e < 4; ++e) {
      const cv::Point2d p = corners[e], q = corners[(e + 1) % 4];
      const double low = std::min(p.y, q.y), high = std::max(p.y, q.y);
      if (v < low - 1e-9 || v > high + 1e-9) continue;
      if (high - low < 1e-9) {
        first = std::min({first, p.x, q.x});
        last = std::max({last, p.x, q.x});
        continue;
      }
      const double x = p.x + (q.x - p.x) * (v - p.y) / (q.y - p.y);
      first = std::min(first, x);
      last = std::max(last, x);
    }
    if (first <= last)
      spans[static_cast<std::size_t>(v)] = {std::ceil(first - 1e-6), std::floor(last + 1e-6)};
  }
  return spans;
}

// The largest axis-parallel rectangle inside both convex outlines. For rows v0 and v1 the
// widest band between them is limited at those two rows only (the outlines are convex), so
// every pair of rows is tried; tall pictures on a coarse grid first, then around its best.
cv::Rect LargestCommonRectangle(const std::vector<Span>& a, const std::vector<Span>& b, int width) {
  const int rows = static_cast<int>(a.size());
  std::vector<int> first(a.size()), last(a.size());
  for (std::size_t v = 0; v < a.size(); ++v) {
    first[v] = static_cast<int>(std::max({a[v].First, b[v].First, 0.0}));
    last[v] = static_cast<int>(std::min({a[v].Last, b[v].Last, width - 1.0}));
  }
  long long best = 0;
  cv::Rect rect;
  const auto tryRows = [&](int v0, int v1) {
    const int l =
        std::max(first[static_cast<std::size_t>(v0)], first[static_cast<std::size_t>(v1)]);
    const int r = std::min(last[static_cast<std::size_t>(v0)], last[static_cast<std::size_t>(v1)]);
    if (r < l) return;
    const long long area = static_cast<long long>(r - l + 1) * (v1 - v0 + 1);
    if (area > best) {
      best = area;
      rect = cv::Rect(l, v0, r - l + 1, v1 - v0 + 1);
    }
  };
  const int step = std::max(1, rows / 1024);
  for (int v0 = 0; v0 < rows; v0 += step) {
    for (int v1 = rows - 1; v1 >= v0; v1 -= step) tryRows(v0, v1);
  }
  if (step > 1 && best > 0) {
    const cv::Rect coarse = rect;
    const int bottom = coarse.y + coarse.height - 1;
    for (int v0 = std::max(0, coarse.y - step); v0 <= std::min(rows - 1, coarse.y + step); ++v0) {
      for (int v1 = std::max(v0, bottom - step); v1 <= std::min(rows - 1, bottom + step); ++v1) {
        tryRows(v0, v1);
      }
    }
  }
  return rect;
}

bool IsWholeShift(const cv::Matx33d& h) {
  const auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-9; };
  return std::abs(h(0, 0) - 1) < 1e-12 && std::abs(h(1, 1) - 1) < 1e-12 && h(0, 1) == 0 &&
         h(1, 0) == 0 && h(2, 0) == 0 && h(2, 1) == 0 && whole(h(0, 2)) && whole(h(1, 2));
}

cv::Mat Wrap(const Image& image) {
  return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_8UC3,
                 const_cast<std::uint8_t*>(image.Row(image.Height() - 1)), image.Stride());
}

// The eye through h (already relative to the output's corner) into a new picture of size.
Result<Image> Resample(const Image& eye, const cv::Matx33d& h, cv::Size size, bool edgesKept) {
  Result<Image> made =
      Image::Make(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height));
  if (!made) return made;
  cv::Mat source = Wrap(eye), target = Wrap(made.Value());
  if (IsWholeShift(h)) {
    // Whole rows and columns: the pixels as they are; what the eye does not reach stays black.
    const int dx = static_cast<int>(std::round(h(0, 2))),
              dy = static_cast<int>(std::round(h(1, 2)));
    const cv::Rect from =
        cv::Rect(0, 0, source.cols, source.rows) & cv::Rect(-dx, -dy, size.width, size.height);
    if (from.area() > 0) source(from).copyTo(target(from + cv::Point(dx, dy)));
    return made;
  }
  // Inside a cut, the outermost pixels are resampled from the edge repeated, not from black.
  const int border = edgesKept ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT;
  if (h(2, 0) == 0 && h(2, 1) == 0) {
    const cv::Matx23d affine(h(0, 0), h(0, 1), h(0, 2), h(1, 0), h(1, 1), h(1, 2));
    cv::warpAffine(source, target, affine, size, cv::INTER_CUBIC, border);
  } else {
    cv::warpPerspective(source, target, h, size, cv::INTER_CUBIC, border);
  }
  return made;
}

}  // namespace

namespace {

Result<AlignedEyes> Apply(const Image& left, const Image& right, const AlignmentModel& model,
                          const AlignOptions& options) {
  if (left.Empty() || right.Empty())
    return MakeError(IMG_ERR_FORMAT, {}, "cannot align: no picture");
  const double width = left.Width();
  double shift = 0;
  if (options.Window == WindowPlacement::Auto) shift = -model.NearDisparity;
  if (options.Window == WindowPlacement::Behind) {
    shift = options.WindowPercent / 100 * width - model.NearDisparity;
  }
  const cv::Matx33d hl = ToMatx(model.Left);
  const cv::Matx33d hr = cv::Matx33d(1, 0, shift, 0, 1, 0, 0, 0, 1) * ToMatx(model.Right);
  const int rows = static_cast<int>(left.Height());
  cv::Rect keep(0, 0, static_cast<int>(left.Width()), rows);
  if (options.Crop) {
    keep = LargestCommonRectangle(Coverage(hl, left.Width(), left.Height(), rows),
                                  Coverage(hr, right.Width(), right.Height(), rows),
                                  static_cast<int>(left.Width()));
    if (keep.area() == 0) {
      return MakeError(IMG_ERR_FORMAT, {}, "cannot align: the eyes have no rectangle in common");
    }
  }
  const cv::Matx33d corner(1, 0, -keep.x, 0, 1, -keep.y, 0, 0, 1);
  AlignedEyes eyes;
  Result<Image> l = Resample(left, corner * hl, keep.size(), options.Crop);
  if (!l) return l.Failure();
  Result<Image> r = Resample(right, corner * hr, keep.size(), options.Crop);
  if (!r) return r.Failure();
  eyes.Left = std::move(l).Value();
  eyes.Right = std::move(r).Value();
  eyes.WindowShift = shift;
  AlignmentReport& report = eyes.Report;
  report.Model = model.Kind;
  report.Inliers = model.Inliers;
  report.RotationDegrees = model.RotationDegrees;
  report.Scale = model.Scale;
  report.VerticalShift = model.VerticalShift;
  report.ResidualBefore = model.ResidualBefore;
  report.ResidualAfter = model.ResidualAfter;
  report.NearParallaxPercent = (model.NearDisparity + shift) / width * 100;
  report.FarParallaxPercent = (model.FarDisparity + shift) / width * 100;
  report.WindowShift = shift;
  report.Warnings = model.Warnings;
  if (report.FarParallaxPercent > options.MaxParallaxPercent) {
    report.Warnings.push_back("the far points' parallax of " +
                              ShownFigure("%.1f", report.FarParallaxPercent) +
                              "% of the width is more than the comfortable " +
                              ShownFigure("%.1f", options.MaxParallaxPercent) + "%");
  }
  return eyes;
}

}  // namespace

Result<AlignedEyes> ApplyAlignment(const Image& left, const Image& right,
                                   const AlignmentModel& model, const AlignOptions& options) {
  try {
    LimitOpenCvThreads(options.Threads);
    return Apply(left, right, model, options);
  } catch (const cv::Exception& e) {
    return MakeError(IMG_ERR_FORMAT, {}, std::string("cannot align: ") + e.err);
  } catch (const std::bad_alloc&) {
    return MakeError(IMG_ERR_NOMEM, {}, "cannot align: not enough memory");
  }
}
