// An outside yardstick for aligned pairs: OpenCV's SIFT on the two eyes, matches kept by the
// ratio test and a RANSAC fundamental matrix, and what those inliers say about the pair.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "image/image.h"

namespace aligntest {

struct PairMeasure {
  int Inliers = 0;
  double VerticalRms = 0;    // RMS of right y - left y, px
  double NearDisparity = 0;  // 2nd percentile of right x - left x, px
  double FarDisparity = 0;   // 98th percentile
};

PairMeasure Measure(const cv::Mat& left, const cv::Mat& right);

// Pictures as OpenCV holds them (rows top first, BGR) and back.
cv::Mat ToMat(const Image& image);
Image FromMat(const cv::Mat& mat);

// A corpus photo as BGR, decoded by ImageMagick; empty (with the reason) when it cannot be had.
cv::Mat CorpusPhoto(const std::string& name, std::string& why);

}  // namespace aligntest
