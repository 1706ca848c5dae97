// Alignment of a 4000 x 3000 pair: the estimate (features on reduced copies, matching, the
// models) and its application (resampling both eyes into the common rectangle), alone and
// together. The scene is noise of many scales, the right eye the left turned by 0.7 degrees,
// 1% larger and 9 rows lower, with a horizontal parallax of 1.5% that grows towards the bottom.
//
//   bench_align --benchmark_filter=Pair     # what --align adds to a conversion of that pair
//   bench_align --write DIR                 # the pair as DIR/left.bmp and DIR/right.bmp
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "align/alignment.h"

namespace {

constexpr int WIDTH = 4000, HEIGHT = 3000;

// Detail at every scale, as photographs have: random noise of 8 to 1024 cells a side, each
// enlarged to the picture and added with a weight that halves with the cell.
cv::Mat Scene() {
  cv::RNG rng(7);
  cv::Mat sum(HEIGHT, WIDTH, CV_32FC3, cv::Scalar::all(0));
  double weight = 1;
  for (int cells = 8; cells <= 1024; cells *= 2, weight *= 0.7) {
    cv::Mat noise(cells * HEIGHT / WIDTH, cells, CV_32FC3), big;
    rng.fill(noise, cv::RNG::UNIFORM, -1, 1);
    cv::resize(noise, big, sum.size(), 0, 0, cv::INTER_CUBIC);
    sum += big * weight;
  }
  cv::Mat scene;
  cv::normalize(sum, sum, 0, 255, cv::NORM_MINMAX);
  sum.convertTo(scene, CV_8UC3);
  return scene;
}

struct Pair {
  cv::Mat Left, Right;
};

const Pair& MakePair() {
  static const Pair pair = [] {
    const cv::Mat scene = Scene();
    cv::Mat mapX(scene.size(), CV_32F), mapY(scene.size(), CV_32F);
    const cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f(WIDTH / 2.0f, HEIGHT / 2.0f), 0.7, 1.01);
    for (int y = 0; y < HEIGHT; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        // Where the right eye's pixel (x, y) comes from in the scene.
        const double parallax = 0.015 * WIDTH * (0.5 + 0.5 * y / HEIGHT);
        const double sx = turn.at<double>(0, 0) * x + turn.at<double>(0, 1) * y +
                          turn.at<double>(0, 2) + parallax;
        const double sy =
            turn.at<double>(1, 0) * x + turn.at<double>(1, 1) * y + turn.at<double>(1, 2) - 9;
        mapX.at<float>(y, x) = static_cast<float>(sx);
        mapY.at<float>(y, x) = static_cast<float>(sy);
      }
    }
    Pair p;
    p.Left = scene;
    cv::remap(scene, p.Right, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_REFLECT);
    return p;
  }();
  return pair;
}

Image ToImage(const cv::Mat& mat) {
  Image image =
      Image::Make(static_cast<std::uint32_t>(mat.cols), static_cast<std::uint32_t>(mat.rows))
          .Value();
  for (int y = 0; y < mat.rows; ++y) {
    std::memcpy(image.Row(static_cast<std::uint32_t>(y)), mat.ptr(y),
                static_cast<std::size_t>(mat.cols) * 3);
  }
  return image;
}

struct Eyes {
  Image Left, Right;
};
const Eyes& PairImages() {
  static const Eyes eyes{ToImage(MakePair().Left), ToImage(MakePair().Right)};
  return eyes;
}

void BM_EstimateAlignment(benchmark::State& state) {
  const Eyes& eyes = PairImages();
  for (auto _ : state) {
    Result<AlignmentModel> model = EstimateAlignment(eyes.Left, eyes.Right, AlignOptions{});
    if (!model) state.SkipWithError(model.Failure().Text().c_str());
    benchmark::DoNotOptimize(model);
  }
}
BENCHMARK(BM_EstimateAlignment)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyAlignment(benchmark::State& state) {
  const Eyes& eyes = PairImages();
  const Result<AlignmentModel> model = EstimateAlignment(eyes.Left, eyes.Right, AlignOptions{});
  if (!model) {
    state.SkipWithError(model.Failure().Text().c_str());
    return;
  }
  state.SetLabel(AlignModelName(model.Value().Kind));
  for (auto _ : state) {
    Result<AlignedEyes> aligned = ApplyAlignment(eyes.Left, eyes.Right, model.Value(), {});
    benchmark::DoNotOptimize(aligned);
  }
}
BENCHMARK(BM_ApplyAlignment)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlignPair(benchmark::State& state) {
  const Eyes& eyes = PairImages();
  AlignOptions options;
  options.Window = WindowPlacement::Auto;
  for (auto _ : state) {
    Result<AlignmentModel> model = EstimateAlignment(eyes.Left, eyes.Right, options);
    if (!model) {
      state.SkipWithError(model.Failure().Text().c_str());
      break;
    }
    Result<AlignedEyes> aligned = ApplyAlignment(eyes.Left, eyes.Right, model.Value(), options);
    benchmark::DoNotOptimize(aligned);
  }
}
BENCHMARK(BM_AlignPair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    const Pair& p = MakePair();
    const std::string dir = argv[2];
    return cv::imwrite(dir + "/left.bmp", p.Left) && cv::imwrite(dir + "/right.bmp", p.Right) ? 0
                                                                                              : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
