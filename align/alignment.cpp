#include "align/alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <optional>
#include <tuple>

#include "anaglyph/align.h"

namespace {

// Fewer matches than this say nothing about the pair: chance alone pairs a dozen points.
constexpr int MIN_INLIERS = 20;
// auto takes a simpler model when its residual is within this of the full model's (px).
constexpr double AUTO_TOLERANCE = 0.1;
// A pair already this well lined up is left alone when no model improves it (px).
constexpr double LINED_UP = 0.5;

// The picture's rows as memory holds them, bottom row first: no copy.
cv::Mat Wrap(const Image& image) {
  return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_8UC3,
                 const_cast<std::uint8_t*>(image.Row(image.Height() - 1)), image.Stride());
}

Homography FromMatx(const cv::Matx33d& m) {
  Homography h;
  for (int i = 0; i < 9; ++i) h[static_cast<std::size_t>(i)] = m.val[i] / m.val[8];
  return h;
}

cv::Point2d Map(const cv::Matx33d& h, cv::Point2d p) {
  const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
  return {q[0] / q[2], q[1] / q[2]};
}

std::vector<cv::Point2d> MapAll(const cv::Matx33d& h, const std::vector<cv::Point2d>& points) {
  std::vector<cv::Point2d> mapped;
  mapped.reserve(points.size());
  for (const cv::Point2d& p : points) mapped.push_back(Map(h, p));
  return mapped;
}

double RmsVertical(const std::vector<cv::Point2d>& left, const std::vector<cv::Point2d>& right) {
  if (left.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const double d = right[i].y - left[i].y;
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(left.size()));
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = share * static_cast<double>(values.size() - 1);
  const std::size_t low = static_cast<std::size_t>(std::floor(at));
  const std::size_t high = std::min(values.size() - 1, low + 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

std::vector<double> HorizontalDisparities(const std::vector<cv::Point2d>& left,
                                          const std::vector<cv::Point2d>& right) {
  std::vector<double> d(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) d[i] = right[i].x - left[i].x;
  return d;
}

struct Grey {
  cv::Mat Full;      // memory order, one byte a pixel
  cv::Mat Reduced;   // at most FeatureSide on its long side
  double Scale = 1;  // Reduced = Full * Scale
  // The matches are refined on a copy of at most twice FeatureSide: a twentieth of a pixel
  // there is a tenth at most on the full picture, and it halves the time.
  cv::Mat Fine;
  double FineScale = 1;
};

// A point of the full picture on a copy of it reduced by scale, and back (pixel centres).
cv::Point2d Scaled(cv::Point2d p, double scale) {
  return {(p.x + 0.5) * scale - 0.5, (p.y + 0.5) * scale - 0.5};
}

Grey MakeGrey(const Image& image, std::uint32_t side) {
  Grey grey;
  cv::cvtColor(Wrap(image), grey.Full, cv::COLOR_BGR2GRAY);
  const std::uint32_t longSide = std::max(image.Width(), image.Height());
  grey.Reduced = grey.Fine = grey.Full;
  if (side == 0 || longSide <= side) return grey;
  grey.Scale = static_cast<double>(side) / longSide;
  cv::resize(grey.Full, grey.Reduced, cv::Size(), grey.Scale, grey.Scale, cv::INTER_AREA);
  if (longSide > 2 * side) {
    grey.FineScale = 2.0 * side / longSide;
    cv::resize(grey.Full, grey.Fine, cv::Size(), grey.FineScale, grey.FineScale, cv::INTER_AREA);
  }
  return grey;
}

struct Features {
  std::vector<cv::KeyPoint> Points;
  cv::Mat Descriptors;
  int Norm = cv::NORM_HAMMING;
};

// Pictures up to this many pixels are searched with SIFT, which finds the soft detail of small
// pictures that corners miss; larger ones with ORB, which keeps the search within the time of a
// conversion. Either way the matches are refined on the full pictures afterwards.
constexpr int SIFT_PIXELS = 700000;

// The features in one order whatever threads found them, so that the sampling of RANSAC, and
// with it the model, depends on the pictures only.
void Order(Features& f) {
  std::vector<int> order(f.Points.size());
  std::iota(order.begin(), order.end(), 0);
  const auto key = [&](int i) {
    const cv::KeyPoint& k = f.Points[static_cast<std::size_t>(i)];
    return std::make_tuple(k.pt.y, k.pt.x, k.size, k.angle, k.response, k.octave);
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  std::vector<cv::KeyPoint> points;
  cv::Mat descriptors(f.Descriptors.rows, f.Descriptors.cols, f.Descriptors.type());
  for (std::size_t n = 0; n < order.size(); ++n) {
    points.push_back(f.Points[static_cast<std::size_t>(order[n])]);
    f.Descriptors.row(order[n]).copyTo(descriptors.row(static_cast<int>(n)));
  }
  f.Points = std::move(points);
  f.Descriptors = descriptors;
}

Features Detect(const cv::Mat& grey) {
  Features f;
  if (grey.cols * grey.rows <= SIFT_PIXELS) {
    // Soft pictures of little contrast still have their blobs: the threshold is a quarter of
    // the usual one.
    cv::SIFT::create(4000, 3, 0.01)->detectAndCompute(grey, cv::noArray(), f.Points, f.Descriptors);
    f.Norm = cv::NORM_L2;
    Order(f);
    return f;
  }
  // A low corner threshold: the strongest corners are kept first all the same, and soft
  // pictures still have enough of them.
  const int count = std::clamp(grey.cols * grey.rows / 500, 500, 3000);
  cv::Ptr<cv::ORB> orb =
      cv::ORB::create(2 * count, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 19, 5);
  std::vector<cv::KeyPoint> found;
  orb->detect(grey, found);
  // The strongest of each part of a 6 x 6 grid: a model fitted to corners spread over the
  // picture holds at its edges too, where corners of one busy region would say little.
  constexpr int GRID = 6;
  std::vector<std::vector<cv::KeyPoint>> cells(GRID * GRID);
  for (const cv::KeyPoint& k : found) {
    const int cx = std::min(GRID - 1, static_cast<int>(k.pt.x * GRID / grey.cols));
    const int cy = std::min(GRID - 1, static_cast<int>(k.pt.y * GRID / grey.rows));
    cells[static_cast<std::size_t>(cy * GRID + cx)].push_back(k);
  }
  for (std::vector<cv::KeyPoint>& cell : cells) {
    cv::KeyPointsFilter::retainBest(cell, count / (GRID * GRID) + 1);
    f.Points.insert(f.Points.end(), cell.begin(), cell.end());
  }
  orb->compute(grey, f.Points, f.Descriptors);
  Order(f);
  return f;
}

// Matched point pairs in full-picture coordinates.
struct Matches {
  std::vector<cv::Point2d> Left, Right;
};

Matches Match(const Features& left, const Features& right, double leftScale, double rightScale) {
  Matches m;
  if (left.Descriptors.empty() || right.Descriptors.empty()) return m;
  if (left.Norm != right.Norm) return m;
  cv::BFMatcher matcher(left.Norm);
  std::vector<std::vector<cv::DMatch>> pairs;
  matcher.knnMatch(left.Descriptors, right.Descriptors, pairs, 2);
  for (const std::vector<cv::DMatch>& p : pairs) {
    if (p.size() < 2 || p[0].distance > 0.8f * p[1].distance) continue;
    const cv::Point2f l = left.Points[static_cast<std::size_t>(p[0].queryIdx)].pt;
    const cv::Point2f r = right.Points[static_cast<std::size_t>(p[0].trainIdx)].pt;
    m.Left.push_back(Scaled(l, 1 / leftScale));
    m.Right.push_back(Scaled(r, 1 / rightScale));
  }
  return m;
}

Matches Keep(const Matches& m, const std::vector<unsigned char>& mask) {
  Matches kept;
  for (std::size_t i = 0; i < m.Left.size(); ++i) {
    if (mask[i] == 0) continue;
    kept.Left.push_back(m.Left[i]);
    kept.Right.push_back(m.Right[i]);
  }
  return kept;
}

std::vector<cv::Point2f> AsFloat(const std::vector<cv::Point2d>& points) {
  return std::vector<cv::Point2f>(points.begin(), points.end());
}

// The right points refined against the left ones on the full pictures (Lucas-Kanade from the
// matched position): the matches of the reduced copies are good to a pixel there, not better.
Matches Refine(const Matches& m, const Grey& left, const Grey& right) {
  if (m.Left.empty()) return m;
  // Both copies at one scale, or the matches stay as they were found.
  if (left.FineScale != right.FineScale || std::min(left.Fine.cols, left.Fine.rows) < 32 ||
      std::min(right.Fine.cols, right.Fine.rows) < 32) {
    return m;
  }
  const double scale = left.FineScale;
  const cv::Mat& leftFine = left.Fine;
  cv::Mat target = right.Fine;
  std::vector<cv::Point2f> from, to;
  for (std::size_t i = 0; i < m.Left.size(); ++i) {
    from.push_back(Scaled(m.Left[i], scale));
    to.push_back(Scaled(m.Right[i], scale));
  }
  std::vector<unsigned char> status;
  std::vector<float> error;
  const cv::TermCriteria until(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01);
  const double coarse = scale / std::min(left.Scale, right.Scale);
  // Lucas-Kanade wants pictures of one size: the right one on the left's canvas.
  const cv::Size rightSize = target.size();
  if (target.size() != leftFine.size()) {
    cv::Mat canvas = cv::Mat::zeros(leftFine.size(), CV_8U);
    const cv::Rect common =
        cv::Rect(cv::Point(), leftFine.size()) & cv::Rect(cv::Point(), rightSize);
    target(common).copyTo(canvas(common));
    target = canvas;
  }
  cv::calcOpticalFlowPyrLK(leftFine, target, from, to, status, error, cv::Size(21, 21),
                           coarse > 2.5 ? 2 : 1, until, cv::OPTFLOW_USE_INITIAL_FLOW);
  Matches refined;
  const double reach = 2 * coarse + 2;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (status[i] == 0) continue;
    const cv::Point2d moved(to[i].x, to[i].y);
    const cv::Point2d guess = Scaled(m.Right[i], scale);
    if (std::hypot(moved.x - guess.x, moved.y - guess.y) > reach) continue;
    if (moved.x < 0 || moved.y < 0 || moved.x > std::min(rightSize.width, target.cols) - 1 ||
        moved.y > std::min(rightSize.height, target.rows) - 1) {
      continue;
    }
    refined.Left.push_back(m.Left[i]);
    refined.Right.push_back(Scaled(moved, 1 / scale));
  }
  return refined;
}

// Least squares of left.y = b * right.x + a * right.y + c (the vertical half of a similarity
// taking the right eye onto the left); the horizontal disparity stays free.
bool FitVertical(const Matches& m, const std::vector<std::size_t>& use, double& a, double& b,
                 double& c) {
  if (use.size() < 3) return false;
  cv::Mat A(static_cast<int>(use.size()), 3, CV_64F), y(static_cast<int>(use.size()), 1, CV_64F);
  for (std::size_t k = 0; k < use.size(); ++k) {
    const cv::Point2d& r = m.Right[use[k]];
    const int row = static_cast<int>(k);
    A.at<double>(row, 0) = r.y;
    A.at<double>(row, 1) = r.x;
    A.at<double>(row, 2) = 1;
    y.at<double>(row, 0) = m.Left[use[k]].y;
  }
  cv::Mat x;
  if (!cv::solve(A, y, x, cv::DECOMP_SVD)) return false;
  a = x.at<double>(0, 0);
  b = x.at<double>(1, 0);
  c = x.at<double>(2, 0);
  return true;
}

// The similarity as a homography of the right eye, its horizontal translation chosen so that
// the picture's centre keeps its column.
cv::Matx33d SimilarityOf(double a, double b, double c, cv::Point2d centre) {
  const double tx = centre.x - (a * centre.x - b * centre.y);
  return cv::Matx33d(a, -b, tx, b, a, c, 0, 0, 1);
}

// The matches that a vertical similarity explains, after a few rounds that drop the points
// beyond three deviations (and beyond a pixel at least): depth that F allowed but that is a
// mismatch, moving objects.
std::vector<std::size_t> ConsistentSet(const Matches& m, double& a, double& b, double& c) {
  std::vector<std::size_t> use(m.Left.size());
  std::iota(use.begin(), use.end(), std::size_t{0});
  a = 1, b = 0, c = 0;
  for (int round = 0; round < 4; ++round) {
    if (!FitVertical(m, use, a, b, c)) return {};
    std::vector<double> residual(m.Left.size());
    std::vector<double> used;
    for (std::size_t i = 0; i < m.Left.size(); ++i) {
      residual[i] = std::abs(b * m.Right[i].x + a * m.Right[i].y + c - m.Left[i].y);
    }
    for (std::size_t i : use) used.push_back(residual[i]);
    const double limit = std::max(3 * 1.4826 * Percentile(used, 0.5), 1.0);
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < m.Left.size(); ++i) {
      if (residual[i] <= limit) next.push_back(i);
    }
    if (next == use) break;
    use = std::move(next);
  }
  return use;
}

// How far the homography h bends the picture of size w x h: false past the limits that a real
// pair of cameras needs (corners moved by more than an eighth of the diagonal, a scale outside
// 0.8..1.25 or a shear of more than 4 degrees anywhere in the picture).
bool WithinLimits(const cv::Matx33d& h, double width, double height) {
  const double diagonal = std::hypot(width, height);
  const cv::Point2d corners[] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  for (const cv::Point2d& p : corners) {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
    if (q[2] <= 0) return false;
    const cv::Point2d moved = Map(h, p);
    if (std::hypot(moved.x - p.x, moved.y - p.y) > diagonal / 8) return false;
    const double step = diagonal / 100;
    const cv::Point2d dx = Map(h, p + cv::Point2d(step, 0)) - moved;
    const cv::Point2d dy = Map(h, p + cv::Point2d(0, step)) - moved;
    const double sx = std::hypot(dx.x, dx.y) / step, sy = std::hypot(dy.x, dy.y) / step;
    if (sx < 0.8 || sx > 1.25 || sy < 0.8 || sy > 1.25) return false;
    const double cosine = (dx.x * dy.x + dx.y * dy.y) / (sx * sy * step * step);
    if (std::abs(cosine) > std::sin(4 * CV_PI / 180)) return false;
  }
  return true;
}

// The right eye's columns as close to those of the similarity as a map with the given rows
// allows: x' = (p x + q y + r) / w, w the map's own denominator, fitted over a grid.
bool KeepColumns(cv::Matx33d& map, const cv::Matx33d& similarity, cv::Size size) {
  cv::Mat a(81, 3, CV_64F), b(81, 1, CV_64F);
  for (int j = 0, row = 0; j <= 8; ++j) {
    for (int i = 0; i <= 8; ++i, ++row) {
      const cv::Point2d p(size.width * i / 8.0, size.height * j / 8.0);
      const double w = map(2, 0) * p.x + map(2, 1) * p.y + map(2, 2);
      a.at<double>(row, 0) = p.x;
      a.at<double>(row, 1) = p.y;
      a.at<double>(row, 2) = 1;
      b.at<double>(row, 0) = Map(similarity, p).x * w;
    }
  }
  cv::Mat x;
  if (!cv::solve(a, b, x, cv::DECOMP_SVD)) return false;
  map(0, 0) = x.at<double>(0);
  map(0, 1) = x.at<double>(1);
  map(0, 2) = x.at<double>(2);
  return true;
}

// The right eye through a projective map whose rows fit the left's: left.y = (d x + e y + f) /
// (g x + h y + 1) in least squares (linearised, each point weighted by the last denominator), so
// that the keystone of eyes turned towards each other is taken out too.
bool FitProjectiveRows(const Matches& m, const cv::Matx33d& similarity, cv::Size rightSize,
                       cv::Matx33d& map) {
  const int n = static_cast<int>(m.Left.size());
  if (n < 16) return false;
  double g = 0, h = 0;
  cv::Mat solution;
  for (int round = 0; round < 3; ++round) {
    cv::Mat a(n, 5, CV_64F), b(n, 1, CV_64F);
    for (int i = 0; i < n; ++i) {
      const cv::Point2d r = m.Right[static_cast<std::size_t>(i)];
      const double y = m.Left[static_cast<std::size_t>(i)].y;
      const double weight = 1 / (g * r.x + h * r.y + 1);
      const double row[5] = {r.x, r.y, 1, -y * r.x, -y * r.y};
      for (int k = 0; k < 5; ++k) a.at<double>(i, k) = row[k] * weight;
      b.at<double>(i, 0) = y * weight;
    }
    if (!cv::solve(a, b, solution, cv::DECOMP_SVD)) return false;
    g = solution.at<double>(3);
    h = solution.at<double>(4);
  }
  map = cv::Matx33d(1, 0, 0, solution.at<double>(0), solution.at<double>(1), solution.at<double>(2),
                    g, h, 1);
  return KeepColumns(map, similarity, rightSize);
}

// The uncalibrated rectification of both eyes from the fundamental matrix, made as close to
// the left picture as the rows allow (an affine map that keeps rows level, shared by both), and
// the remaining vertical error of the right eye taken out by a similarity. False when it
// cannot be had or bends a picture past the limits.
bool Rectify(const Matches& m, cv::Size leftSize, cv::Size rightSize, const cv::Matx33d& similarity,
             cv::Matx33d& hl, cv::Matx33d& hr) {
  if (m.Left.size() < 16) return false;
  const std::vector<cv::Point2f> l = AsFloat(m.Left), r = AsFloat(m.Right);
  const cv::Mat f = cv::findFundamentalMat(l, r, cv::FM_LMEDS);
  if (f.rows != 3 || f.cols != 3) return false;
  cv::Mat h1, h2;
  if (!cv::stereoRectifyUncalibrated(l, r, f, leftSize, h1, h2, 0)) return false;
  cv::Matx33d left(h1), right(h2);
  // K = [[p q s], [0 e t], [0 0 1]] fitted so that K * left keeps the left picture in place.
  std::vector<cv::Point2d> grid, moved;
  for (int j = 0; j <= 8; ++j) {
    for (int i = 0; i <= 8; ++i) {
      grid.emplace_back(leftSize.width * i / 8.0, leftSize.height * j / 8.0);
    }
  }
  moved = MapAll(left, grid);
  cv::Mat ax(static_cast<int>(grid.size()), 3, CV_64F),
      bx(static_cast<int>(grid.size()), 1, CV_64F);
  cv::Mat ay(static_cast<int>(grid.size()), 2, CV_64F),
      by(static_cast<int>(grid.size()), 1, CV_64F);
  for (std::size_t k = 0; k < grid.size(); ++k) {
    const int row = static_cast<int>(k);
    ax.at<double>(row, 0) = moved[k].x;
    ax.at<double>(row, 1) = moved[k].y;
    ax.at<double>(row, 2) = 1;
    bx.at<double>(row, 0) = grid[k].x;
    ay.at<double>(row, 0) = moved[k].y;
    ay.at<double>(row, 1) = 1;
    by.at<double>(row, 0) = grid[k].y;
  }
  cv::Mat kx, ky;
  if (!cv::solve(ax, bx, kx, cv::DECOMP_SVD) || !cv::solve(ay, by, ky, cv::DECOMP_SVD)) {
    return false;
  }
  const cv::Matx33d k(kx.at<double>(0), kx.at<double>(1), kx.at<double>(2), 0, ky.at<double>(0),
                      ky.at<double>(1), 0, 0, 1);
  left = k * left;
  right = k * right;
  // Rows say nothing of the right eye's columns: they are kept as close to a turn and scale of
  // the right picture as a map that keeps rows level allows, so that depth is not stretched.
  if (!KeepColumns(right, similarity, rightSize)) return false;
  // What is left of the vertical error, as a similarity of the right eye after its map.
  Matches rectified{MapAll(left, m.Left), MapAll(right, m.Right)};
  double a = 1, b = 0, c = 0;
  const std::vector<std::size_t> use = ConsistentSet(rectified, a, b, c);
  if (use.size() < 16) return false;
  const cv::Point2d centre(leftSize.width / 2.0, leftSize.height / 2.0);
  right = SimilarityOf(a, b, c, centre) * right;
  if (!WithinLimits(left, leftSize.width, leftSize.height) ||
      !WithinLimits(right, rightSize.width, rightSize.height)) {
    return false;
  }
  hl = left;
  hr = right;
  return true;
}

// FindAlignment on the rows both eyes have from their top-left corners, top row first.
AlignmentResult SearchRows(const cv::Mat& left, const cv::Mat& right) {
  const int width = std::min(left.cols, right.cols), height = std::min(left.rows, right.rows);
  const auto plane = [&](const cv::Mat& memory) {
    cv::Mat top;
    cv::flip(memory(cv::Rect(0, memory.rows - height, width, height)), top, 0);
    GreyPlane p;
    p.Width = static_cast<std::uint32_t>(width);
    p.Height = static_cast<std::uint32_t>(height);
    p.Values.assign(top.datastart, top.dataend);
    return p;
  };
  return FindAlignment(plane(left), plane(right));
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

namespace {

Result<AlignmentModel> Estimate(const Image& left, const Image& right,
                                const AlignOptions& options) {
  if (left.Empty() || right.Empty())
    return MakeError(IMG_ERR_FORMAT, {}, "cannot align: no picture");
  if (std::min({left.Width(), left.Height(), right.Width(), right.Height()}) < 32) {
    return MakeError(IMG_ERR_FORMAT, {}, "cannot align: the pictures are too small");
  }
  const Grey lg = MakeGrey(left, options.FeatureSide);
  const Grey rg = MakeGrey(right, options.FeatureSide);
  Features lf, rf;
  cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& range) {
    for (int eye = range.start; eye < range.end; ++eye) {
      (eye == 0 ? lf : rf) = Detect(eye == 0 ? lg.Reduced : rg.Reduced);
    }
  });
  Matches matched = Match(lf, rf, lg.Scale, rg.Scale);
  const AlignModelKind asked = options.Model;
  // rows: the whole-picture search of grey pyramids, as it has always worked, on the full
  // pictures; it needs no features, which only measure it then.
  std::optional<cv::Matx33d> searched;
  if (asked == AlignModelKind::Rows) {
    const AlignmentResult found = SearchRows(lg.Full, rg.Full);
    if (!found.Found) {
      return MakeError(IMG_ERR_FORMAT, {}, "cannot align: too little detail to line the rows up");
    }
    // Rows down in the picture are rows up in memory order, which starts at the bottom row.
    const double shift = found.Rows + static_cast<double>(left.Height()) - right.Height();
    searched = cv::Matx33d(1, 0, 0, 0, 1, shift, 0, 0, 1);
  }
  const auto tooFew = [&](std::size_t count) -> Result<AlignmentModel> {
    if (searched) {
      AlignmentModel rows;
      rows.Kind = AlignModelKind::Rows;
      rows.Width = left.Width();
      rows.Height = left.Height();
      rows.Right = FromMatx(*searched);
      rows.VerticalShift = -(*searched)(1, 2);
      return rows;
    }
    return MakeError(IMG_ERR_FORMAT, {},
                     "cannot align: " + std::to_string(count) + " matching points");
  };
  if (matched.Left.size() < static_cast<std::size_t>(MIN_INLIERS)) {
    return tooFew(matched.Left.size());
  }
  // Depth moves points along their rows in any amount: the fundamental matrix sorts the matches
  // that any pair of cameras could have made from the chance ones.
  {
    std::vector<unsigned char> mask;
    const double threshold = 1.0 / std::min(lg.Scale, rg.Scale);
    const cv::Mat f = cv::findFundamentalMat(AsFloat(matched.Left), AsFloat(matched.Right),
                                             cv::FM_RANSAC, threshold, 0.999, mask);
    if (f.empty() || mask.size() != matched.Left.size()) return tooFew(matched.Left.size());
    matched = Keep(matched, mask);
  }
  matched = Refine(matched, lg, rg);
  double a = 1, b = 0, c = 0;
  const std::vector<std::size_t> use = ConsistentSet(matched, a, b, c);
  if (use.size() < static_cast<std::size_t>(MIN_INLIERS)) return tooFew(use.size());
  std::vector<unsigned char> mask(matched.Left.size(), 0);
  for (std::size_t i : use) mask[i] = 1;
  const Matches inliers = Keep(matched, mask);
  AlignmentModel model;
  model.Width = left.Width();
  model.Height = left.Height();
  model.Inliers = static_cast<int>(inliers.Left.size());
  model.ResidualBefore = RmsVertical(inliers.Left, inliers.Right);
  const cv::Point2d centre(left.Width() / 2.0, left.Height() / 2.0);

  struct Candidate {
    AlignModelKind Kind;
    cv::Matx33d Left, Right;
    double Residual;
  };
  std::vector<Candidate> candidates;
  const auto add = [&](AlignModelKind kind, const cv::Matx33d& hl, const cv::Matx33d& hr) {
    candidates.push_back(
        {kind, hl, hr, RmsVertical(MapAll(hl, inliers.Left), MapAll(hr, inliers.Right))});
  };
  const cv::Matx33d identity = cv::Matx33d::eye();
  if (searched) add(AlignModelKind::Rows, identity, *searched);
  if (asked == AlignModelKind::Auto) {
    std::vector<double> dy(inliers.Left.size());
    for (std::size_t i = 0; i < dy.size(); ++i) dy[i] = inliers.Left[i].y - inliers.Right[i].y;
    const double shift = std::round(Percentile(dy, 0.5));
    add(AlignModelKind::Rows, identity, cv::Matx33d(1, 0, 0, 0, 1, shift, 0, 0, 1));
  }
  cv::Matx33d similarity = identity;
  {
    double sa = a, sb = b, sc = c;
    std::vector<std::size_t> all(inliers.Left.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    if (FitVertical(inliers, all, sa, sb, sc)) similarity = SimilarityOf(sa, sb, sc, centre);
  }
  if (asked == AlignModelKind::Similarity || asked == AlignModelKind::Auto ||
      asked == AlignModelKind::Full) {
    add(AlignModelKind::Similarity, identity, similarity);
  }
  // auto: a similarity within the tolerance of nothing at all needs no full model to compare.
  const bool similarityEnough = asked == AlignModelKind::Auto && !candidates.empty() &&
                                candidates.back().Kind == AlignModelKind::Similarity &&
                                candidates.back().Residual <= AUTO_TOLERANCE;
  if (asked == AlignModelKind::Full || (asked == AlignModelKind::Auto && !similarityEnough)) {
    cv::Matx33d hl, hr;
    const cv::Size ls(static_cast<int>(left.Width()), static_cast<int>(left.Height()));
    const cv::Size rs(static_cast<int>(right.Width()), static_cast<int>(right.Height()));
    // Of the two ways to take the keystone out, the one that lines the rows up better.
    if (Rectify(inliers, ls, rs, similarity, hl, hr)) add(AlignModelKind::Full, hl, hr);
    if (FitProjectiveRows(inliers, similarity, rs, hr) && WithinLimits(hr, rs.width, rs.height)) {
      add(AlignModelKind::Full, identity, hr);
    }
    if (candidates.size() >= 2 && candidates.back().Kind == AlignModelKind::Full &&
        candidates[candidates.size() - 2].Kind == AlignModelKind::Full) {
      if (candidates.back().Residual > candidates[candidates.size() - 2].Residual) {
        candidates.pop_back();
      } else {
        candidates.erase(candidates.end() - 2);
      }
    }
    if (candidates.back().Kind != AlignModelKind::Full && asked == AlignModelKind::Full) {
      model.Warnings.push_back(
          "the rectification would bend the pictures too far: rotation, scale and vertical "
          "shift only");
    }
  }
  if (asked == AlignModelKind::None) add(AlignModelKind::None, identity, identity);
  if (candidates.empty()) return tooFew(inliers.Left.size());

  // The most elaborate candidate is the yardstick; auto takes the simplest close to it.
  // Without a full model, the best it could have done (no error at all) stands in for it.
  const Candidate* chosen = &candidates.back();
  if (asked == AlignModelKind::Auto) {
    const double yardstick = similarityEnough ? 0 : chosen->Residual;
    for (const Candidate& candidate : candidates) {
      if (candidate.Residual <= yardstick + AUTO_TOLERANCE) {
        chosen = &candidate;
        break;
      }
    }
  }
  // Matches that no pair of cameras made (pictures of different scenes) leave the rows apart
  // whatever the model: pairs of cameras are lined up to a pixel or two.
  const double plausible = std::max(2.0, 0.001 * std::max(left.Width(), left.Height()));
  const double fitted = RmsVertical(inliers.Left, MapAll(similarity, inliers.Right));
  if (fitted > plausible) {
    return MakeError(IMG_ERR_FORMAT, {},
                     "cannot align: the rows of " + std::to_string(inliers.Left.size()) +
                         " matching points still disagree by " + Format("%.1f", fitted) + " px");
  }
  if (asked != AlignModelKind::None && chosen->Residual >= model.ResidualBefore) {
    if (model.ResidualBefore > LINED_UP) {
      return MakeError(IMG_ERR_FORMAT, {},
                       "cannot align: the vertical error of " +
                           Format("%.2f", model.ResidualBefore) + " px does not improve");
    }
    // Already lined up: nothing to move.
    candidates.push_back({AlignModelKind::None, identity, identity, model.ResidualBefore});
    chosen = &candidates.back();
  }
  model.Kind = chosen->Kind;
  model.Left = FromMatx(chosen->Left);
  model.Right = FromMatx(chosen->Right);
  model.ResidualAfter = chosen->Residual;
  // The right eye against the left, both through their maps: its rotation and scale at the
  // centre, and how far its centre moves down.
  const cv::Matx33d relative = chosen->Left.inv() * chosen->Right;
  const cv::Point2d moved = Map(relative, centre);
  const cv::Point2d across = Map(relative, centre + cv::Point2d(100, 0)) - moved;
  model.RotationDegrees = std::atan2(across.y, across.x) * 180 / CV_PI;
  model.Scale = std::hypot(across.x, across.y) / 100;
  model.VerticalShift = -(moved.y - centre.y);
  const std::vector<double> disparity = HorizontalDisparities(MapAll(chosen->Left, inliers.Left),
                                                              MapAll(chosen->Right, inliers.Right));
  model.NearDisparity = Percentile(disparity, 0.02);
  model.FarDisparity = Percentile(disparity, 0.98);
  // A pair of cameras side by side sees everything at or in front of infinity, that is at
  // negative disparity; nearly all points behind it say the eyes were given the other way round.
  if (Percentile(disparity, 0.10) > 0.005 * left.Width()) {
    model.Warnings.push_back("the eyes look swapped");
  }
  return model;
}

}  // namespace

bool AlignmentInProgram() {
  return true;
}

void LimitOpenCvThreads(unsigned threads) {
  // OpenCV's count is one for the process, and setting it rebuilds the arena its loops run in:
  // it is set only when it changes (pairs of one batch side by side all ask for the same).
  static std::mutex lock;
  static unsigned set = 0;
  const std::lock_guard<std::mutex> held(lock);
  if (threads == 0 || threads == set) return;
  cv::setNumThreads(static_cast<int>(threads));
  set = threads;
}

Result<AlignmentModel> EstimateAlignment(const Image& left, const Image& right,
                                         const AlignOptions& options) {
  // OpenCV reports what it cannot do by exceptions; the pair is then left as it is.
  try {
    LimitOpenCvThreads(options.Threads);
    return Estimate(left, right, options);
  } catch (const cv::Exception& e) {
    return MakeError(IMG_ERR_FORMAT, {}, std::string("cannot align: ") + e.err);
  } catch (const std::bad_alloc&) {
    return MakeError(IMG_ERR_NOMEM, {}, "cannot align: not enough memory");
  }
}
