// The yardstick of alignment: the same job as orvanel-cli convert --align written as a plain
// sequence of OpenCV calls, the way a script would do it: both eyes read, SIFT on copies of
// 1500 pixels, ratio-tested matches, a RANSAC homography of the right eye, both eyes written.
//
//   align_yardstick LEFT RIGHT OUT_LEFT OUT_RIGHT
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s LEFT RIGHT OUT_LEFT OUT_RIGHT\n", argv[0]);
    return 2;
  }
  const cv::Mat left = cv::imread(argv[1]), right = cv::imread(argv[2]);
  if (left.empty() || right.empty()) return 1;
  const double scale = 1500.0 / std::max(left.cols, left.rows);
  cv::Mat lg, rg;
  cv::cvtColor(left, lg, cv::COLOR_BGR2GRAY);
  cv::cvtColor(right, rg, cv::COLOR_BGR2GRAY);
  cv::resize(lg, lg, cv::Size(), scale, scale, cv::INTER_AREA);
  cv::resize(rg, rg, cv::Size(), scale, scale, cv::INTER_AREA);
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create(4000);
  std::vector<cv::KeyPoint> lk, rk;
  cv::Mat ld, rd;
  sift->detectAndCompute(lg, cv::noArray(), lk, ld);
  sift->detectAndCompute(rg, cv::noArray(), rk, rd);
  std::vector<std::vector<cv::DMatch>> pairs;
  cv::BFMatcher(cv::NORM_L2).knnMatch(ld, rd, pairs, 2);
  std::vector<cv::Point2f> lp, rp;
  for (const auto& p : pairs) {
    if (p.size() < 2 || p[0].distance > 0.75f * p[1].distance) continue;
    lp.push_back(lk[static_cast<std::size_t>(p[0].queryIdx)].pt / scale);
    rp.push_back(rk[static_cast<std::size_t>(p[0].trainIdx)].pt / scale);
  }
  if (lp.size() < 8) return 1;
  const cv::Mat h = cv::findHomography(rp, lp, cv::RANSAC, 3.0);
  if (h.empty()) return 1;
  cv::Mat aligned;
  cv::warpPerspective(right, aligned, h, left.size(), cv::INTER_CUBIC);
  return cv::imwrite(argv[3], left) && cv::imwrite(argv[4], aligned) ? 0 : 1;
}
