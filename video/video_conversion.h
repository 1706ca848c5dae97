// A stereo film to an anaglyph film: every frame's eyes cut from the layout, made into one
// anaglyph by the engine's row rules and encoded again; audio, subtitle and attachment streams,
// chapters and metadata copied as they are, with their timestamps. Decoding, the anaglyphs and
// encoding overlap on threads over a bounded number of frames, so memory stays flat whatever
// the film's length; the frames do not depend on the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "image/outcome.h"
#include "video/frame_anaglyph.h"
#include "video/video_alignment.h"
#include "video/video_layout.h"

enum class VideoAlign : std::uint8_t {
  Off,      // the given vertical shift, for every frame
  Film,     // one shift found on the film's first frames (or at AlignAt) and held
  PerShot,  // found again at each scene change
};

struct VideoEncoding {
  std::string Codec = "libx264";  // an FFmpeg encoder's name
  int Crf = -1;                   // -1: the encoder's default
  std::string Preset;             // empty: the encoder's default
  std::string PixelFormat;        // empty: yuv420p, or the encoder's nearest to 24-bit RGB
  int Qp = -1;                    // -1: not given; 0 with libx264(rgb): lossless
};

struct VideoJob {
  std::string Input, Output;  // Output's extension chooses the container
  VideoLayout Layout = VideoLayout::SideBySideLeft;
  FrameRule Rule;
  int VerticalShift = 0;  // with VideoAlign::Off
  std::uint8_t Fit = 0;   // FIT_TOP_LEFT or FIT_CENTER, for two streams
  VideoAlign Align = VideoAlign::Off;
  double AlignAt = -1;  // seconds; below 0: the film's start
  // The estimator of the alignment model; empty: whole rows (MakeRowAlignmentEstimator).
  std::function<std::unique_ptr<AlignmentEstimator>()> Estimator;
  std::uint32_t ResizeWidth = 0, ResizeHeight = 0;  // one 0: that side keeps the aspect ratio
  VideoEncoding Encoding;
  double From = -1, To = -1;  // seconds; below 0: the film's start, its end
  bool KeepPartial = false;   // a damaged input's converted part is kept
};

struct VideoProgress {
  std::int64_t Frames = 0;       // written so far
  std::int64_t TotalFrames = 0;  // expected; 0 when not known
  double Elapsed = 0;            // seconds since the start
};

struct VideoEvents {
  std::function<void(const VideoProgress&)> Progress;  // a few times a second
  std::function<void(const std::string&)> Note;        // what alignment did ...
  const std::atomic<bool>* Stop = nullptr;             // set: end soon, write nothing
};

struct VideoOutcome {
  std::int64_t Frames = 0;
  bool Stopped = false;  // Stop was set; no output was written
};

// The layout the file signals, nullopt when it signals none; an error when it cannot be read.
Result<std::optional<VideoLayout>> ProbeVideoLayout(const std::string& path);

// Errors name the file and the cause. A damaged input (a cut-off or broken stream) converts
// what decodes and then fails with IMG_ERR_READ naming the time of the damage; its output is
// removed unless KeepPartial. Output goes to a temporary beside OUT, put in place at the end.
Result<VideoOutcome> ConvertVideo(const VideoJob& job, const VideoEvents& events);
