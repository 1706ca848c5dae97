// orvanel-cli video on films that ffmpeg makes here: the anaglyph frames against ffmpeg's
// stereo3d filter (both encoded losslessly), the copied streams against the input's, and the
// failures a user meets. Skips when ffmpeg is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tools.h"

using testsupport::Quote;
using testsupport::RunResult;

namespace {

namespace fs = std::filesystem;

bool HaveFfmpeg() {
  return !testsupport::FindTool("ffmpeg").empty() && !testsupport::FindTool("ffprobe").empty();
}

const std::string MIRRORED = "[b]hflip,vflip[r];";

// Films shared by the tests of the suite, made once.
class VideoCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = fs::temp_directory_path() / ("orvanel-video-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  static void TearDownTestSuite() { fs::remove_all(folder); }

  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    own = folder / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(own);
    fs::create_directories(own);
  }

  static std::string Shared(const std::string& name) { return (folder / name).string(); }
  std::string Path(const std::string& name) const { return (own / name).string(); }

  static RunResult Run(const std::string& commandLine) {
    return testsupport::RunCaptured(commandLine, folder.string());
  }
  static void MustRun(const std::string& commandLine) {
    const RunResult r = Run(commandLine);
    ASSERT_EQ(r.exitCode, 0) << commandLine << "\n" << r.err;
  }
  static RunResult Cli(const std::vector<std::string>& arguments) {
    return Run(testsupport::CommandLine(ORVANEL_CLI, arguments));
  }

  // A film made once by ffmpeg with the filter graph over two copies [a] and [b] of testsrc2
  // (a moving picture; MIRRORED makes [r] of [b] turned over, an eye that differs everywhere)
  // and the given extra inputs and options.
  static std::string Film(const std::string& name, const std::string& graph,
                          const std::string& extra = "", double seconds = 2) {
    const std::string path = Shared(name);
    if (!fs::exists(path)) {
      const std::string d = std::to_string(seconds);
      MustRun("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=" + d +
              " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + d +
              " -filter_complex " + Quote("[0:v]split[a][b];" + graph + "[v]") +
              " -map '[v]' -map 1:a -c:v libx264 -pix_fmt yuv420p -c:a aac " + extra + " " +
              Quote(path));
    }
    return path;
  }
  static std::string SideBySide() { return Film("sbs.mkv", MIRRORED + "[a][r]hstack"); }

  // Every frame as 24-bit pixels, one after the other.
  static std::string Frames(const std::string& film) {
    const std::string raw = film + ".bgr";
    MustRun("ffmpeg -v error -y -i " + Quote(film) +
            " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 " + Quote(raw));
    std::ifstream in(raw, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // ffprobe's lines for the entries of a stream ("v:0", "a", "s").
  static std::string Probe(const std::string& film, const std::string& stream,
                           const std::string& entries) {
    return Run("ffprobe -v error -select_streams " + stream + " -show_entries " + entries +
               " -of csv=p=0 " + Quote(film))
        .out;
  }

  // The audio packets' bytes (framemd5's hashes), in order.
  static std::string AudioHashes(const std::string& film) {
    const std::string md5 =
        Run("ffmpeg -v error -i " + Quote(film) + " -map 0:a -c copy -f framemd5 -").out;
    std::string hashes;
    std::size_t at = 0;
    for (std::size_t end; (end = md5.find('\n', at)) != std::string::npos; at = end + 1) {
      if (md5[at] == '#') continue;
      const std::size_t comma = md5.rfind(',', end);
      if (comma != std::string::npos && comma > at) hashes += md5.substr(comma, end - comma);
    }
    return hashes;
  }

  static inline fs::path folder;
  fs::path own;
};

// The largest difference of two frame sequences of the same size; -1 when the sizes differ.
int Difference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return -1;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    most = std::max(most,
                    std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
  }
  return most;
}

struct LayoutCase {
  const char* Layout;
  const char* Graph;      // how the film holds both eyes
  const char* Reference;  // ffmpeg's graph of the same anaglyph
  const char* Film = "";  // ffmpeg's options for the film
};

// The views cut and stretched as ffmpeg cuts and scales them, the anaglyph by the same fixed
// point rule as its stereo3d filter; so the frames agree to the level.
TEST_F(VideoCli, FramesAsFfmpegsStereo3d) {
  const LayoutCase cases[] = {
      {"sbsl", "[a][r]hstack", "stereo3d=sbsl:arcd"},
      {"abl", "[a][r]vstack", "stereo3d=abl:arcd"},
      {"sbsr", "[r][a]hstack", "stereo3d=sbsr:arcd"},
      {"sbs2l", "[a][r]hstack,scale=320:180",
       "format=rgb24,split[a][b];[a]crop=iw/2:ih:0:0,scale=iw*2:ih:flags=bicubic[l];"
       "[b]crop=iw/2:ih:iw/2:0,scale=iw*2:ih:flags=bicubic[r];[l][r]hstack,stereo3d=sbsl:arcd"},
      {"al", "[a][r]framepack=frameseq", "stereo3d=al:arcd"},
      // The frames' own matrix and range, not the guess for their size.
      {"sbsl", "[a][r]hstack", "stereo3d=sbsl:arcd",
       "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range pc"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.Layout);
    const std::string film =
        Film(std::string("layout-") + c.Layout + (*c.Film != 0 ? "-marked" : "") + ".mkv",
             MIRRORED + c.Graph, c.Film);
    const std::string ours = Path(std::string(c.Layout) + "-ours.mkv");
    const std::string theirs = Path(std::string(c.Layout) + "-ffmpeg.mkv");
    const RunResult r = Cli({"video", film, ours, "--layout", c.Layout, "--mode", "arcd",
                             "--vcodec", "ffv1", "--pix-fmt", "bgr0", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    MustRun("ffmpeg -v error -y -i " + Quote(film) + " -filter_complex " + Quote(c.Reference) +
            " -c:v ffv1 -pix_fmt bgr0 -an " + Quote(theirs));
    const std::string a = Frames(ours), b = Frames(theirs);
    EXPECT_EQ(a.size(), b.size());
    const int most = Difference(a, b);
    EXPECT_GE(most, 0);
    EXPECT_LE(most, 1);
  }
}

// Lossless libx264 (RGB) too: the encoder is only a container of the same frames.
TEST_F(VideoCli, LosslessX264RgbGivesTheSameFrames) {
  const std::string film = SideBySide();
  const RunResult a = Cli({"video", film, Path("ffv1.mkv"), "--layout", "sbsl", "--mode", "arcd",
                           "--vcodec", "ffv1", "--pix-fmt", "bgr0", "-q"});
  const RunResult b = Cli({"video", film, Path("x264.mkv"), "--layout", "sbsl", "--mode", "arcd",
                           "--vcodec", "libx264rgb", "--qp", "0", "--preset", "ultrafast", "-q"});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  EXPECT_TRUE(Frames(Path("ffv1.mkv")) == Frames(Path("x264.mkv")));
}

// Audio packets byte for byte, subtitles, chapters, metadata; the video's frame count,
// timestamps and durations as the input's; no stereo signalling left.
TEST_F(VideoCli, EveryOtherStreamCopied) {
  const std::string film = SideBySide();
  const std::string full = Shared("full.mkv");
  if (!fs::exists(full)) {
    std::ofstream(Shared("s.srt")) << "1\n00:00:00,500 --> 00:00:01,000\nHello\n\n"
                                      "2\n00:00:01,200 --> 00:00:01,800\nWorld\n";
    std::ofstream(Shared("chapters.txt"))
        << ";FFMETADATA1\ntitle=Test film\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
           "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n";
    MustRun("ffmpeg -v error -y -i " + Quote(film) + " -i " + Quote(Shared("s.srt")) + " -i " +
            Quote(Shared("chapters.txt")) +
            " -map 0 -map 1 -map_metadata 2 -map_chapters 2 -c copy -metadata:s:v:0 "
            "stereo_mode=left_right " +
            Quote(full));
  }
  for (const char* extension : {"mkv", "mp4"}) {
    SCOPED_TRACE(extension);
    const std::string out = Path(std::string("out.") + extension);
    const RunResult r = Cli({"video", full, out, "--mode", "dubois", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const bool mp4 = std::string(extension) == "mp4";
    EXPECT_EQ(AudioHashes(full), AudioHashes(out));
    // (MP4 keeps durations as the differences of the timestamps: not compared.)
    EXPECT_EQ(Probe(full, "a", "packet=pts_time"), Probe(out, "a", "packet=pts_time"));
    EXPECT_EQ(Probe(full, "v:0", "frame=pts_time,duration_time"),
              Probe(out, "v:0", "frame=pts_time,duration_time"));
    EXPECT_NE(Probe(full, "v:0", "frame=pts_time").find('\n'), std::string::npos);
    const std::string chapters =
        Run("ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title "
            "-of csv=p=0 " +
            Quote(out))
            .out;
    EXPECT_EQ(chapters, "0.000000,1.000000,One\n1.000000,2.000000,Two\n");
    EXPECT_EQ(Run("ffprobe -v error -show_entries format_tags=title -of csv=p=0 " + Quote(out)).out,
              "Test film\n");
    if (mp4) {
      // MP4 holds no SubRip: the stream is left out, and the user told so.
      EXPECT_NE(r.err.find("(subrip) left out"), std::string::npos) << r.err;
    } else {
      const std::string subtitles =
          Run("ffmpeg -v error -i " + Quote(out) + " -map 0:s -f srt -").out;
      EXPECT_NE(subtitles.find("Hello"), std::string::npos) << subtitles;
      EXPECT_NE(subtitles.find("World"), std::string::npos) << subtitles;
    }
    const std::string tags = Run("ffprobe -v error -show_streams " + Quote(out)).out;
    EXPECT_EQ(tags.find("stereo_mode"), std::string::npos);
    EXPECT_EQ(tags.find("side_data_type=Stereo"), std::string::npos);
    // The anaglyph of one 320 x 180 view.
    EXPECT_EQ(Probe(out, "v:0", "stream=width,height,pix_fmt"), "320,180,yuv420p\n");
  }
}

// Frames that come ever further apart keep their times, in either container.
TEST_F(VideoCli, VariableTimingKept) {
  const std::string film = Shared("variable.mkv");
  if (!fs::exists(film)) {
    MustRun(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=2 "
        "-filter_complex " +
        Quote("[0:v]split[a][b];[b]hflip[r];[a][r]hstack,setpts='(N+N*N/40)*0.04/TB'") +
        " -c:v libx264 -fps_mode passthrough " + Quote(film));
  }
  const std::string times = Probe(film, "v:0", "frame=pts_time");
  ASSERT_NE(times.find("\n1.200000"), std::string::npos) << times;  // frame 20
  for (const char* out : {"variable.mkv", "variable.mp4"}) {
    SCOPED_TRACE(out);
    const RunResult r = Cli({"video", film, Path(out), "--layout", "sbsl", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Probe(Path(out), "v:0", "frame=pts_time"), times);
  }
}

// Without --layout the film's signalling decides (Matroska's StereoMode, MP4's st3d, H.264's
// frame packing); without any, a usage error.
TEST_F(VideoCli, LayoutFromTheFileOrAskedFor) {
  const std::string film = SideBySide();
  const struct {
    const char* Name;
    std::string Make;  // ffmpeg's options from the film to the signalled file
    const char* Layout;
  } cases[] = {
      {"right-left.mkv", "-c copy -metadata:s:v:0 stereo_mode=right_left", "sbsr"},
      // 640 x 180 above/below: views of 640 x 90 are taken as squeezed.
      {"top-bottom.mp4", "-c copy -metadata:s:v:0 stereo_mode=top_bottom", "ab2l"},
      {"packed.mkv", "-c:v libx264 -x264opts frame-packing=3", "sbsl"},
  };
  const std::vector<std::string> lossless = {"--vcodec", "ffv1", "--pix-fmt", "bgr0", "-q"};
  auto with = [&](std::vector<std::string> a) {
    a.insert(a.end(), lossless.begin(), lossless.end());
    return a;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string signalled = Path(c.Name);
    if (std::string(c.Name).ends_with(".mp4")) {
      // MP4's st3d box comes from the stream's stereo side data, which Matroska's tag gives.
      MustRun("ffmpeg -v error -y -i " + Quote(film) + " " + c.Make + " " +
              Quote(Path("tagged.mkv")));
      MustRun("ffmpeg -v error -y -i " + Quote(Path("tagged.mkv")) +
              " -c copy -strict unofficial " + Quote(signalled));
    } else {
      MustRun("ffmpeg -v error -y -i " + Quote(film) + " " + c.Make + " " + Quote(signalled));
    }
    const RunResult found = Cli(with({"video", signalled, Path("found.mkv")}));
    ASSERT_EQ(found.exitCode, 0) << found.err;
    ASSERT_EQ(Cli(with({"video", signalled, Path("given.mkv"), "--layout", c.Layout})).exitCode, 0);
    EXPECT_TRUE(Frames(Path("found.mkv")) == Frames(Path("given.mkv")));
  }

  const RunResult none = Cli(with({"video", film, Path("none.mkv")}));
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("--layout"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(Path("none.mkv")));
}

// Failures name the file and the cause, exit 1, and leave no output.
TEST_F(VideoCli, FilesThatAreNoStereoFilm) {
  MustRun("ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a aac " + Quote(Path("tone.m4a")));
  MustRun("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x32 -frames:v 1 " +
          Quote(Path("still.png")));
  std::ofstream(Path("noise.mkv")) << std::string(4096, '\x5a');
  const struct {
    std::string Input;
    const char* Says;
  } cases[] = {
      {Path("tone.m4a"), "no video stream"},
      {Path("still.png"), "picture"},
      {Path("noise.mkv"), "noise.mkv"},
      {Path("missing.mkv"), "missing.mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    const RunResult r = Cli({"video", c.Input, Path("out.mkv"), "--layout", "sbsl", "-q"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.Says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.mkv")));
  }
  const RunResult codec = Cli({"video", SideBySide(), Path("out.mkv"), "--layout", "sbsl",
                               "--vcodec", "no-such-encoder", "-q"});
  EXPECT_EQ(codec.exitCode, 1);
  EXPECT_NE(codec.err.find("no-such-encoder"), std::string::npos) << codec.err;
  EXPECT_EQ(Cli({"video", SideBySide(), Path("out.avi"), "--layout", "sbsl"}).exitCode, 2);
  // A film replaced keeps its permissions; a failed run leaves it as it was.
  std::ofstream(Path("kept.mkv")) << "before";
  fs::permissions(Path("kept.mkv"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Cli({"video", Path("noise.mkv"), Path("kept.mkv"), "--layout", "sbsl", "-q"}).exitCode,
            1);
  EXPECT_EQ(testsupport::ReadText(Path("kept.mkv")), "before");
  ASSERT_EQ(Cli({"video", SideBySide(), Path("kept.mkv"), "--layout", "sbsl", "-q"}).exitCode, 0);
  EXPECT_EQ(fs::status(Path("kept.mkv")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const auto& entry : fs::directory_iterator(own)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos);
  }
}

// A film cut off in the middle: what decodes is converted, the failure names the time, and the
// output is kept only when asked for.
TEST_F(VideoCli, DamagedFilmNamesTheTime) {
  const std::string film = Film("long.mkv", MIRRORED + "[a][r]hstack", "", 6);
  const auto size = fs::file_size(film);
  const std::string cut = Path("cut.mkv");
  fs::copy_file(film, cut);
  fs::resize_file(cut, size / 2);
  const RunResult dropped = Cli({"video", cut, Path("out.mkv"), "--layout", "sbsl", "-q"});
  EXPECT_EQ(dropped.exitCode, 1);
  EXPECT_NE(dropped.err.find("damaged at 00:00:0"), std::string::npos) << dropped.err;
  EXPECT_FALSE(fs::exists(Path("out.mkv")));

  const RunResult kept =
      Cli({"video", cut, Path("kept.mkv"), "--layout", "sbsl", "--keep-partial", "-q"});
  EXPECT_EQ(kept.exitCode, 1);
  ASSERT_TRUE(fs::exists(Path("kept.mkv")));
  const std::string frames = Probe(Path("kept.mkv"), "v:0", "frame=pts_time");
  const auto count = std::count(frames.begin(), frames.end(), '\n');
  EXPECT_GT(count, 10);
  EXPECT_LT(count, 150);
}

// Parts cut at the same times join with ffmpeg's concat demuxer into the whole film's frames,
// timestamps and audio.
TEST_F(VideoCli, PartsJoinWithoutASeam) {
  const std::string film = Shared("keyed.mkv");
  if (!fs::exists(film)) {
    MustRun("ffmpeg -v error -y -i " + Quote(Film("long.mkv", MIRRORED + "[a][r]hstack", "", 6)) +
            " -map 0 -c:a copy -c:v libx264 -g 25 " + Quote(film));
  }
  const std::vector<std::string> common = {"--layout",  "sbsl", "--vcodec", "ffv1",
                                           "--pix-fmt", "bgr0", "-q"};
  auto run = [&](const std::string& out, std::vector<std::string> cut) {
    std::vector<std::string> a = {"video", film, out};
    a.insert(a.end(), common.begin(), common.end());
    a.insert(a.end(), cut.begin(), cut.end());
    const RunResult r = Cli(a);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  };
  run(Path("whole.mkv"), {});
  run(Path("p1.mkv"), {"--to", "2.5"});
  run(Path("p2.mkv"), {"--from", "2.5", "--to", "0:04.1"});
  run(Path("p3.mkv"), {"--from", "4.1"});
  std::ofstream(Path("list.txt")) << "file 'p1.mkv'\nfile 'p2.mkv'\nfile 'p3.mkv'\n";
  MustRun("ffmpeg -v error -y -f concat -safe 0 -i " + Quote(Path("list.txt")) + " -c copy " +
          Quote(Path("joined.mkv")));
  EXPECT_TRUE(Frames(Path("whole.mkv")) == Frames(Path("joined.mkv")));
  const std::string first = Probe(Path("p1.mkv"), "v:0", "frame=pts_time");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 75);  // up to the key frame at 3 s
  EXPECT_EQ(AudioHashes(Path("whole.mkv")), AudioHashes(Path("joined.mkv")));
}

// --align finds the shift on the first frames and holds it: the frames of a given --vshift,
// in every way of holding the eyes.
TEST_F(VideoCli, AlignmentHeldForTheFilm) {
  const std::string down = "[b]crop=iw:ih-6:0:0,pad=iw:ih+6:0:6[d];";
  const struct {
    const char* Name;
    std::string Graph, Extra;
    const char* Layout;
    const char* Says;
  } cases[] = {
      {"shifted.mkv", down + "[a][d]hstack", "", "sbsl", "right eye moved 6 rows up"},
      {"shifted-streams.mkv", down + "[a]null", "-map '[d]'", "streams",
       "right eye moved 6 rows up"},
      {"shifted-alternating.mkv", down + "[a][d]framepack=frameseq", "", "ar",
       "right eye moved 6 rows down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Layout);
    const std::string film = Film(c.Name, c.Graph, c.Extra);
    const std::vector<std::string> common = {"--layout",  c.Layout, "--vcodec", "ffv1",
                                             "--pix-fmt", "bgr0",   "-q"};
    const bool up = std::string(c.Says).find("up") != std::string::npos;
    std::vector<std::string> aligned = {"video", film, Path("aligned.mkv"), "--align"};
    std::vector<std::string> given = {"video", film, Path("given.mkv"), "--vshift",
                                      up ? "-6" : "6"};
    aligned.insert(aligned.end(), common.begin(), common.end());
    given.insert(given.end(), common.begin(), common.end());
    const RunResult a = Cli(aligned);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_NE(a.err.find(c.Says), std::string::npos) << a.err;
    ASSERT_EQ(Cli(given).exitCode, 0);
    EXPECT_TRUE(Frames(Path("aligned.mkv")) == Frames(Path("given.mkv")));
  }
  EXPECT_EQ(Cli({"video", SideBySide(), Path("x.mkv"), "--align", "--vshift", "2"}).exitCode, 2);
}

// Ctrl-C: the partial output goes, the program ends by the signal.
TEST_F(VideoCli, InterruptedRunLeavesNothing) {
  const std::string film = Film("long.mkv", MIRRORED + "[a][r]hstack", "", 6);
  const std::string out = Path("out.mkv");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(ORVANEL_CLI, ORVANEL_CLI, "video", film.c_str(), out.c_str(), "--layout", "sbsl",
          "--preset", "veryslow", "-q", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Once the temporary exists the conversion is under way.
  bool started = false;
  for (int i = 0; i < 400 && !started; ++i) {
    for (const auto& entry : fs::directory_iterator(own)) {
      started = started || entry.path().filename().string().find(".part") != std::string::npos;
    }
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(started);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(fs::is_empty(own));
}

// Each frame is what convert makes of that frame as a picture, with every option of the rule.
TEST_F(VideoCli, FramesAsConvertMakesThePicture) {
  const std::string film = SideBySide();
  MustRun("ffmpeg -v error -y -i " + Quote(film) + " -frames:v 1 " + Quote(Path("first.png")));
  const std::vector<std::vector<std::string>> cases = {
      {"--offset", "10", "--vshift", "3", "--crop"},
      {"--offset", "-7", "--vshift", "-5"},
      {"--mode", "dubois", "--glasses", "green-magenta", "--ghost", "5,8"},
      {"--left", "g", "--right", "rb", "--weights", "20,60,20", "--intensity", "90,120"},
      {"--mode", "color", "--glasses", "amber-blue", "--offset", "4", "--crop"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    std::vector<std::string> picture = {
        "convert", Path("first.png"), Path("first.tga"), "--layout", "sbsl", "-q"};
    std::vector<std::string> video = {"video",    film,   Path("film.mkv"), "--layout", "sbsl",
                                      "--vcodec", "ffv1", "--pix-fmt",      "bgr0",     "-q"};
    picture.insert(picture.end(), options.begin(), options.end());
    video.insert(video.end(), options.begin(), options.end());
    const RunResult p = Cli(picture);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    const RunResult v = Cli(video);
    ASSERT_EQ(v.exitCode, 0) << v.err;
    const std::string frames = Frames(Path("film.mkv"));
    const std::string expected = Frames(Path("first.tga"));
    ASSERT_FALSE(expected.empty());
    ASSERT_GE(frames.size(), expected.size());
    EXPECT_TRUE(frames.compare(0, expected.size(), expected) == 0);
    EXPECT_EQ(Probe(Path("film.mkv"), "v:0", "stream=width,height"),
              Probe(Path("first.tga"), "v:0", "stream=width,height"));
  }
  // --resize scales each eye before generation (FFmpeg's scaler, so no byte comparison), and
  // an odd width is left one column short for 4:2:0.
  const RunResult resized =
      Cli({"video", film, Path("small.mkv"), "--layout", "sbsl", "--resize", "161x0", "-q"});
  ASSERT_EQ(resized.exitCode, 0) << resized.err;
  EXPECT_EQ(Probe(Path("small.mkv"), "v:0", "stream=width,height"), "160,90\n");
}

// Two video streams, the first the left eye: the frames of the same eyes side by side.
TEST_F(VideoCli, TwoStreamsAsOneSideBySide) {
  const std::string both =
      Film("streams.mkv", MIRRORED + "[r]null[w];[a]null", "-map '[w]' -c:v ffv1");
  const std::string side = Film("sbs-ffv1.mkv", MIRRORED + "[a][r]hstack", "-c:v ffv1");
  const std::vector<std::string> lossless = {"--vcodec", "ffv1", "--pix-fmt", "bgr0", "-q"};
  std::vector<std::string> a = {"video", both, Path("streams.mkv"), "--layout", "streams"};
  std::vector<std::string> b = {"video", side, Path("sbs.mkv"), "--layout", "sbsl"};
  a.insert(a.end(), lossless.begin(), lossless.end());
  b.insert(b.end(), lossless.begin(), lossless.end());
  const RunResult ra = Cli(a);
  ASSERT_EQ(ra.exitCode, 0) << ra.err;
  ASSERT_EQ(Cli(b).exitCode, 0);
  EXPECT_TRUE(Frames(Path("streams.mkv")) == Frames(Path("sbs.mkv")));
  EXPECT_EQ(Probe(Path("streams.mkv"), "v", "stream=index"), "0\n");  // one video stream
  const RunResult one = Cli({"video", side, Path("x.mkv"), "--layout", "streams", "-q"});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_NE(one.err.find("two video streams"), std::string::npos) << one.err;
}

// --align per-shot: each shot gets its own shift, found where it starts.
TEST_F(VideoCli, AlignmentPerShot) {
  const std::string shots = Shared("shots.mkv");
  if (!fs::exists(shots)) {
    const std::string shot =
        "split[a][b];[b]crop=iw:ih-%1$d:0:0,pad=iw:ih+%1$d:0:%1$d[d];[a][d]hstack";
    auto with = [&](int rows) {
      std::string s = shot;
      for (std::size_t at; (at = s.find("%1$d")) != std::string::npos;) {
        s.replace(at, 4, std::to_string(rows));
      }
      return s;
    };
    MustRun(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=1 -f lavfi "
        "-i testsrc=size=320x180:rate=25:duration=1 -filter_complex " +
        Quote("[0:v]" + with(4) + "[x];[1:v]" + with(9) + "[y];[x][y]concat=n=2:v=1[v]") +
        " -map '[v]' -c:v ffv1 " + Quote(shots));
  }
  const std::vector<std::string> common = {"--layout",  "sbsl", "--vcodec", "ffv1",
                                           "--pix-fmt", "bgr0", "-q"};
  auto run = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> a = {"video", shots, out};
    a.insert(a.end(), common.begin(), common.end());
    a.insert(a.end(), extra.begin(), extra.end());
    const RunResult r = Cli(a);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  };
  run(Path("shots.mkv"), {"--align", "per-shot"});
  run(Path("first.mkv"), {"--vshift", "-4"});
  run(Path("second.mkv"), {"--vshift", "-9"});
  const std::string all = Frames(Path("shots.mkv"));
  const std::string first = Frames(Path("first.mkv")), second = Frames(Path("second.mkv"));
  ASSERT_EQ(all.size(), first.size());
  const std::size_t half = all.size() / 2;
  EXPECT_TRUE(all.compare(0, half, first, 0, half) == 0);
  EXPECT_TRUE(all.compare(half, half, second, half, half) == 0);
  // The film's one shift where --align-at says, or at its start.
  const struct {
    std::vector<std::string> At;
    const char* Says;
  } held[] = {{{}, "right eye moved 4 rows up"},
              {{"--align-at", "0:01.5"}, "right eye moved 9 rows up"}};
  for (const auto& h : held) {
    std::vector<std::string> a = {"video", shots, Path("held.mkv"), "--align"};
    a.insert(a.end(), h.At.begin(), h.At.end());
    a.insert(a.end(), common.begin(), common.end());
    const RunResult r = Cli(a);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(h.Says), std::string::npos) << r.err;
  }
  EXPECT_EQ(Cli({"video", shots, Path("x.mkv"), "--layout", "sbsl", "--align", "per-shot", "--crop",
                 "-q"})
                .exitCode,
            2);
}

}  // namespace
