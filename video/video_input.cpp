/*
 * Reads a film through FFmpeg: a path or a block of bytes becomes a demuxer, packets of a video
 * stream go through its decoder, and frames come out as 24-bit pixels. Both ways of opening meet
 * in one finishing step that probes the streams, notes the moving pictures and makes an empty
 * decoder slot per stream. Decoders are opened into those slots on first request and belong to the
 * input. The two scaling classes hold a libswscale context and rebuild it when their key of
 * picture properties changes. The last function runs the whole path and discards the pixels.
 */
#include "video/video_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

// av_strerror writes a generic text for a code it does not know, so its return value needs no
// check.
std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

std::string TimeText(double seconds) {
  // The negated comparison also catches NaN, which would pass a plain test for negative values.
  if (!(seconds >= 0)) seconds = 0;
  // Rounding comes before the split into fields, so a carry reaches them all: 59.9996 s becomes
  // 60000 ms and prints 00:01:00.000, not 00:00:60.000.
  const auto ms = static_cast<long long>(seconds * 1000 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

// FFmpeg's read callback over the memory block: copies at most what is left and moves the position
// on. The end must be told as AVERROR_EOF, not as a count of 0.
int ReadMemory(void* opaque, std::uint8_t* buffer, int size) {
  auto* input = static_cast<VideoInput*>(opaque);
  // This cannot wrap: reads advance by no more than what is left, and SeekMemory refuses targets
  // past the end.
  const std::size_t left = input->memorySize_ - input->memoryAt_;
  const std::size_t count = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
  if (count == 0) return AVERROR_EOF;
  std::memcpy(buffer, input->memory_ + input->memoryAt_, count);
  input->memoryAt_ += count;
  return static_cast<int>(count);
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence) {
  auto* input = static_cast<VideoInput*>(opaque);
  const auto size = static_cast<std::int64_t>(input->memorySize_);
  // AVSEEK_SIZE asks for the size only; the position must not move.
  if ((whence & AVSEEK_SIZE) != 0) return size;
  std::int64_t to = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      to += static_cast<std::int64_t>(input->memoryAt_);
      break;
    case SEEK_END:
      to += size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // A target equal to the size is allowed, and the next read then reports the end. A refused seek
  // leaves the position as it was.
  if (to < 0 || to > size) return AVERROR(EINVAL);
  input->memoryAt_ = static_cast<std::size_t>(to);
  return to;
}

Result<std::unique_ptr<VideoInput>> VideoInput::Open(const std::string& path) {
  std::unique_ptr<VideoInput> input(new VideoInput);
  input->path_ = path;
  const int opened = avformat_open_input(&input->format_, path.c_str(), nullptr, nullptr);
  return Finish(std::move(input), opened);
}

Result<std::unique_ptr<VideoInput>> VideoInput::OpenBytes(const std::uint8_t* data,
                                                          std::size_t size,
                                                          const std::string& name) {
  std::unique_ptr<VideoInput> input(new VideoInput);
  input->path_ = name;
  input->memory_ = data;
  input->memorySize_ = size;
  constexpr int BUFFER = 1 << 16;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(BUFFER));
  if (buffer == nullptr) return MakeError(IMG_ERR_NOMEM, name);
  // The callbacks get the object's raw address. It stays good when the unique_ptr moves into
  // Finish, since the move does not relocate the object.
  input->memoryIo_ =
      avio_alloc_context(buffer, BUFFER, 0, input.get(), ReadMemory, nullptr, SeekMemory);
  // The buffer has no other owner until a context takes it; after this point the destructor frees
  // it, on the early returns too.
  if (input->memoryIo_ == nullptr) {
    av_free(buffer);
    return MakeError(IMG_ERR_NOMEM, name);
  }
  input->format_ = avformat_alloc_context();
  if (input->format_ == nullptr) return MakeError(IMG_ERR_NOMEM, name);
  input->format_->pb = input->memoryIo_;
  // With this flag avformat_close_input leaves pb alone, so the destructor has to free it.
  input->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  const int opened = avformat_open_input(&input->format_, nullptr, nullptr, nullptr);
  return Finish(std::move(input), opened);
}

Result<std::unique_ptr<VideoInput>> VideoInput::Finish(std::unique_ptr<VideoInput> input,
                                                       int opened) {
  if (opened < 0) {
    // avformat_open_input frees the context on failure.
    input->format_ = nullptr;
    // Only a missing or forbidden file counts as an open error. Other failures, such as bytes no
    // demuxer recognises, are reported as a format error.
    const bool missing = opened == AVERROR(ENOENT) || opened == AVERROR(EACCES);
    return MakeError(
        missing ? IMG_ERR_OPEN : IMG_ERR_FORMAT, input->path_,
        missing ? AvErrorText(opened) : "not a film FFmpeg can read (" + AvErrorText(opened) + ")");
  }
  const int found = avformat_find_stream_info(input->format_, nullptr);
  if (found < 0) {
    return MakeError(IMG_ERR_FORMAT, input->path_,
                     "its streams cannot be read (" + AvErrorText(found) + ")");
  }
  AVFormatContext* f = input->format_;
  // Slots are indexed by stream number, so OpenDecoder and Decoder take only indices below the
  // stream count found here.
  input->decoders_.resize(f->nb_streams);
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVStream* s = f->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
      input->video_.push_back(static_cast<int>(i));
    }
  }
  return input;
}

VideoInput::~VideoInput() {
  // The demuxer is closed before its memory reader, which it may still hold. The buffer is freed
  // through the context because FFmpeg may have replaced the one first allocated.
  decoders_.clear();
  avformat_close_input(&format_);
  if (memoryIo_ != nullptr) {
    av_freep(&memoryIo_->buffer);
    avio_context_free(&memoryIo_);
  }
}

// A second call for the same stream returns the same decoder with whatever state it has reached.
// The pointer is borrowed and dies with the input.
Result<AVCodecContext*> VideoInput::OpenDecoder(int stream) {
  if (decoders_[stream]) return decoders_[stream].get();
  const AVCodecParameters* p = format_->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(p->codec_id);
  if (codec == nullptr) {
    const char* name = avcodec_get_name(p->codec_id);
    return MakeError(
        IMG_ERR_FORMAT, path_,
        std::string("no decoder for the video codec ") + (name != nullptr ? name : "(unknown)"));
  }
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context) return MakeError(IMG_ERR_NOMEM, path_);
  if (avcodec_parameters_to_context(context.get(), p) < 0) {
    return MakeError(IMG_ERR_FORMAT, path_, "the video stream's parameters are not usable");
  }
  // Tells the decoder the unit of the packets' timestamps, which the codec parameters do not
  // carry.
  context->pkt_timebase = format_->streams[stream]->time_base;
  // The decoder's threads give the same frames whatever their number.
  context->thread_count = 0;
  const int opened = avcodec_open2(context.get(), codec, nullptr);
  if (opened < 0) {
    return MakeError(IMG_ERR_FORMAT, path_,
                     std::string("the ") + codec->name + " decoder refuses the stream (" +
                         AvErrorText(opened) + ")");
  }
  // Stored only once opened, so after a failure the slot stays empty and Decoder answers null.
  decoders_[stream] = std::move(context);
  return decoders_[stream].get();
}

AVCodecContext* VideoInput::Decoder(int stream) const {
  return decoders_[stream].get();
}

// Takes a plain int because a damaged stream can hold any number; unlisted ones, RGB included,
// fall to the guess by height. Unmarked 1920x1080 gives BT.709, 640x480 gives SMPTE 170M.
int FrameMatrix(int space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return space;
    default:
      // Unmarked: what players assume, high definition BT.709, standard BT.601.
      return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  }
}

// An explicit mark wins over the pixel format. Without one, the YUVJ formats and RGB count as full
// range, and an unknown format as limited.
bool FrameFullRange(int range, int format) {
  if (range == AVCOL_RANGE_JPEG) return true;
  if (range == AVCOL_RANGE_MPEG) return false;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default: {
      const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
      return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    }
  }
}

bool BgrConverter::Convert(const AVFrame& frame, const BgrPlane& out) {
  const int matrix = FrameMatrix(EnumValue(frame.colorspace), frame.height);
  const bool full = FrameFullRange(EnumValue(frame.color_range), frame.format);
  // Matrix and range belong to the key because they are set only when the scaler is built; a
  // stream that changes them midway needs a new one.
  const int key[8] = {frame.width,
                      frame.height,
                      frame.format,
                      matrix,
                      full ? 1 : 0,
                      static_cast<int>(out.Width),
                      static_cast<int>(out.Height),
                      1};
  if (!context_ || !std::equal(std::begin(key), std::end(key), key_)) {
    context_.reset(sws_getContext(frame.width, frame.height,
                                  static_cast<AVPixelFormat>(frame.format),
                                  static_cast<int>(out.Width), static_cast<int>(out.Height),
                                  AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    // The old key stays after a failure, but the empty context forces a new attempt on the next
    // call.
    if (!context_) return false;
    // Source matrix and range go in, full range comes out. The last three values are neutral
    // brightness, contrast and saturation, where 1 << 16 stands for 1.0.
    sws_setColorspaceDetails(context_.get(), sws_getCoefficients(matrix), full ? 1 : 0,
                             sws_getCoefficients(AVCOL_SPC_BT709), 1, 0, 1 << 16, 1 << 16);
    std::copy(std::begin(key), std::end(key), key_);
  }
  std::uint8_t* planes[4] = {out.Data, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(out.Stride), 0, 0, 0};
  sws_scale(context_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  return true;
}

bool PlaneScaler::Scale(const BgrPlane& from, const BgrPlane& to) {
  const std::uint32_t key[4] = {from.Width, from.Height, to.Width, to.Height};
  if (!context_ || !std::equal(std::begin(key), std::end(key), key_)) {
    // Both sides must shrink: 1920x1080 to 960x540 averages areas, while 1920x1080 to 960x1080
    // stays bicubic.
    const bool shrinks = to.Width < from.Width && to.Height < from.Height;
    context_.reset(sws_getContext(static_cast<int>(from.Width), static_cast<int>(from.Height),
                                  AV_PIX_FMT_BGR24, static_cast<int>(to.Width),
                                  static_cast<int>(to.Height), AV_PIX_FMT_BGR24,
                                  shrinks ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!context_) return false;
    std::copy(std::begin(key), std::end(key), key_);
  }
  const std::uint8_t* in[4] = {from.Data, nullptr, nullptr, nullptr};
  const int inStrides[4] = {static_cast<int>(from.Stride), 0, 0, 0};
  std::uint8_t* out[4] = {to.Data, nullptr, nullptr, nullptr};
  const int outStrides[4] = {static_cast<int>(to.Stride), 0, 0, 0};
  sws_scale(context_.get(), in, inStrides, 0, static_cast<int>(from.Height), out, outStrides);
  return true;
}

// Alternates between feeding one packet and taking out all frames that are ready. Decoder errors
// on single packets are passed over, so a damaged film still yields the frames that decode.
Result<int> DecodeVideoFrames(VideoInput& input, int maxFrames) {
  if (input.VideoStreams().empty()) {
    return MakeError(IMG_ERR_FORMAT, input.Path(), "it holds no video stream");
  }
  const int stream = input.VideoStreams()[0];
  Result<AVCodecContext*> opened = input.OpenDecoder(stream);
  if (!opened) return opened.Failure();
  AVCodecContext* decoder = opened.Value();
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return MakeError(IMG_ERR_NOMEM, input.Path());
  BgrConverter converter;
  std::vector<std::uint8_t> pixels;
  int frames = 0;
  bool ending = false;
  while (frames < maxFrames) {
    if (!ending) {
      const int read = av_read_frame(input.Format(), packet.get());
      if (read < 0) {
        ending = true;
        // A read error is treated like the end of the film. The null packet makes the decoder hand
        // out frames it still holds for reordering or in its threads.
        avcodec_send_packet(decoder, nullptr);
      } else {
        if (packet->stream_index == stream) avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
      }
    }
    for (;;) {
      const int received = avcodec_receive_frame(decoder, frame.get());
      if (received < 0) {
        // Before the end, a negative answer means another packet is needed. Once draining, nothing
        // more is fed, so any error has to finish the loop or it could spin forever.
        if (received == AVERROR_EOF || ending) return frames;
        break;
      }
      // Sizes from the stream are checked before a buffer is sized by them.
      if (frame->width > 0 && frame->height > 0 && frame->width <= 16384 &&
          frame->height <= 16384) {
        // Rows are padded to a multiple of 32 bytes: a width of 100 needs 300 bytes and gets 320.
        const std::size_t stride = (std::size_t(frame->width) * 3 + 31) & ~std::size_t{31};
        pixels.resize(stride * std::size_t(frame->height));
        BgrPlane plane{pixels.data(), static_cast<std::ptrdiff_t>(stride),
                       static_cast<std::uint32_t>(frame->width),
                       static_cast<std::uint32_t>(frame->height)};
        if (!converter.Convert(*frame, plane)) {
          return MakeError(IMG_ERR_FORMAT, input.Path(), "its frames cannot be converted");
        }
      }
      // A frame outside the size limits is not converted but still counts, so maxFrames bounds the
      // work either way.
      ++frames;
      av_frame_unref(frame.get());
      if (frames >= maxFrames) break;
    }
  }
  return frames;
}
