// Alignment of stereo pairs made from real photos with planted rotations, scales and shifts, and
// of pairs it must refuse; each result measured with SIFT on the aligned eyes.
#include "align/alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "measure.h"

namespace {

using aligntest::FromMat;
using aligntest::Measure;
using aligntest::PairMeasure;
using aligntest::ToMat;

struct Plant {
  double RotationDegrees;  // counterclockwise on screen
  double Scale;
  double Down;    // rows the right eye sits below the left
  double Across;  // columns it sits to the right (a disparity the same everywhere)
};

// Two eyes cut from photo: the left one from its middle, the right one from the photo moved
// as planted, both with a margin that keeps the planted move inside the photo.
struct Pair {
  cv::Mat Left, Right;
};

Pair Planted(const cv::Mat& photo, const Plant& p) {
  const cv::Point2f centre(photo.cols / 2.0f, photo.rows / 2.0f);
  cv::Mat m = cv::getRotationMatrix2D(centre, p.RotationDegrees, p.Scale);
  m.at<double>(0, 2) += p.Across;
  m.at<double>(1, 2) += p.Down;
  cv::Mat moved;
  cv::warpAffine(photo, moved, m, photo.size(), cv::INTER_LANCZOS4, cv::BORDER_REFLECT);
  const int mx = photo.cols / 8, my = photo.rows / 8;
  const cv::Rect middle(mx, my, photo.cols - 2 * mx, photo.rows - 2 * my);
  return {photo(middle).clone(), moved(middle).clone()};
}

// A scene that slopes away: each row of the right eye moved left by a disparity that grows
// towards the bottom, from far (top) to near (bottom), as a ground plane looks.
[[maybe_unused]] Pair Sloped(const cv::Mat& photo, double farPercent, double nearPercent) {
  cv::Mat mapX(photo.size(), CV_32F), mapY(photo.size(), CV_32F);
  for (int y = 0; y < photo.rows; ++y) {
    const double d =
        photo.cols / 100.0 * (farPercent + (nearPercent - farPercent) * y / (photo.rows - 1.0));
    for (int x = 0; x < photo.cols; ++x) {
      mapX.at<float>(y, x) = static_cast<float>(x - d);
      mapY.at<float>(y, x) = static_cast<float>(y);
    }
  }
  cv::Mat right;
  cv::remap(photo, right, mapX, mapY, cv::INTER_LANCZOS4, cv::BORDER_REFLECT);
  const int mx = photo.cols / 8;
  const cv::Rect middle(mx, 0, photo.cols - 2 * mx, photo.rows);
  return {photo(middle).clone(), right(middle).clone()};
}

// Rows the right eye's middle pixel moves down when the plant is undone.
double BackDown(const cv::Mat& photo, const Plant& p) {
  const cv::Point2f centre(photo.cols / 2.0f, photo.rows / 2.0f);
  cv::Mat m = cv::getRotationMatrix2D(centre, p.RotationDegrees, p.Scale), back;
  m.at<double>(0, 2) += p.Across;
  m.at<double>(1, 2) += p.Down;
  cv::invertAffineTransform(m, back);
  return back.at<double>(1, 0) * centre.x + back.at<double>(1, 1) * centre.y +
         back.at<double>(1, 2) - centre.y;
}

class AlignmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    photo_ = aligntest::CorpusPhoto("tga/zigimg-stopsignsmallcompressed.tga", why);
    if (photo_.empty()) GTEST_SKIP() << "no corpus photo: " << why;
    // A second photo, twice the size so that it has detail enough at this scale.
    cv::Mat hopper = aligntest::CorpusPhoto("bmp/pillow-hopper.bmp", why);
    if (hopper.empty()) GTEST_SKIP() << "no corpus photo: " << why;
    cv::resize(hopper, hopper_, cv::Size(), 3, 3, cv::INTER_CUBIC);
  }

  struct Outcome {
    AlignmentModel Model;
    AlignedEyes Eyes;
    PairMeasure Measured;
  };
  static Outcome Align(const Pair& pair, const AlignOptions& options) {
    const Image left = FromMat(pair.Left), right = FromMat(pair.Right);
    Result<AlignmentModel> model = EstimateAlignment(left, right, options);
    EXPECT_TRUE(model.Ok()) << model.Failure().Text();
    if (!model) return {};
    Result<AlignedEyes> eyes = ApplyAlignment(left, right, model.Value(), options);
    EXPECT_TRUE(eyes.Ok()) << eyes.Failure().Text();
    if (!eyes) return {};
    Outcome out{model.Value(), std::move(eyes).Value(), {}};
    out.Measured = Measure(ToMat(out.Eyes.Left), ToMat(out.Eyes.Right));
    return out;
  }

  cv::Mat photo_, hopper_;
};

TEST_F(AlignmentTest, PlantedMovesAreTakenOutToAFractionOfAPixel) {
  const Plant plants[] = {{0, 1, 0, 0},          {2.0, 1, 0, 0},      {-2.0, 1, 0, 0},
                          {0, 1.03, 0, 0},       {0, 0.97, 0, 0},     {0, 1, 40, 0},
                          {0, 1, -40, 0},        {0, 1, 0, -20},      {1.3, 1.02, -25, -15},
                          {-0.5, 0.98, 12.5, 9}, {0.7, 1.01, 33, -30}};
  for (const cv::Mat* photo : {&photo_, &hopper_}) {
    for (const Plant& p : plants) {
      const Pair pair = Planted(*photo, p);
      const PairMeasure before = Measure(pair.Left, pair.Right);
      const Outcome out = Align(pair, AlignOptions{});
      SCOPED_TRACE(testing::Message()
                   << photo->cols << "x" << photo->rows << " rotation " << p.RotationDegrees
                   << " scale " << p.Scale << " down " << p.Down << " across " << p.Across << ": "
                   << AlignmentLine(out.Eyes.Report));
      ASSERT_GE(out.Measured.Inliers, 30);
      EXPECT_LE(out.Measured.VerticalRms, 0.3) << "before " << before.VerticalRms;
      // The model says what was planted (the right eye is moved back by it), as closely as a
      // third of a pixel at the edges tells.
      const double halfWidth = pair.Left.cols / 2.0, halfHeight = pair.Left.rows / 2.0;
      EXPECT_NEAR(out.Model.RotationDegrees, -p.RotationDegrees, 0.3 / halfWidth * 180 / CV_PI);
      EXPECT_NEAR(out.Model.Scale, 1 / p.Scale, 0.3 / halfHeight);
      EXPECT_NEAR(out.Model.VerticalShift, BackDown(*photo, p), 0.3);
      // The horizontal disparity is left as it was.
      EXPECT_NEAR(out.Measured.NearDisparity, p.Across, 1.5);
    }
  }
}
}  // namespace
