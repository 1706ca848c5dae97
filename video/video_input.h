// The reading side of a film: the demuxer (a file, or bytes in memory for the fuzzer), a
// decoder per video stream, and each decoded frame converted to 24-bit pixels with the stream's
// own colour matrix and range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/outcome.h"
#include "video/frame_anaglyph.h"  // BgrPlane

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

struct AvFrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AvCodecFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using FramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, AvCodecFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// "Invalid data found when processing input" ...: FFmpeg's text for an error code.
std::string AvErrorText(int error);
// "00:01:02.345".
std::string TimeText(double seconds);

class VideoInput {
 public:
  // Opens and probes the file; the error names the file and the cause.
  static Result<std::unique_ptr<VideoInput>> Open(const std::string& path);
  // The same over bytes in memory (they must outlive the input), named name in messages.
  static Result<std::unique_ptr<VideoInput>> OpenBytes(const std::uint8_t* data, std::size_t size,
                                                       const std::string& name);
  ~VideoInput();
  VideoInput(const VideoInput&) = delete;
  VideoInput& operator=(const VideoInput&) = delete;

  AVFormatContext* Format() const { return format_; }
  const std::string& Path() const { return path_; }
  // Video streams that are moving pictures (no cover art), in file order.
  const std::vector<int>& VideoStreams() const { return video_; }
  // A decoder for the stream; IMG_ERR_FORMAT naming the codec when there is none.
  Result<AVCodecContext*> OpenDecoder(int stream);
  AVCodecContext* Decoder(int stream) const;

 private:
  VideoInput() = default;
  static Result<std::unique_ptr<VideoInput>> Finish(std::unique_ptr<VideoInput> input, int opened);
  AVFormatContext* format_ = nullptr;
  AVIOContext* memoryIo_ = nullptr;
  const std::uint8_t* memory_ = nullptr;
  std::size_t memorySize_ = 0, memoryAt_ = 0;
  std::string path_;
  std::vector<int> video_;
  std::vector<CodecPtr> decoders_;  // by stream index
  friend int ReadMemory(void*, std::uint8_t*, int);
  friend std::int64_t SeekMemory(void*, std::int64_t, int);
};

// Converts decoded frames to 24-bit pixels: the frame's matrix (BT.709 for unspecified HD
// frames, BT.601 below 720 rows) and range (limited unless marked full). Keeps its scaler for
// frames of the same shape.
class BgrConverter {
 public:
  // The frame into out, which has its size. False when the scaler cannot be had.
  bool Convert(const AVFrame& frame, const BgrPlane& out);

 private:
  SwsPtr context_;
  int key_[8] = {};
};

// A part of a 24-bit picture scaled to another size: bicubic, area averaging where both sides
// shrink. Keeps its scaler for the same sizes.
class PlaneScaler {
 public:
  bool Scale(const BgrPlane& from, const BgrPlane& to);

 private:
  SwsPtr context_;
  std::uint32_t key_[4] = {};
};

// An enum field of FFmpeg's records as the number it holds: a damaged stream can put any number
// there, which must not be read as the enum.
template <class E>
int EnumValue(const E& field) {
  static_assert(sizeof(E) == sizeof(int));
  int value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// The matrix (an AVCOL_SPC_ value that sws_getCoefficients takes) and range of frames of this
// stream's kind.
int FrameMatrix(int space, int height);
bool FrameFullRange(int range, int format);

// Demux-and-decode of the first video stream to pixels, as the conversion reads a film: for the
// fuzzer and for probing. At most maxFrames frames; answers how many decoded.
Result<int> DecodeVideoFrames(VideoInput& input, int maxFrames);
