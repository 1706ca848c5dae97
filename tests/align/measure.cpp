/*
 * Scores a pair of eyes by the feature points found in both, and carries pictures between the
 * program's Image and OpenCV's Mat so that the score can be taken on aligned results. Measure
 * narrows its matches in three steps (ratio, epipolar geometry, distance from the median row
 * offset) and sums up the survivors. CorpusPhoto supplies source pictures, going through a
 * temporary PPM that OpenCV reads back.
 */
#include "measure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "support/temp_dir.h"
#include "support/tools.h"

namespace aligntest {

namespace {
// Nearest rank on a sorted copy: five values at share 0.5 give 0.5 * 4 + 0.5 = 2.5, so index 2,
// the middle one. A share outside 0 to 1 would index outside the values.
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}
}  // namespace

PairMeasure Measure(const cv::Mat& left, const cv::Mat& right) {
  cv::Mat lg, rg;
  cv::cvtColor(left, lg, cv::COLOR_BGR2GRAY);
  cv::cvtColor(right, rg, cv::COLOR_BGR2GRAY);
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> lk, rk;
  cv::Mat ld, rd;
  sift->detectAndCompute(lg, cv::noArray(), lk, ld);
  sift->detectAndCompute(rg, cv::noArray(), rk, rd);
  PairMeasure m;
  if (ld.empty() || rd.empty()) return m;
  std::vector<std::vector<cv::DMatch>> pairs;
  cv::BFMatcher(cv::NORM_L2).knnMatch(ld, rd, pairs, 2);
  std::vector<cv::Point2f> lp, rp;
  for (const auto& p : pairs) {
    if (p.size() < 2 || p[0].distance > 0.75f * p[1].distance) continue;
    lp.push_back(lk[static_cast<std::size_t>(p[0].queryIdx)].pt);
    rp.push_back(rk[static_cast<std::size_t>(p[0].trainIdx)].pt);
  }
  // Every early return leaves the zeros of PairMeasure, so a VerticalRms of 0 means a good fit
  // only when Inliers says there were points.
  if (lp.size() < 8) return m;
  std::vector<unsigned char> mask;
  cv::findFundamentalMat(lp, rp, cv::FM_RANSAC, 1.0, 0.999, mask);
  // A flat scene leaves the fundamental matrix free along one direction, which lets a few
  // mismatches in: those far off the rows' middle disparity are dropped too.
  std::vector<double> down;
  for (std::size_t i = 0; i < lp.size(); ++i) {
    if (i < mask.size() && mask[i] != 0) down.push_back(rp[i].y - lp[i].y);
  }
  const double middle = Percentile(down, 0.5);
  double sum = 0;
  std::vector<double> across;
  for (std::size_t i = 0; i < lp.size(); ++i) {
    if (i >= mask.size() || mask[i] == 0) continue;
    const double dy = rp[i].y - lp[i].y;
    // The median only picks the points; the RMS is taken from zero. A pair uniformly 5 rows off
    // keeps its matches and scores 5.
    if (std::abs(dy - middle) > 2) continue;
    sum += dy * dy;
    across.push_back(rp[i].x - lp[i].x);
    ++m.Inliers;
  }
  if (m.Inliers == 0) return m;
  m.VerticalRms = std::sqrt(sum / m.Inliers);
  m.NearDisparity = Percentile(across, 0.02);
  m.FarDisparity = Percentile(across, 0.98);
  return m;
}

cv::Mat ToMat(const Image& image) {
  cv::Mat mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_8UC3);
  for (std::uint32_t y = 0; y < image.Height(); ++y) {
    std::memcpy(mat.ptr(static_cast<int>(y)), image.Row(y), std::size_t{image.Width()} * 3);
  }
  return mat;
}

// Expects 8-bit, three-channel pixels, as nothing here checks the type. Rows are fetched singly
// because a Mat may be a view into a wider one.
Image FromMat(const cv::Mat& mat) {
  Result<Image> made =
      Image::Make(static_cast<std::uint32_t>(mat.cols), static_cast<std::uint32_t>(mat.rows));
  if (!made) return Image{};
  Image image = std::move(made).Value();
  for (std::uint32_t y = 0; y < image.Height(); ++y) {
    std::memcpy(image.Row(y), mat.ptr(static_cast<int>(y)), std::size_t{image.Width()} * 3);
  }
  return image;
}

cv::Mat CorpusPhoto(const std::string& name, std::string& why) {
  // The corpus beside the source tree, or where ORVANEL_CORPUS_DIR says (a worktree elsewhere).
  const char* given = std::getenv("ORVANEL_CORPUS_DIR");
  const std::filesystem::path path =
      std::filesystem::path(given != nullptr && *given != 0 ? given : ORVANEL_CORPUS_DIR) / name;
  if (!std::filesystem::exists(path)) {
    why = path.string() + " is absent";
    return {};
  }
  if (testsupport::FindTool("convert").empty()) {
    why = "ImageMagick's convert is missing";
    return {};
  }
  testsupport::TempDir dir;
  const std::string ppm = dir.Path("photo.ppm");
  // The [0] asks ImageMagick for the first picture of a file that may hold several; it is quoted
  // with the path so that the shell does not expand the brackets.
  if (!testsupport::Shell("convert " + testsupport::Quote(path.string() + "[0]") + " " +
                          testsupport::Quote(ppm))) {
    why = "ImageMagick cannot decode " + path.string();
    return {};
  }
  cv::Mat photo = cv::imread(ppm, cv::IMREAD_COLOR);
  if (photo.empty()) why = "OpenCV cannot read " + ppm;
  return photo;
}

}  // namespace aligntest
