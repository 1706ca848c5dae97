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

namespace {

// A scene with depth: the right eye's rows moved left by a disparity between far and near
// percent of the width that varies in bumps over the picture (no plane, so the geometry of two
// cameras can be told from it), then moved as planted.
Pair Deep(const cv::Mat& photo, double farPercent, double nearPercent, const Plant& plant) {
  cv::Mat mapX(photo.size(), CV_32F), mapY(photo.size(), CV_32F);
  const double eyeWidth = photo.cols - 2 * (photo.cols / 8);
  for (int y = 0; y < photo.rows; ++y) {
    for (int x = 0; x < photo.cols; ++x) {
      const double bump =
          0.5 + 0.5 * std::sin(3 * CV_PI * x / photo.cols) * std::cos(2 * CV_PI * y / photo.rows);
      const double d = eyeWidth / 100.0 * (farPercent + (nearPercent - farPercent) * bump);
      mapX.at<float>(y, x) = static_cast<float>(x + d);
      mapY.at<float>(y, x) = static_cast<float>(y);
    }
  }
  cv::Mat right;
  cv::remap(photo, right, mapX, mapY, cv::INTER_LANCZOS4, cv::BORDER_REFLECT);
  const Pair moved = Planted(right, plant);
  const Pair kept = Planted(photo, Plant{0, 1, 0, 0});
  return {kept.Left, moved.Right};
}

TEST_F(AlignmentTest, EveryModelLinesUpAPairWithDepth) {
  const struct {
    AlignModelKind Model;
    Plant Moved;
    AlignModelKind Chosen;
  } cases[] = {
      {AlignModelKind::Auto, {0, 1, 17, 0}, AlignModelKind::Rows},
      {AlignModelKind::Auto, {1.5, 1.02, -9, 0}, AlignModelKind::Similarity},
      {AlignModelKind::Rows, {0, 1, -23, 0}, AlignModelKind::Rows},
      {AlignModelKind::Similarity, {-1, 0.99, 6.5, 0}, AlignModelKind::Similarity},
      {AlignModelKind::Full, {1, 1, 12, 0}, AlignModelKind::Full},
  };
  for (const auto& c : cases) {
    const Pair pair = Deep(hopper_, 1, 5, c.Moved);
    AlignOptions options;
    options.Model = c.Model;
    const Outcome out = Align(pair, options);
    SCOPED_TRACE(testing::Message()
                 << AlignModelName(c.Model) << " rotation " << c.Moved.RotationDegrees << " down "
                 << c.Moved.Down << ": " << AlignmentLine(out.Eyes.Report));
    EXPECT_EQ(out.Model.Kind, c.Chosen);
    EXPECT_GE(out.Measured.Inliers, 30);
    EXPECT_LE(out.Measured.VerticalRms, 0.3);
    // Depth is kept: the points still lie 1% to 5% of the width apart (nearer points left).
    EXPECT_NEAR(out.Measured.NearDisparity, -0.05 * pair.Left.cols, 0.01 * pair.Left.cols);
    EXPECT_NEAR(out.Measured.FarDisparity, -0.01 * pair.Left.cols, 0.01 * pair.Left.cols);
  }
}

TEST_F(AlignmentTest, EyesOfDifferentSizesMeetOnTheLeftEyesCanvas) {
  // The right eye 11 columns narrower and 17 rows shorter, cut from its top-left corner.
  const Pair planted = Planted(hopper_, Plant{1, 1, 6, 0});
  const Pair pair{
      planted.Left,
      planted.Right(cv::Rect(0, 0, planted.Right.cols - 11, planted.Right.rows - 17)).clone()};
  const Outcome out = Align(pair, AlignOptions{});
  SCOPED_TRACE(AlignmentLine(out.Eyes.Report));
  EXPECT_EQ(out.Model.Width, static_cast<std::uint32_t>(pair.Left.cols));
  EXPECT_LE(out.Eyes.Left.Width(), static_cast<std::uint32_t>(pair.Right.cols));
  EXPECT_LE(out.Eyes.Left.Height(), static_cast<std::uint32_t>(pair.Right.rows));
  EXPECT_GE(out.Measured.Inliers, 30);
  EXPECT_LE(out.Measured.VerticalRms, 0.3);
}

TEST_F(AlignmentTest, WholeRowsMoveThePixelsAsTheyAre) {
  const Pair pair = Planted(photo_, Plant{0, 1, 17, 0});
  AlignOptions options;
  options.Model = AlignModelKind::Rows;
  const Outcome out = Align(pair, options);
  ASSERT_EQ(out.Model.Kind, AlignModelKind::Rows);
  EXPECT_EQ(out.Model.VerticalShift, -17);
  // Both eyes are the same rows of the photo, cut to those both have.
  ASSERT_EQ(out.Eyes.Left.Height(), static_cast<std::uint32_t>(pair.Left.rows - 17));
  EXPECT_EQ(cv::norm(ToMat(out.Eyes.Left), ToMat(out.Eyes.Right), cv::NORM_INF), 0);
}

TEST_F(AlignmentTest, TheCutKeepsOnlyWhatBothEyesCover) {
  const Pair pair = Planted(photo_, Plant{2, 0.97, -30, 12});
  const Image left = FromMat(pair.Left), right = FromMat(pair.Right);
  Result<AlignmentModel> model = EstimateAlignment(left, right, AlignOptions{});
  ASSERT_TRUE(model.Ok()) << model.Failure().Text();
  // The model on two white pictures: inside the cut every pixel comes from its picture.
  const cv::Mat white(pair.Left.size(), CV_8UC3, cv::Scalar(255, 255, 255));
  const Image wl = FromMat(white), wr = FromMat(white);
  for (bool crop : {true, false}) {
    AlignOptions options;
    options.Crop = crop;
    options.Window = WindowPlacement::Behind;
    options.WindowPercent = 2;
    Result<AlignedEyes> eyes = ApplyAlignment(wl, wr, model.Value(), options);
    ASSERT_TRUE(eyes.Ok()) << eyes.Failure().Text();
    double lowest[2];
    cv::minMaxLoc(ToMat(eyes.Value().Left), &lowest[0]);
    cv::minMaxLoc(ToMat(eyes.Value().Right), &lowest[1]);
    const cv::Size size(static_cast<int>(eyes.Value().Left.Width()),
                        static_cast<int>(eyes.Value().Left.Height()));
    if (crop) {
      EXPECT_GE(std::min(lowest[0], lowest[1]), 250) << "a black wedge is left";
      // The largest rectangle: a 2 degree turn of a 162 x 360 eye, 3% smaller, shifted 30 rows
      // and 12 + 2% columns keeps most of it.
      EXPECT_GT(size.area(), white.size().area() * 0.6) << size;
    } else {
      EXPECT_EQ(size, white.size());
      EXPECT_EQ(lowest[1], 0) << "the canvas keeps the wedges";
    }
  }
}

TEST_F(AlignmentTest, TheWindowPutsTheNearestPointsAtTheScreen) {
  const Pair pair = Deep(hopper_, 0.5, 3, Plant{0.8, 1, 5, 0});
  const double width = pair.Left.cols;
  const struct {
    WindowPlacement Window;
    double Percent;
    double Near;  // where the nearest points end up, % of the width
    bool Warned;
  } cases[] = {
      {WindowPlacement::Keep, 0, -2.9, false},
      {WindowPlacement::Auto, 0, 0, false},
      {WindowPlacement::Behind, 1, 1, false},
      // The far points about 1.8% behind the nearest, then 2% more: past the comfort of 1/30.
      {WindowPlacement::Behind, 2, 2, true},
  };
  double depth = 0;  // far minus near, the same wherever the window is
  for (const auto& c : cases) {
    AlignOptions options;
    options.Window = c.Window;
    options.WindowPercent = c.Percent;
    const Outcome out = Align(pair, options);
    SCOPED_TRACE(testing::Message() << "window " << static_cast<int>(c.Window) << " " << c.Percent
                                    << ": " << AlignmentLine(out.Eyes.Report));
    const AlignmentReport& report = out.Eyes.Report;
    EXPECT_NEAR(out.Measured.NearDisparity / width * 100, c.Near, 0.3);
    EXPECT_NEAR(report.NearParallaxPercent, c.Near, 0.3);
    if (depth == 0) depth = report.FarParallaxPercent - report.NearParallaxPercent;
    EXPECT_NEAR(report.FarParallaxPercent - report.NearParallaxPercent, depth, 0.05);
    EXPECT_NEAR(out.Measured.FarDisparity / width * 100, report.FarParallaxPercent, 0.3);
    bool warned = false;
    for (const std::string& w : report.Warnings) {
      if (w.find("far points' parallax of ") != std::string::npos &&
          w.find("% of the width is more than the comfortable 3.3%") != std::string::npos) {
        warned = true;
      }
    }
    EXPECT_EQ(warned, c.Warned);
  }
}

TEST_F(AlignmentTest, PairsWithoutAnAnswerAreRefusedOrWarnedOf) {
  const cv::Mat flat(300, 400, CV_8UC3, cv::Scalar(40, 120, 200));
  cv::Mat gradient(300, 400, CV_8UC3);
  for (int y = 0; y < gradient.rows; ++y)
    gradient.row(y).setTo(cv::Scalar(y / 2, 100, 255 - y / 2));
  cv::Mat stop, other;
  cv::resize(photo_, stop, cv::Size(384, 384));
  // Unrelated pictures of the same size.
  const cv::Mat hopper = hopper_;
  const Pair deep = Deep(hopper_, 1, 5, Plant{0, 1, 0, 0});
  const struct {
    const char* What;
    cv::Mat Left, Right;
    const char* Said;  // the failure, or a warning when the pair is aligned
  } cases[] = {
      {"flat", flat, flat, "cannot align: 0 matching points"},
      {"gradient", gradient, gradient, "cannot align: "},
      {"unrelated", stop, hopper, "cannot align: "},
      {"swapped", deep.Right, deep.Left, "the eyes look swapped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Result<AlignmentModel> model =
        EstimateAlignment(FromMat(c.Left), FromMat(c.Right), AlignOptions{});
    std::string said;
    if (model.Ok()) {
      for (const std::string& w : model.Value().Warnings) said += w + "; ";
    } else {
      said = model.Failure().Text();
    }
    EXPECT_NE(said.find(c.Said), std::string::npos) << said;
  }
  // The right order has no such warning.
  Result<AlignmentModel> right = EstimateAlignment(FromMat(deep.Left), FromMat(deep.Right), {});
  ASSERT_TRUE(right.Ok()) << right.Failure().Text();
  EXPECT_TRUE(right.Value().Warnings.empty()) << right.Value().Warnings.front();
}

}  // namespace
