// How a film holds both eyes: one of the picture layouts in every frame, frames that alternate
// between the eyes, or two video streams. Names as the stereo3d filter's inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct AVStream;
struct AVFrame;

enum class VideoLayout : std::uint8_t {
  SideBySideLeft,       // sbsl
  SideBySideRight,      // sbsr
  HalfSideBySideLeft,   // sbs2l: views squeezed to half width, stretched back
  HalfSideBySideRight,  // sbs2r
  AboveBelowLeft,       // abl
  AboveBelowRight,      // abr
  HalfAboveBelowLeft,   // ab2l: views squeezed to half height, stretched back
  HalfAboveBelowRight,  // ab2r
  AlternatingLeft,      // al: frames alternate, the left eye's first
  AlternatingRight,     // ar: the right eye's first
  Streams,              // streams: the first video stream the left eye, the second the right
};

struct LayoutShape {
  bool SideBySide = false;  // views side by side (else above each other) within one frame
  bool LeftFirst = true;    // the left eye's view on the left, above, or first in time
  bool Half = false;        // views squeezed to half size along the split
  bool Alternating = false;
  bool TwoStreams = false;
};
LayoutShape ShapeOf(VideoLayout layout);

bool ParseVideoLayout(const std::string& text, VideoLayout& layout);
const char* VideoLayoutName(VideoLayout layout);
// "sbsl, sbsr, ...", for messages and help.
std::string VideoLayoutNames();

// The layout the stream signals (stereo side data of the stream, as Matroska's StereoMode and
// MP4's st3d are read, or of its first frame), nullopt when none or one we cannot take apart.
// The signalling does not say whether views are squeezed: a side-by-side view is taken as
// squeezed when stretching it to twice its width brings its display shape nearer 16:9, likewise
// above/below.
std::optional<VideoLayout> SignalledLayout(const AVStream* stream, const AVFrame* firstFrame);

// Where each eye's view lies in a frame of width x height, and the eye's size once a squeezed
// view is stretched back.
struct ViewRect {
  std::uint32_t X = 0, Y = 0, Width = 0, Height = 0;
};
struct FrameViews {
  ViewRect Left, Right;
  std::uint32_t EyeWidth = 0, EyeHeight = 0;
};
// Views cut at width / 2 (height / 2), an odd last column or row in neither; for the
// alternating and two-stream layouts the whole frame. Width or height 0 when too small.
FrameViews ViewsOf(VideoLayout layout, std::uint32_t width, std::uint32_t height);
