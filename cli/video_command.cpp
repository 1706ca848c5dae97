// orvanel-cli video IN OUT [options]: a stereo film to an anaglyph film, frame by frame with
// convert's options; every other stream, the chapters and the metadata copied.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "cli/cli_common.h"
#include "cli/video_options.h"
#include "video/video_conversion.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct VideoArguments {
  std::string Input, Output, Layout, Align;
  std::string AlignAt, From, To;
  VideoEncoding Encoding;
  bool KeepPartial = false;
  ConversionOptions Options;
  const CLI::Option* VcodecOption = nullptr;
};
// Define binds the options to these fields by reference and Run reads them after parsing, so they
// must live as long as the command.
VideoArguments arguments;

// "90", "12.5", "1:30", "01:02:03.5": seconds, or -1 when the text is none of them.
double ParseTime(const std::string& text) {
  // An option that was not given arrives as empty text, and Run relies on the -1 to tell so.
  if (text.empty()) return -1;
  double total = 0;
  std::size_t at = 0;
  int parts = 0;
  // The <= lets a colon at the very end, as in "90:", lead to one more, empty part, which is
  // refused.
  while (at <= text.size()) {
    const std::size_t colon = text.find(':', at);
    const std::string part =
        text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    const bool last = colon == std::string::npos;
    if (part.empty() || ++parts > 3) return -1;
    bool dot = false;
    for (char c : part) {
      // A fraction may stand in the last part alone: "1:30.5" passes and "1.5:30" does not.
      if (c == '.' && last && !dot) {
        dot = true;
      } else if (!std::isdigit(static_cast<unsigned char>(c))) {
        return -1;
      }
    }
    const double value = std::stod(part);
    // The first part may be large, so "90:00" is 5400 seconds, but minutes and seconds after a
    // colon stay below 60 and "1:60" is refused.
    if (parts > 1 && value >= 60) return -1;
    // For "01:02:03.5" the total goes 1, then 62, then 62 * 60 + 3.5 = 3723.5.
    total = total * 60 + value;
    if (last) break;
    at = colon + 1;
  }
  return total;
}

const CLI::Validator TIME(
    [](std::string& text) {
      return ParseTime(text) < 0 ? "\"" + text + "\" is not a time (90, 12.5, 1:30, 01:02:03.5)"
                                 : std::string();
    },
    "TIME");

void Define(CLI::App& sub) {
  sub.add_option("IN", arguments.Input, "Stereo film to read")->required();
  sub.add_option("OUT", arguments.Output,
                 "Anaglyph film to write; its extension chooses the container: .mp4, .mkv, "
                 ".webm, .mov")
      ->required();
  sub.add_option("--layout", arguments.Layout,
                 "How the film holds both eyes: " + VideoLayoutNames() +
                     " (default: what the file signals)")
      ->check(CLI::IsMember(
          {"sbsl", "sbsr", "sbs2l", "sbs2r", "abl", "abr", "ab2l", "ab2r", "al", "ar", "streams"}));
  // Kept so that Run can tell an encoder the user named from the default.
  arguments.VcodecOption =
      sub.add_option("--vcodec", arguments.Encoding.Codec,
                     "Video encoder (FFmpeg's name; default libx264, libvpx-vp9 for .webm)");
  sub.add_option("--crf", arguments.Encoding.Crf,
                 "Constant quality of the encoder (libx264: 0..51)")
      ->check(CLI::Range(0, 63));
  sub.add_option("--preset", arguments.Encoding.Preset,
                 "Encoder preset (libx264: ultrafast ... veryslow)");
  sub.add_option("--pix-fmt", arguments.Encoding.PixelFormat,
                 "Pixel format of the encoded frames (default yuv420p, or the encoder's nearest "
                 "to RGB when it takes no yuv420p)");
  sub.add_option("--qp", arguments.Encoding.Qp,
                 "Constant quantiser (0 with libx264 or libx264rgb: lossless)")
      ->check(CLI::Range(0, 69));
  sub.add_option("--align-at", arguments.AlignAt, "Time of the frames --align looks at")
      ->check(TIME);
  sub.add_option("--from", arguments.From,
                 "Start at the first key frame at or after TIME (parts of a cluster's tasks)")
      ->check(TIME);
  sub.add_option("--to", arguments.To, "End before the first key frame at or after TIME")
      ->check(TIME);
  sub.add_flag("--keep-partial", arguments.KeepPartial,
               "Keep what was converted of a damaged film");
  AddVideoConversionOptions(sub, arguments.Options, arguments.Align);
}

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
// The handler does no more than store to atomics, as little else is allowed in one. The signal
// number goes first, so whoever sees stopRequested set also finds the number.
extern "C" void OnStopSignal(int signal) {
  stopSignal = signal;
  stopRequested = true;
}

// Whether a progress line stands on the terminal; without one, ClearProgress writes nothing.
bool progressShown = false;
void ShowProgress(const VideoProgress& p) {
  // Zero when no time has passed, which avoids the division and also leaves out the ETA below.
  const double fps = p.Elapsed > 0 ? static_cast<double>(p.Frames) / p.Elapsed : 0;
  char line[160];
  if (p.TotalFrames > 0 && fps > 0) {
    // The frames left are held at 0 or more, as the count can run past TotalFrames. With 250 of
    // 1000 frames done in 10 seconds, 750 frames at 25 fps give an ETA of 0:00:30.
    const double left =
        static_cast<double>(std::max<std::int64_t>(p.TotalFrames - p.Frames, 0)) / fps;
    const auto s = static_cast<long long>(left + 0.5);
    std::snprintf(line, sizeof line, "frame %lld of %lld, %.1f fps, ETA %lld:%02lld:%02lld",
                  static_cast<long long>(p.Frames), static_cast<long long>(p.TotalFrames), fps,
                  s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(line, sizeof line, "frame %lld, %.1f fps", static_cast<long long>(p.Frames), fps);
  }
  // The carriage return goes back to the start of the line and the escape sequence erases what a
  // longer earlier text left there. No newline follows, so the next call overwrites this one.
  std::fprintf(stderr, "\r%s\033[K", line);
  std::fflush(stderr);
  progressShown = true;
}
void ClearProgress() {
  if (!progressShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressShown = false;
}

// The checks that need no file come first, then the film is probed if no layout was given, and the
// signal handlers are set just before the conversion.
int Run() {
  VideoJob job;
  job.Input = arguments.Input;
  job.Output = arguments.Output;
  std::string extension = std::filesystem::path(job.Output).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".mp4" && extension != ".mkv" && extension != ".webm" && extension != ".mov") {
    return UsageError("OUT: \"" + job.Output +
                      "\" has no film extension (.mp4, .mkv, .webm or .mov)");
  }
  std::string problem;
  if (!FillVideoRule(arguments.Options, arguments.Align, job, problem)) return UsageError(problem);
  job.Encoding = arguments.Encoding;
  // WebM holds VP8, VP9 and AV1 only.
  if (extension == ".webm" && arguments.VcodecOption != nullptr &&
      arguments.VcodecOption->count() == 0) {
    // An encoder named with --vcodec is kept as it is, even for .webm.
    job.Encoding.Codec = "libvpx-vp9";
  }
  // Times not given become -1. Those given have passed the TIME check and are 0 or more, so the
  // tests with >= 0 below count a time of 0 as given.
  job.AlignAt = ParseTime(arguments.AlignAt);
  job.From = ParseTime(arguments.From);
  job.To = ParseTime(arguments.To);
  job.KeepPartial = arguments.KeepPartial;
  if (job.AlignAt >= 0 && job.Align != VideoAlign::Film) {
    return UsageError("--align-at: only with --align (film)");
  }
  // Equal times are refused too, as nothing would lie between them.
  if (job.From >= 0 && job.To >= 0 && job.To <= job.From) {
    return UsageError("--to must come after --from");
  }
  // FFmpeg's own lines would come between ours; its failures reach the user as our messages.
  av_log_set_level(AV_LOG_QUIET);

  if (!arguments.Layout.empty()) {
    ParseVideoLayout(arguments.Layout, job.Layout);
  } else {
    // Three outcomes: the film cannot be probed, it can but signals no layout, or it names one.
    // Only the second asks the user for --layout.
    Result<std::optional<VideoLayout>> signalled = ProbeVideoLayout(job.Input);
    if (!signalled) return Fail(signalled.Failure().Path, signalled.Failure().Text());
    if (!signalled.Value()) {
      return UsageError(job.Input + ": the film signals no stereo layout; give --layout (" +
                        VideoLayoutNames() + ")");
    }
    job.Layout = *signalled.Value();
  }

  // Until here the signals keep their default action, so Ctrl-C during the checks or the probing
  // ends the program at once; from here on it asks the conversion to stop.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  VideoEvents events;
  // On a terminal only: in a log file the carriage returns and escape sequences would pile up.
  if (!QuietOutput && isatty(STDERR_FILENO) == 1) events.Progress = ShowProgress;
  // The progress line is erased first so that the message starts on an empty line. What Fail
  // returns is dropped, so a note by itself does not change the exit code.
  events.Note = [&](const std::string& text) {
    ClearProgress();
    Fail(job.Input, text);
  };
  events.Stop = &stopRequested;
  const Result<VideoOutcome> done = ConvertVideo(job, events);
  ClearProgress();
  if (done && done.Value().Stopped) {
    // Ended as the signal asks, once the partial output is gone.
    const int signal = stopSignal.load();
    // With the default action back in place, raising the signal again ends the process by that
    // signal, so a calling shell sees an interruption and not an ordinary exit code. The return
    // below is reached only if the signal does not end the process.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return EXIT_FAILED;
  }
  if (!done) return Fail(done.Failure().Path, done.Failure().Text());
  return EXIT_DONE;
}

// Built during static initialisation, this object is what hands Define and Run over; nothing else
// in the file calls them.
const CommandRegistrar registrar({"video",
                                  "Make an anaglyph film from a stereo film (side by side, above "
                                  "and below, alternating frames or two streams)",
                                  Define, Run});

}  // namespace
