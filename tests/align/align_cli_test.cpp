// orvanel-cli convert and batch with alignment, as a user runs them: pairs made from corpus
// photos with planted moves, the aligned eyes written out through identity matrices and measured
// with SIFT, the messages, the exit codes and the JSON report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli/cli_runner.h"
#include "measure.h"

namespace {

// Runs the command-line program on stereo pairs with known differences and checks the pictures,
// messages, exit codes and report it produces. The fixture loads one photo, and WritePair cuts a
// left eye from it and a right eye from a turned, scaled and shifted copy. Eyes then has the
// program align the pair and write each eye alone, and MeasureEyes compares the two results. Tests
// that measure or reuse the aligned eyes must therefore call WritePair, then Eyes, in that order.
constexpr char LEFT_EYE[] = "1,0,0,0,1,0,0,0,1,0,0,0,0,0,0,0,0,0";
// The first nine numbers weigh the left eye's channels and the last nine the right eye's. Here the
// left part is all zero and the right part has ones on its diagonal, so the output is the right
// eye unchanged; LEFT_EYE is the reverse.
constexpr char RIGHT_EYE[] = "0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,0,0,1";

// What is done to the right eye relative to the left: a turn, counter-clockwise when positive, a
// scale where 1 keeps the size, and a shift in pixels of the enlarged photo, positive down and to
// the right.
struct Move {
  double RotationDegrees, Scale, Down, Across;
};

class AlignCliTest : public CliTest {
 protected:
  // GTEST_SKIP here also keeps the test body from running, so no test has to check for an empty
  // photo_.
  void SetUp() override {
    CliTest::SetUp();
    std::string why;
    const cv::Mat stop = aligntest::CorpusPhoto("tga/zigimg-stopsignsmallcompressed.tga", why);
    if (stop.empty()) GTEST_SKIP() << "no corpus photo: " << why;
    // Twice the size, so that a turn of a degree moves the edges by several pixels.
    cv::resize(stop, photo_, cv::Size(), 2, 2, cv::INTER_CUBIC);
  }

  // left.png from the photo's middle, right.png from the photo moved as given.
  void WritePair(const Move& m, const std::string& left = "left.png",
                 const std::string& right = "right.png") const {
    const cv::Point2f centre(photo_.cols / 2.0f, photo_.rows / 2.0f);
    // The result is a 2 x 3 matrix of doubles whose last column is the translation. Adding the
    // shift there applies it after the turn and scale, so Across and Down stay in output pixels
    // and are not rotated themselves.
    cv::Mat t = cv::getRotationMatrix2D(centre, m.RotationDegrees, m.Scale), moved;
    t.at<double>(0, 2) += m.Across;
    t.at<double>(1, 2) += m.Down;
    cv::warpAffine(photo_, moved, t, photo_.size(), cv::INTER_LANCZOS4, cv::BORDER_REFLECT);
    // Drops an eighth on every side, since warpAffine fills uncovered edges with mirrored picture.
    // Of 800 columns it keeps 600 from column 100 on, so a shift of 60 columns alone brings in no
    // mirrored ones.
    const cv::Rect middle(photo_.cols / 8, photo_.rows / 8, photo_.cols * 3 / 4,
                          photo_.rows * 3 / 4);
    // An ASSERT leaves only this function, which must return void for it; the calling test carries
    // on.
    ASSERT_TRUE(cv::imwrite(PathOf(left), photo_(middle)));
    ASSERT_TRUE(cv::imwrite(PathOf(right), moved(middle)));
  }

  // Both aligned eyes of the pair through the program, as eye-left.png and eye-right.png.
  RunResult Eyes(const std::vector<std::string>& options, const std::string& left = "left.png",
                 const std::string& right = "right.png") const {
    RunResult r{};
    // One run writes one picture, so the pair is converted twice with the same options, and only
    // the matrix decides which eye comes out.
    for (const char* eye : {"left", "right"}) {
      std::vector<std::string> args = {
          "convert",     PathOf(left),
          PathOf(right), PathOf(std::string("eye-") + eye + ".png"),
          "--matrix",    eye == std::string("left") ? LEFT_EYE : RIGHT_EYE};
      args.insert(args.end(), options.begin(), options.end());
      r = Cli(args);
      // Hands the first failing run back with its own message. After success the caller gets the
      // run for the right eye.
      if (r.exitCode != 0) return r;
    }
    return r;
  }
  aligntest::PairMeasure MeasureEyes() const {
    return aligntest::Measure(cv::imread(PathOf("eye-left.png")),
                              cv::imread(PathOf("eye-right.png")));
  }

  cv::Mat photo_;
};

// Each planted move must be undone well enough that the eyes agree in height and the near
// disparity is close to zero.
TEST_F(AlignCliTest, PlantedMovesComeOutLinedUpWithTheWindowPlaced) {
  const Move moves[] = {{2, 1, 0, -30},
                        {-2, 1.03, 40, -10},
                        {0.8, 0.97, -40, -60},
                        {0, 1, 25, -20},
                        {-1.2, 1.02, -15, -45}};
  for (const Move& m : moves) {
    WritePair(m);
    const RunResult r = Eyes({"--align", "--window", "auto"});
    SCOPED_TRACE(testing::Message()
                 << "rotation " << m.RotationDegrees << " scale " << m.Scale << " down " << m.Down
                 << " across " << m.Across << ": " << r.err);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find(": aligned ("), std::string::npos);
    const aligntest::PairMeasure out = MeasureEyes();
    const double width = cv::imread(PathOf("eye-left.png")).cols;
    // Checked before the two limits below, which would mean little if they rested on a handful of
    // matches.
    ASSERT_GE(out.Inliers, 50);
    EXPECT_LE(out.VerticalRms, 0.3);
    // Taken as a share of the width: for a picture 600 columns wide, 0.3 percent is 1.8 columns.
    EXPECT_LE(std::abs(out.NearDisparity) / width * 100, 0.3);
  }
}

TEST_F(AlignCliTest, WhatCannotBeAlignedIsSaid) {
  WritePair({1, 1, 10, 0});
  cv::Mat other;
  cv::resize(cv::imread(PathOf("left.png")), other, cv::Size(), 1, 1);
  cv::flip(other, other, -1);
  cv::Mat noise(other.size(), CV_8UC3);
  cv::randu(noise, 0, 255);
  ASSERT_TRUE(cv::imwrite(PathOf("noise.png"), noise));
  // The table covers three outcomes: 0 with a message and a picture, 1 when alignment is required
  // but fails, and 2 when the options themselves are refused.
  const struct {
    std::string Right;
    std::vector<std::string> Options;
    int ExitCode;
    std::string Said;
  } cases[] = {
      {"noise.png", {"--align"}, 0, ": warning: cannot align: "},
      {"noise.png", {"--align=require"}, 1, ": cannot align: "},
      {"noise.png", {"--align", "similarity,require"}, 1, ": cannot align: "},
      {"left.png", {"--align"}, 0, ": not moved: "},
      {"right.png", {"--align", "--offset", "60%"}, 2, "--offset 60% is out of range"},
      {"right.png", {"--align", "--window", "far"}, 2, "is not auto or a percentage"},
      {"right.png", {"--no-crop"}, 2, "need --align or --window"},
  };
  for (const auto& c : cases) {
    // The first case leaves a picture behind, which would make the existence check fail for the
    // next one, where none may be written.
    std::filesystem::remove(PathOf("out.png"));
    std::vector<std::string> args = {"convert", PathOf("left.png"), PathOf(c.Right),
                                     PathOf("out.png")};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const RunResult r = Cli(args);
    SCOPED_TRACE(c.Said);
    EXPECT_EQ(r.exitCode, c.ExitCode) << r.err;
    EXPECT_NE(r.err.find(c.Said), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(PathOf("out.png")), c.ExitCode == 0);
  }
  // Eyes given the other way round: a pair with depth (the near half of the picture moved
  // further), swapped.
  cv::Mat left = cv::imread(PathOf("left.png")), right = left.clone();
  // The upper half moves 6 columns to the right and the lower half 18, so the halves get different
  // disparities. The columns uncovered at the left edge keep the pixels of the clone.
  const int half = left.rows / 2;
  left(cv::Rect(0, 0, left.cols - 6, half)).copyTo(right(cv::Rect(6, 0, left.cols - 6, half)));
  left(cv::Rect(0, half, left.cols - 18, left.rows - half))
      .copyTo(right(cv::Rect(18, half, left.cols - 18, left.rows - half)));
  ASSERT_TRUE(cv::imwrite(PathOf("swapped.png"), right));
  const RunResult swapped =
      Cli({"convert", PathOf("left.png"), PathOf("swapped.png"), PathOf("out.png"), "--align"});
  EXPECT_EQ(swapped.exitCode, 0) << swapped.err;
  EXPECT_NE(swapped.err.find("warning: the eyes look swapped"), std::string::npos) << swapped.err;
  // The same two files in the other order must not bring the warning, which shows that it depends
  // on the direction of the disparity.
  const RunResult right_order =
      Cli({"convert", PathOf("swapped.png"), PathOf("left.png"), PathOf("out.png"), "--align"});
  EXPECT_EQ(right_order.err.find("swapped"), std::string::npos) << right_order.err;
}

// Aligning and converting in one run must give the same bytes as converting the eyes that were
// aligned beforehand. The eyes are kept as PNG, which is lossless, so storing them adds no
// difference.
TEST_F(AlignCliTest, EveryModeAndGhostCompensationWorkOnTheAlignedEyes) {
  WritePair({1.5, 1.01, -12, -25});
  ASSERT_EQ(Eyes({"--align"}).exitCode, 0);
  // The empty entry tests the defaults; the others are appended to both command lines alike.
  const std::vector<std::vector<std::string>> modes = {
      {},
      {"--left", "rg", "--right", "b", "--offset", "3"},
      {"--mode", "color"},
      {"--mode", "half-color", "--glasses", "green-magenta"},
      {"--mode", "dubois", "--ghost", "4,7"},
      {"--mode", "arcd", "--offset=-2%"},
      {"--ghost", "10,3", "--colors", "256"},
  };
  for (const auto& mode : modes) {
    std::vector<std::string> aligned = {
        "convert", PathOf("left.png"), PathOf("right.png"), PathOf("aligned.bmp"), "--align", "-q"};
    std::vector<std::string> byHand = {"convert", PathOf("eye-left.png"), PathOf("eye-right.png"),
                                       PathOf("by-hand.bmp")};
    aligned.insert(aligned.end(), mode.begin(), mode.end());
    byHand.insert(byHand.end(), mode.begin(), mode.end());
    const RunResult a = Cli(aligned), b = Cli(byHand);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(ReadText(PathOf("aligned.bmp")), ReadText(PathOf("by-hand.bmp")))
        << testing::PrintToString(mode);
  }
}

TEST_F(AlignCliTest, OffsetsAndShiftsFitThePicture) {
  WritePair({0, 1, 0, 0});
  const int width = cv::imread(PathOf("left.png")).cols;
  const int height = cv::imread(PathOf("left.png")).rows;
  const auto convert = [&](const std::vector<std::string>& options, const std::string& out) {
    std::vector<std::string> args = {"convert", PathOf("left.png"), PathOf("right.png"),
                                     PathOf(out)};
    args.insert(args.end(), options.begin(), options.end());
    return Cli(args);
  };
  // A share of the picture is the same as its pixels; past the old limit of 50 too.
  const int tenth = static_cast<int>(std::lround(width * 0.2));
  ASSERT_GT(tenth, 50);
  ASSERT_EQ(convert({"--offset", "20%"}, "share.tga").exitCode, 0);
  ASSERT_EQ(convert({"--offset", std::to_string(tenth)}, "pixels.tga").exitCode, 0);
  EXPECT_EQ(ReadText(PathOf("share.tga")), ReadText(PathOf("pixels.tga")));
  // Negative, and lround takes halves away from zero: 450 rows give -22.5 and so -23. The
  // percentage must round the same way for the files to match.
  const int rows = static_cast<int>(std::lround(height * -0.05));
  ASSERT_EQ(convert({"--vshift=-5%", "--crop"}, "share.tga").exitCode, 0);
  ASSERT_EQ(convert({"--vshift", std::to_string(rows), "--crop"}, "pixels.tga").exitCode, 0);
  EXPECT_EQ(ReadText(PathOf("share.tga")), ReadText(PathOf("pixels.tga")));
  // Tests both sides of the limit: with 600 columns, 301 is refused and 300, tried last, is
  // accepted. The exit code is 1 and not 2, as the limit depends on the picture's width.
  const RunResult half = convert({"--offset", std::to_string(width / 2 + 1)}, "x.tga");
  EXPECT_EQ(half.exitCode, 1);
  EXPECT_NE(half.err.find("the offset of " + std::to_string(width / 2 + 1) +
                          " columns is more than half the picture width " + std::to_string(width)),
            std::string::npos)
      << half.err;
  EXPECT_EQ(convert({"--offset", std::to_string(width / 2)}, "x.tga").exitCode, 0);
}

TEST_F(AlignCliTest, BatchReportsEveryPairAndCanAlignOnce) {
  std::filesystem::create_directories(dir / "L");
  std::filesystem::create_directories(dir / "R");
  // The turns differ clearly, so the report shows whether a pair was aligned by itself or with the
  // first pair's result.
  const Move moves[] = {{1, 1, 8, -20}, {-1.5, 1, -20, -10}, {0.5, 1.01, 30, -30}};
  for (int i = 0; i < 3; ++i) {
    WritePair(moves[i], "L/l" + std::to_string(i) + ".png", "R/r" + std::to_string(i) + ".png");
  }
  // The second pass writes to the same output and report names, so every check below applies to
  // the latest run.
  for (const bool once : {false, true}) {
    std::vector<std::string> args = {"batch",
                                     PathOf("L/l*.png"),
                                     PathOf("R/r*.png"),
                                     PathOf("A*.png"),
                                     "--align",
                                     "--jobs",
                                     "2",
                                     "--report",
                                     PathOf("report.json"),
                                     "-q"};
    if (once) args.push_back("--align-once");
    const RunResult r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A JSON list in pair order, as Python reads it.
    const RunResult check = Shell(
        "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "print(len(d)); [print(p['output'].split('/')[-1], p['model'], "
        "round(p['rotation_degrees'], 1), p['vertical_shift'] != 0) for p in d]\" " +
        Quote(PathOf("report.json")));
    ASSERT_EQ(check.exitCode, 0) << check.err << ReadText(PathOf("report.json"));
    std::istringstream lines(check.out);
    int count = 0;
    lines >> count;
    ASSERT_EQ(count, 3) << check.out;
    for (int i = 0; i < 3; ++i) {
      std::string output, model, moved;
      double rotation = 0;
      lines >> output >> model >> rotation >> moved;
      // The star in the output pattern becomes a four-digit number counted from zero, so the first
      // pair gives A0000.png.
      EXPECT_EQ(output, "A000" + std::to_string(i) + ".png");
      EXPECT_EQ(model, "similarity");
      // Once: the first pair's turn for all of them.
      const double expected = -(once ? moves[0] : moves[i]).RotationDegrees;
      // The script rounds to one decimal, so up to 0.05 of this tolerance is used by rounding.
      EXPECT_NEAR(rotation, expected, 0.15) << output << (once ? " once" : "");
    }
    // Nothing is left of the workers' parts.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      EXPECT_EQ(entry.path().filename().string().find(".parts"), std::string::npos);
    }
  }
}

}  // namespace
