/*
 * Ties each stereo layout to its name and shape through one table, which parsing, naming and the
 * geometry all read. A layout can also be worked out from FFmpeg's stereo 3D side data, where the
 * display aspect decides between full and half-size views. The shape then gives the rectangle of
 * each eye in a frame and the size an eye has once unsqueezed.
 */
#include "video/video_layout.h"

#include <cmath>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/stereo3d.h>
}

namespace {

struct LayoutRow {
  const char* Name;
  VideoLayout Layout;
  LayoutShape Shape;
};

// The flags are, in order: side by side, left eye first, half size, alternating frames, two
// streams. Names must be unique, since the first match wins.
const LayoutRow LAYOUTS[] = {
    {"sbsl", VideoLayout::SideBySideLeft, {true, true, false, false, false}},
    {"sbsr", VideoLayout::SideBySideRight, {true, false, false, false, false}},
    {"sbs2l", VideoLayout::HalfSideBySideLeft, {true, true, true, false, false}},
    {"sbs2r", VideoLayout::HalfSideBySideRight, {true, false, true, false, false}},
    {"abl", VideoLayout::AboveBelowLeft, {false, true, false, false, false}},
    {"abr", VideoLayout::AboveBelowRight, {false, false, false, false, false}},
    {"ab2l", VideoLayout::HalfAboveBelowLeft, {false, true, true, false, false}},
    {"ab2r", VideoLayout::HalfAboveBelowRight, {false, false, true, false, false}},
    {"al", VideoLayout::AlternatingLeft, {false, true, false, true, false}},
    {"ar", VideoLayout::AlternatingRight, {false, false, false, true, false}},
    {"streams", VideoLayout::Streams, {false, true, false, false, true}},
};

// A layout without a row is answered as the first one, sbsl, so a new enum value needs its row in
// the table.
const LayoutRow& RowOf(VideoLayout layout) {
  for (const LayoutRow& row : LAYOUTS) {
    if (row.Layout == layout) return row;
  }
  return LAYOUTS[0];
}

// True when a view of this display shape, stretched to twice its size along the split, comes
// nearer 16:9 than as it is.
bool LooksSqueezed(double viewAspect, bool sideBySide) {
  // Zero and NaN stop here, before the logarithm.
  if (!(viewAspect > 0)) return false;
  const double stretched = sideBySide ? viewAspect * 2 : viewAspect / 2;
  const double wide = 16.0 / 9.0;
  // Logarithms make twice too wide and twice too narrow equally far off. A 1920x1080 side-by-side
  // frame has views of 0.89, which stretch to exactly 16:9, so they are squeezed; views from
  // 3840x1080 already are 16:9 and are not.
  return std::fabs(std::log(stretched / wide)) < std::fabs(std::log(viewAspect / wide));
}

std::optional<VideoLayout> FromStereo3D(const AVStereo3D& s, double frameAspect) {
  // The flag means that the right eye comes first.
  const bool inverted = (s.flags & AV_STEREO3D_FLAG_INVERT) != 0;
  switch (s.type) {
    case AV_STEREO3D_SIDEBYSIDE: {
      const bool half = LooksSqueezed(frameAspect / 2, true);
      if (half)
        return inverted ? VideoLayout::HalfSideBySideRight : VideoLayout::HalfSideBySideLeft;
      return inverted ? VideoLayout::SideBySideRight : VideoLayout::SideBySideLeft;
    }
    case AV_STEREO3D_TOPBOTTOM: {
      // The view has half the frame's height, hence twice its aspect: 1920x1080 gives 3.56, and
      // halving that meets 16:9, so it is half size.
      const bool half = LooksSqueezed(frameAspect * 2, false);
      if (half)
        return inverted ? VideoLayout::HalfAboveBelowRight : VideoLayout::HalfAboveBelowLeft;
      return inverted ? VideoLayout::AboveBelowRight : VideoLayout::AboveBelowLeft;
    }
    case AV_STEREO3D_FRAMESEQUENCE:
      return inverted ? VideoLayout::AlternatingRight : VideoLayout::AlternatingLeft;
    default:
      return std::nullopt;  // 2D, checkerboard, interleaved lines or columns
  }
}

}  // namespace

LayoutShape ShapeOf(VideoLayout layout) {
  return RowOf(layout).Shape;
}

// The match is exact, case included; on failure layout is left untouched.
bool ParseVideoLayout(const std::string& text, VideoLayout& layout) {
  for (const LayoutRow& row : LAYOUTS) {
    if (text == row.Name) {
      layout = row.Layout;
      return true;
    }
  }
  return false;
}

const char* VideoLayoutName(VideoLayout layout) {
  return RowOf(layout).Name;
}

std::string VideoLayoutNames() {
  std::string names;
  for (const LayoutRow& row : LAYOUTS) {
    if (!names.empty()) names += ", ";
    names += row.Name;
  }
  return names;
}

std::optional<VideoLayout> SignalledLayout(const AVStream* stream, const AVFrame* firstFrame) {
  const AVCodecParameters* p = stream->codecpar;
  double aspect = p->height > 0 ? static_cast<double>(p->width) / p->height : 0;
  const AVRational sar =
      stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : p->sample_aspect_ratio;
  if (sar.num > 0 && sar.den > 0) aspect *= av_q2d(sar);
  std::size_t size = 0;
  const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_STEREO3D, &size);
  if (data != nullptr && size >= sizeof(AVStereo3D)) {
    // The stream's record is final: even when its type maps to no layout, the first frame is not
    // asked.
    return FromStereo3D(*reinterpret_cast<const AVStereo3D*>(data), aspect);
  }
  if (firstFrame != nullptr) {
    const AVFrameSideData* side = av_frame_get_side_data(firstFrame, AV_FRAME_DATA_STEREO3D);
    if (side != nullptr && side->size >= sizeof(AVStereo3D)) {
      return FromStereo3D(*reinterpret_cast<const AVStereo3D*>(side->data), aspect);
    }
  }
  return std::nullopt;
}

FrameViews ViewsOf(VideoLayout layout, std::uint32_t width, std::uint32_t height) {
  const LayoutShape shape = ShapeOf(layout);
  FrameViews views;
  if (shape.Alternating || shape.TwoStreams) {
    views.Left = views.Right = {0, 0, width, height};
    views.EyeWidth = width;
    views.EyeHeight = height;
    return views;
  }
  // Integer halves drop an odd last column or row: a width of 1921 gives views at 0 and 960, each
  // 960 wide.
  const std::uint32_t vw = shape.SideBySide ? width / 2 : width;
  const std::uint32_t vh = shape.SideBySide ? height : height / 2;
  if (vw == 0 || vh == 0) return views;
  const ViewRect first{0, 0, vw, vh};
  const ViewRect second{shape.SideBySide ? vw : 0, shape.SideBySide ? 0 : vh, vw, vh};
  views.Left = shape.LeftFirst ? first : second;
  views.Right = shape.LeftFirst ? second : first;
  // Only the eye size doubles for half layouts; the rectangles keep the stored size. Half side by
  // side at 1920x1080 has 960x1080 views and a 1920x1080 eye.
  views.EyeWidth = shape.Half && shape.SideBySide ? vw * 2 : vw;
  views.EyeHeight = shape.Half && !shape.SideBySide ? vh * 2 : vh;
  return views;
}
