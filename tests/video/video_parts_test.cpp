// The pieces of the film conversion that need no film: where the views lie, which layout a
// stream's stereo signalling means, and where shots change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "anaglyph/engine.h"
#include "support/tools.h"
#include "video/video_alignment.h"
#include "video/video_conversion.h"
#include "video/video_input.h"
#include "video/video_layout.h"

extern "C" {
#include <libavutil/stereo3d.h>
}

namespace {

// Each case gives a layout name, a frame size, the two rects expected and the size of a finished
// eye. Halves round down: 721 rows give two views of 360, and row 720 belongs to neither. An r
// swaps which half is the left eye, and a 2 doubles the eye along the cut, so 960 columns become
// 1920. A frame one column wide has empty halves, which come back as zeros.
TEST(VideoLayout, ViewsCutAtHalfAsStereo3dCutsThem) {
  const struct {
    const char* Layout;
    std::uint32_t Width, Height;
    ViewRect Left, Right;
    std::uint32_t EyeWidth, EyeHeight;
  } cases[] = {
      {"sbsl", 1920, 1080, {0, 0, 960, 1080}, {960, 0, 960, 1080}, 960, 1080},
      {"sbsr", 641, 360, {320, 0, 320, 360}, {0, 0, 320, 360}, 320, 360},  // column 640: neither
      {"sbs2l", 1920, 1080, {0, 0, 960, 1080}, {960, 0, 960, 1080}, 1920, 1080},
      {"abr", 640, 721, {0, 360, 640, 360}, {0, 0, 640, 360}, 640, 360},
      {"ab2l", 1920, 1080, {0, 0, 1920, 540}, {0, 540, 1920, 540}, 1920, 1080},
      {"al", 320, 180, {0, 0, 320, 180}, {0, 0, 320, 180}, 320, 180},
      {"sbsl", 1, 10, {}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Layout) + " " + std::to_string(c.Width));
    VideoLayout layout{};
    ASSERT_TRUE(ParseVideoLayout(c.Layout, layout));
    const FrameViews v = ViewsOf(layout, c.Width, c.Height);
    for (const auto& [got, want] : {std::pair{v.Left, c.Left}, std::pair{v.Right, c.Right}}) {
      EXPECT_EQ(got.X, want.X);
      EXPECT_EQ(got.Y, want.Y);
      EXPECT_EQ(got.Width, want.Width);
      EXPECT_EQ(got.Height, want.Height);
    }
    EXPECT_EQ(v.EyeWidth, c.EyeWidth);
    EXPECT_EQ(v.EyeHeight, c.EyeHeight);
  }
  // Without the l or r that says which half is the left eye, the name is refused.
  VideoLayout layout{};
  EXPECT_FALSE(ParseVideoLayout("sbs", layout));
}

// Stereo signalling says side by side or above/below, not whether the views are squeezed: the
// frame's shape decides.
TEST(VideoLayout, SignalledLayoutOfAStream) {
  // Squeezed or not follows from the displayed shape. 1920x1080 with square pixels leaves halves
  // of 960x1080, so they are taken as squeezed; 3840x1080 leaves 1920x1080 and is taken as it is,
  // and so is 1920x1080 with pixels twice as wide. The invert flag puts the right eye first. Types
  // that no layout covers give no answer.
  const struct {
    int Width, Height;
    AVRational Sar;
    AVStereo3DType Type;
    int Flags;
    const char* Expected;  // nullptr: none
  } cases[] = {
      {1920, 1080, {1, 1}, AV_STEREO3D_SIDEBYSIDE, 0, "sbs2l"},
      {3840, 1080, {1, 1}, AV_STEREO3D_SIDEBYSIDE, 0, "sbsl"},
      {1920, 1080, {2, 1}, AV_STEREO3D_SIDEBYSIDE, AV_STEREO3D_FLAG_INVERT, "sbsr"},
      {1920, 1080, {1, 1}, AV_STEREO3D_TOPBOTTOM, AV_STEREO3D_FLAG_INVERT, "ab2r"},
      {1920, 2160, {1, 1}, AV_STEREO3D_TOPBOTTOM, 0, "abl"},
      {1280, 720, {1, 1}, AV_STEREO3D_FRAMESEQUENCE, 0, "al"},
      {1280, 720, {1, 1}, AV_STEREO3D_CHECKERBOARD, 0, nullptr},
      {1280, 720, {1, 1}, AV_STEREO3D_2D, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " " +
                 std::to_string(c.Type));
    AVFormatContext* format = avformat_alloc_context();
    ASSERT_NE(format, nullptr);
    // The stream and its side data belong to the format context, so the one free at the end of the
    // round releases them.
    AVStream* stream = avformat_new_stream(format, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->width = c.Width;
    stream->codecpar->height = c.Height;
    stream->sample_aspect_ratio = c.Sar;
    auto* s = reinterpret_cast<AVStereo3D*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_STEREO3D, sizeof(AVStereo3D)));
    ASSERT_NE(s, nullptr);
    s->type = c.Type;
    s->flags = c.Flags;
    // No decoded frame is passed, so the answer can come from the stream alone.
    const std::optional<VideoLayout> found = SignalledLayout(stream, nullptr);
    if (c.Expected == nullptr) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_STREQ(VideoLayoutName(*found), c.Expected);
    }
    avformat_free_context(format);
  }
}

// The seed is fixed, so each run sees the same noise. A fade step adds 3 and the noise of two
// frames at most 8, so neighbouring thumbnails differ by 11 at most, under the limit of 30. The
// last fade frame stays at or below 180 while the new picture is at least 216, so each value jumps
// by 36 or more and a cut is found.
TEST(VideoAlignment, ShotsChangeAtCutsNotInFadesOrNoise) {
  std::mt19937 rng(7);
  const std::size_t size = ShotDetector::THUMB_WIDTH * ShotDetector::THUMB_HEIGHT;
  auto picture = [&](int base) {
    std::vector<std::uint8_t> p(size);
    for (std::size_t i = 0; i < size; ++i) {
      p[i] =
          static_cast<std::uint8_t>(std::clamp<int>(base + static_cast<int>(i % 64) * 2, 0, 255));
    }
    return p;
  };
  ShotDetector shots;
  EXPECT_TRUE(shots.NewShot(picture(20)));  // the first frame starts a shot
  for (int step = 1; step <= 10; ++step) {
    std::vector<std::uint8_t> fading = picture(20 + step * 3);
    for (auto& v : fading)
      v = static_cast<std::uint8_t>(std::clamp<int>(v + int(rng() % 9) - 4, 0, 255));
    EXPECT_FALSE(shots.NewShot(fading)) << step;
  }
  std::vector<std::uint8_t> other(size);
  for (auto& v : other) v = static_cast<std::uint8_t>(255 - (rng() % 40));
  EXPECT_TRUE(shots.NewShot(other));
  EXPECT_FALSE(shots.NewShot(other));
}

// 3723.4567 seconds are 3600 + 120 + 3.4567, with the thousandths rounded up from 456.7. A time
// below 0 is shown as 0.
TEST(VideoInput, TimesAsUsersReadThem) {
  EXPECT_EQ(TimeText(0), "00:00:00.000");
  EXPECT_EQ(TimeText(3723.4567), "01:02:03.457");
  EXPECT_EQ(TimeText(-1), "00:00:00.000");
}

// A fuller alignment model comes in through the estimator: its warp reaches every frame's
// right eye (here one that blanks it, so the blue the right eye feeds is gone).
TEST(VideoAlignment, EstimatorsWarpReachesEveryFrame) {
  if (testsupport::FindTool("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("orvanel-warp-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string film = (dir / "in.mkv").string(), out = (dir / "out.mkv").string();
  ASSERT_TRUE(
      testsupport::Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=128x64:rate=10:"
                         "duration=1 -c:v ffv1 " +
                         testsupport::Quote(film)));
  struct Blank final : EyeWarp {
    void Apply(const BgrPlane& from, const BgrPlane& to) const override {
      // Only the pixels of a row are cleared, not its stride; from and to have the same width.
      for (std::uint32_t y = 0; y < to.Height; ++y) std::memset(to.Row(y), 0, from.Width * 3u);
    }
    std::string Text() const override { return "right eye blanked"; }
  };
  struct Estimator final : AlignmentEstimator {
    std::optional<FilmAlignment> Estimate(const BgrPlane&, const BgrPlane&) override {
      // Answers for the first pair, so the search ends there; the shift of 0 leaves the warp as
      // the only change.
      return FilmAlignment{0, std::make_shared<Blank>()};
    }
  };
  VideoJob job;
  job.Input = film;
  job.Output = out;
  job.Layout = VideoLayout::SideBySideLeft;
  Result<AnaglyphRowRule> rows = MakeAnaglyphRowRule(Conversion{});
  ASSERT_TRUE(rows.Ok());
  job.Rule.Rows = rows.Value();
  job.Align = VideoAlign::Film;
  job.Estimator = [] { return std::make_unique<Estimator>(); };
  // A lossless codec and an RGB pixel format keep a blue of 0 at exactly 0; chroma subsampling or
  // lossy coding could spread other values into it.
  job.Encoding.Codec = "ffv1";
  job.Encoding.PixelFormat = "bgr0";
  std::string note;
  VideoEvents events;
  events.Note = [&](const std::string& text) { note = text; };
  const Result<VideoOutcome> done = ConvertVideo(job, events);
  ASSERT_TRUE(done.Ok()) << done.Failure().Text();
  EXPECT_EQ(done.Value().Frames, 10);
  EXPECT_EQ(note, "right eye blanked");
  const std::string raw = (dir / "out.bgr").string();
  ASSERT_TRUE(testsupport::Shell("ffmpeg -v error -y -i " + testsupport::Quote(out) +
                                 " -f rawvideo -pix_fmt bgr24 " + testsupport::Quote(raw)));
  std::ifstream in(raw, std::ios::binary);
  const std::string pixels((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(pixels.size(), 64u * 64 * 3 * 10);
  bool red = false, blue = false;
  // Pixels are blue, green, red. Some red must remain from the left eye, or an all-black film
  // would pass for a blanked right eye.
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    blue = blue || pixels[i] != 0;
    red = red || pixels[i + 2] != 0;
  }
  EXPECT_TRUE(red);
  EXPECT_FALSE(blue);
  fs::remove_all(dir);
}

}  // namespace
