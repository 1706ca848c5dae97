/*
 * Turns a stereo film into an anaglyph film. ConvertVideo first plans sizes, formats and
 * alignment; then the calling thread demuxes and decodes, the Pipeline's workers make encoder
 * frames from eye frames, and a writer thread encodes and muxes. Copied packets and frames share
 * one queue in input order, so the writer waits at a frame that is not finished. The output grows
 * in a temporary beside the target and is renamed onto it at the end, so a failure before that
 * leaves an older file as it was. Probing and the alignment search read the film through an input
 * of their own.
 */
#include "video/video_conversion.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "anaglyph/framing.h"  // FIT_CENTER
#include "image/work_pool.h"   // UsableProcessors
#include "video/video_alignment.h"
#include "video/video_input.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Frames between the decoder and the encoder, whatever the film's length.
constexpr int FRAMES_IN_FLIGHT = 24;
// Frames looked at to find the film's alignment: every SEARCH_STEP-th of the first
// SEARCH_FRAMES until one shows enough detail.
constexpr int SEARCH_FRAMES = 120;
// With a step of 6 over 120 pairs, about 20 are tried: pairs 0, 6, 12 and so on.
constexpr int SEARCH_STEP = 6;

// A timestamp of 90000 in a base of 1/90000 is 1 second. -1 stands for an unknown time, and
// callers test for t >= 0, so a real time below 0 is handled as unknown there too.
double Seconds(std::int64_t ts, AVRational base) {
  return ts == AV_NOPTS_VALUE ? -1 : static_cast<double>(ts) * av_q2d(base);
}

// Freeing the context does not close its file, so the file is closed first. The discard step in
// ConvertVideo closes through avio_closep, which clears pb, so nothing is closed twice.
struct FormatOutputFree {
  void operator()(AVFormatContext* f) const {
    if (f == nullptr) return;
    if (f->pb != nullptr && (f->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, FormatOutputFree>;

// A buffer that grows and never shrinks, reused from frame to frame. The plane points into Bytes,
// so it holds only until a later call for a larger picture moves them.
struct Pixels {
  std::vector<std::uint8_t> Bytes;
  BgrPlane Plane(std::uint32_t width, std::uint32_t height) {
    // Rows start 64-byte steps apart: a width of 100 needs 300 bytes and gets a stride of 320.
    const std::size_t stride = (std::size_t{width} * 3 + 63) & ~std::size_t{63};
    if (Bytes.size() < stride * height + 64) Bytes.resize(stride * height + 64);
    return {Bytes.data(), static_cast<std::ptrdiff_t>(stride), width, height};
  }
};

// A window on the same bytes, not a copy: it keeps the stride of p and lives no longer than p's
// buffer. A rect at column 960 starts 2880 bytes into the row.
BgrPlane SubPlane(const BgrPlane& p, const ViewRect& r) {
  return {p.Data + p.Stride * static_cast<std::ptrdiff_t>(r.Y) + std::ptrdiff_t{r.X} * 3, p.Stride,
          r.Width, r.Height};
}

// What is fixed for the whole film once its first frames are known.
struct FilmPlan {
  VideoLayout Layout;
  std::uint32_t EyeWidth = 0, EyeHeight = 0;  // after stretching and resizing
  FrameArea Area;                             // of the anaglyph that is kept (even sizes)
  AVPixelFormat Format = AV_PIX_FMT_NONE;     // the encoder's
  int Matrix = AVCOL_SPC_BT709;               // of the output, for YUV formats
  // Follows the input when that is YUV; stays false for RGB input.
  bool FullRange = false;
  // Matters only when the eyes come in two frames, whose sizes may differ.
  std::uint8_t Fit = FIT_TOP_LEFT;
};

// One anaglyph frame on its way: the decoded eye frames in, the encoder's frame out.
struct FrameJob {
  FramePtr Eyes[2];  // [1] only for alternating frames and two streams
  int Shift = 0;
  std::shared_ptr<const EyeWarp> Warp;
  // In the time base of the input's video stream, which the encoder shares; already moved back by
  // the start of the part when cutting.
  std::int64_t Pts = AV_NOPTS_VALUE, Duration = 0;
  FramePtr Out;
  // Both are set under the Pipeline's mutex once the worker has finished, and Out may be read only
  // after Done was seen there.
  bool Done = false, Failed = false;
};

// Everything a worker keeps between frames.
struct WorkerTools {
  // One set for each thread, never shared. The pairs are indexed by eye, as two streams can differ
  // in size and pixel format.
  BgrConverter Converters[2];
  PlaneScaler Scalers[2];
  // Whole holds a decoded frame and Eyes a view scaled to the plan's size; the planes handed out
  // stay good until the same tools take the next job.
  Pixels Whole[2], Eyes[2], Warped, Anaglyph;
  FrameScratch Scratch;
  SwsPtr ToEncoder;
};

// The two eyes' rects in frames of these sizes (for two streams of different sizes the fit
// decides which part of the larger is used).
void EyeRects(const FilmPlan& plan, const AVFrame& a, const AVFrame* b, ViewRect& left,
              ViewRect& right) {
  const LayoutShape shape = ShapeOf(plan.Layout);
  // With no second frame both eyes lie in the first, and the layout cuts it.
  if (b == nullptr || !(shape.Alternating || shape.TwoStreams)) {
    const FrameViews v = ViewsOf(plan.Layout, static_cast<std::uint32_t>(a.width),
                                 static_cast<std::uint32_t>(a.height));
    left = v.Left;
    right = v.Right;
    return;
  }
  // Both eyes use the size that both frames have. For widths 1920 and 1280 that is 1280: centred,
  // the left rect starts at column 320 and the right one at 0; otherwise both start at 0.
  const auto w = static_cast<std::uint32_t>(std::min(a.width, b->width));
  const auto h = static_cast<std::uint32_t>(std::min(a.height, b->height));
  const bool center = plan.Fit == FIT_CENTER;
  left = {center ? (a.width - w) / 2u : 0, center ? (a.height - h) / 2u : 0, w, h};
  right = {center ? (b->width - w) / 2u : 0, center ? (b->height - h) / 2u : 0, w, h};
}

// Both eyes of a job as pictures of the plan's eye size, in the tools' buffers.
bool EyePlanes(const FilmPlan& plan, FrameJob& job, WorkerTools& tools, BgrPlane eyes[2]) {
  const AVFrame* frames[2] = {job.Eyes[0].get(), job.Eyes[1] ? job.Eyes[1].get() : nullptr};
  BgrPlane whole[2];
  for (int i = 0; i < 2; ++i) {
    if (frames[i] == nullptr) continue;
    whole[i] = tools.Whole[i].Plane(static_cast<std::uint32_t>(frames[i]->width),
                                    static_cast<std::uint32_t>(frames[i]->height));
    if (!tools.Converters[i].Convert(*frames[i], whole[i])) return false;
  }
  ViewRect rects[2];
  EyeRects(plan, *frames[0], frames[1], rects[0], rects[1]);
  for (int i = 0; i < 2; ++i) {
    // The rects follow the size of this very frame, so a film whose frames change size midway can
    // end up here; the job then fails instead of scaling an empty picture.
    if (rects[i].Width == 0 || rects[i].Height == 0) return false;
    const BgrPlane view = SubPlane(frames[1] != nullptr ? whole[i] : whole[0], rects[i]);
    // A view that already has the plan's size is used where it lies, without a copy. Others are
    // scaled: squeezed halves of 960x1080 become 1920x1080 here.
    if (view.Width == plan.EyeWidth && view.Height == plan.EyeHeight) {
      eyes[i] = view;
      continue;
    }
    eyes[i] = tools.Eyes[i].Plane(plan.EyeWidth, plan.EyeHeight);
    if (!tools.Scalers[i].Scale(view, eyes[i])) return false;
  }
  return true;
}

// Runs on a worker with that worker's own tools: cut and scale the eyes, warp the right one, mix
// them, then convert to the encoder's pixel format. False makes the job Failed, which the writer
// reports.
bool MakeJobFrame(const FilmPlan& plan, const FrameRule& rule, FrameJob& job, WorkerTools& tools) {
  BgrPlane eyes[2];
  if (!EyePlanes(plan, job, tools, eyes)) return false;
  // The warp needs a target of its own, because eyes[1] may be a window on the frame that also
  // holds the left eye. It comes before the shift, which MakeFrameAnaglyph applies.
  if (job.Warp) {
    const BgrPlane warped = tools.Warped.Plane(eyes[1].Width, eyes[1].Height);
    job.Warp->Apply(eyes[1], warped);
    eyes[1] = warped;
  }
  const BgrPlane anaglyph = tools.Anaglyph.Plane(plan.Area.Width, plan.Area.Height);
  MakeFrameAnaglyph(rule, eyes[0], eyes[1], job.Shift, plan.Area, anaglyph, tools.Scratch);

  const int w = static_cast<int>(plan.Area.Width), h = static_cast<int>(plan.Area.Height);
  // Built for the first frame and kept, since the kept area and the format are fixed for the film.
  if (!tools.ToEncoder) {
    tools.ToEncoder.reset(sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, plan.Format, SWS_BICUBIC,
                                         nullptr, nullptr, nullptr));
    if (!tools.ToEncoder) return false;
    // The anaglyph is full-range RGB; the matrix and range of the result come from the plan and
    // match what the encoder was told, or players would show wrong colours. Brightness 0 and 1 <<
    // 16 for contrast and saturation (1.0 in 16.16 fixed point) change nothing.
    sws_setColorspaceDetails(tools.ToEncoder.get(), sws_getCoefficients(AVCOL_SPC_BT709), 1,
                             sws_getCoefficients(plan.Matrix), plan.FullRange ? 1 : 0, 0, 1 << 16,
                             1 << 16);
  }
  job.Out.reset(av_frame_alloc());
  if (!job.Out) return false;
  job.Out->format = plan.Format;
  job.Out->width = w;
  job.Out->height = h;
  // The buffer's layout is worked out from format, width and height, so these must be set before.
  if (av_frame_get_buffer(job.Out.get(), 0) < 0) return false;
  const std::uint8_t* in[4] = {anaglyph.Data, nullptr, nullptr, nullptr};
  const int inStrides[4] = {static_cast<int>(anaglyph.Stride), 0, 0, 0};
  sws_scale(tools.ToEncoder.get(), in, inStrides, 0, h, job.Out->data, job.Out->linesize);
  job.Out->pts = job.Pts;
  return true;
}

// An item of the output in the order the input gave it: a packet to copy, or a frame.
struct OutputItem {
  // An item holds either a packet or a frame; the End item holds neither.
  PacketPtr Packet;  // to copy, with its output stream index set
  std::shared_ptr<FrameJob> Frame;
  bool End = false;
};

// Each frame job sits in two queues: work_ hands it to whichever worker is free, and items_ keeps
// its place in the output. Workers may finish in any order; Pop looks only at the front of items_,
// so the order of the output holds. Reader, workers and writer all wait on one condition variable,
// so each change wakes them all; waking just one could reach a thread that cannot go on.
class Pipeline {
 public:
  Pipeline(const FilmPlan& plan, const FrameRule& rule, unsigned workers)
      : plan_(plan), rule_(rule) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Pipeline() { Close(); }

  // Work not yet begun is dropped, and a worker in the middle of a frame finishes it before the
  // join. A second call finds no threads left, so the destructor may follow an explicit Close.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // Waits while FRAMES_IN_FLIGHT frames are under way; false when the pipeline was closed.
  bool PushFrame(std::shared_ptr<FrameJob> job) {
    // The job enters both queues under one lock, so work_ and items_ agree on the order. It counts
    // as in flight until Pop takes it out, finished or not, which bounds the memory held by
    // frames.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || inFlight_ < FRAMES_IN_FLIGHT; });
    if (closed_) return false;
    ++inFlight_;
    work_.push_back(job);
    items_.push_back(OutputItem{nullptr, std::move(job), false});
    lock.unlock();
    changed_.notify_all();
    return true;
  }
  // Packets do not count towards the limit and never make the caller wait.
  void PushPacket(PacketPtr packet) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(OutputItem{std::move(packet), nullptr, false});
    }
    changed_.notify_all();
  }
  // Queued behind everything pushed so far, so the writer still gets all of that before it stops.
  void PushEnd() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(OutputItem{nullptr, nullptr, true});
    }
    changed_.notify_all();
  }
  // The next item in order, its frame finished; End when closed.
  OutputItem Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A finished frame further back does not help: the wait lasts until the front is a packet, the
    // end or a finished frame. Closing ends it at once, even with items left.
    changed_.wait(lock, [&] {
      return closed_ || (!items_.empty() && (!items_.front().Frame || items_.front().Frame->Done));
    });
    if (closed_) return OutputItem{nullptr, nullptr, true};
    OutputItem item = std::move(items_.front());
    items_.pop_front();
    // This makes room for one more frame, and the notify below wakes a reader waiting in
    // PushFrame.
    if (item.Frame) --inFlight_;
    lock.unlock();
    changed_.notify_all();
    return item;
  }

 private:
  void Work() {
    WorkerTools tools;
    for (;;) {
      std::shared_ptr<FrameJob> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !work_.empty(); });
        if (closed_) return;
        job = std::move(work_.front());
        work_.pop_front();
      }
      // Done without the lock, so that workers run side by side. The job is this worker's alone
      // until Done is set.
      const bool made = MakeJobFrame(plan_, rule_, *job, tools);
      // The decoded frames go back now and not when the writer gets to the job, which may wait
      // long behind a slower one.
      job->Eyes[0].reset();
      job->Eyes[1].reset();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->Failed = !made;
        job->Done = true;
      }
      changed_.notify_all();
    }
  }

  // References, so the plan and the rule must outlive the pipeline and stay unchanged while it
  // runs.
  const FilmPlan& plan_;
  const FrameRule& rule_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<FrameJob>> work_;
  std::deque<OutputItem> items_;
  int inFlight_ = 0;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

// The first damage seen, for the message at the end.
struct Damage {
  bool Seen = false;
  double At = 0;
  std::string Cause;
  // Called on the reading thread only, so it needs no lock.
  void Note(double seconds, std::string cause) {
    if (Seen) return;
    Seen = true;
    At = seconds;
    Cause = std::move(cause);
  }
};

// Decodes frames of the streams (the second -1 for one) from `at` seconds on (the start when
// below 0) and hands each to use(eye, frame) until it answers true or count frames of the first
// stream were seen.
template <class Use>
Result<void> ScanFrames(const std::string& path, const int (&streams)[2], double at, int count,
                        Use use) {
  // A separate input, so the caller's own one keeps its read position.
  Result<std::unique_ptr<VideoInput>> opened = VideoInput::Open(path);
  if (!opened) return opened.Failure();
  VideoInput& input = *opened.Value();
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  for (int e = 0; e < 2; ++e) {
    if (streams[e] < 0) continue;
    Result<AVCodecContext*> decoder = input.OpenDecoder(streams[e]);
    if (!decoder) return decoder.Failure();
    decoders[e] = decoder.Value();
  }
  if (at > 0) {
    // The seek lands on a key frame at or before the time wanted; the frames in between are
    // decoded, as later ones build on them, but not handed on.
    av_seek_frame(input.Format(), -1, static_cast<std::int64_t>(at * AV_TIME_BASE),
                  AVSEEK_FLAG_BACKWARD);
  }
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return MakeError(IMG_ERR_NOMEM, path);
  int seen = 0;
  bool ending = false;
  while (seen < count) {
    if (!ending) {
      if (av_read_frame(input.Format(), packet.get()) < 0) {
        // At the end of the file the empty packet makes the decoders give out the frames they
        // still hold. The loop goes on until each of them answers AVERROR_EOF.
        ending = true;
        for (AVCodecContext* d : decoders) {
          if (d != nullptr) avcodec_send_packet(d, nullptr);
        }
      } else {
        for (int e = 0; e < 2; ++e) {
          if (decoders[e] != nullptr && packet->stream_index == streams[e]) {
            avcodec_send_packet(decoders[e], packet.get());
          }
        }
        av_packet_unref(packet.get());
      }
    }
    bool more = false;
    for (int e = 0; e < 2; ++e) {
      if (decoders[e] == nullptr) continue;
      const AVRational base = input.Format()->streams[streams[e]]->time_base;
      for (;;) {
        const int got = avcodec_receive_frame(decoders[e], frame.get());
        if (got < 0) {
          more = more || got != AVERROR_EOF;
          break;
        }
        more = true;
        const double t = Seconds(frame->best_effort_timestamp, base);
        // The small margin absorbs rounding in the conversion to seconds. With a start time given,
        // frames of unknown time (-1) are passed over.
        if (at <= 0 || t + 1e-6 >= at) {
          if (use(e, *frame)) return {};
          // Frames of the second stream do not count, so two streams yield about count pairs.
          if (e == 0) ++seen;
        }
        av_frame_unref(frame.get());
      }
    }
    if (ending && !more) return {};
  }
  return {};
}

std::string TemporaryBeside(const std::string& output) {
  const std::filesystem::path target(output);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // Appended piece by piece: GCC 12 warns wrongly about a chain of + on strings at -O3.
  std::string name = ".";
  name.append(target.filename().string());
  name.append(".");
  name.append(std::to_string(getpid()));
  name.append(".part");
  return (folder / name).string();
}

// FFmpeg reads single pictures through demuxers with names such as png_pipe, so that part of the
// name marks them as well.
bool IsPictureFormat(const AVInputFormat* format) {
  const std::string name = format->name;
  return name == "image2" || name.find("_pipe") != std::string::npos || name == "gif" ||
         name == "webp";
}

struct OutputStreams {
  std::vector<int> Map;  // input stream -> output stream, -1 when not written
  int Video = -1;
};

}  // namespace

// Asks the container first and decodes a frame only if that says nothing. Only the first video
// stream is looked at. A file without video or without signalling gives an empty layout, not an
// error.
Result<std::optional<VideoLayout>> ProbeVideoLayout(const std::string& path) {
  Result<std::unique_ptr<VideoInput>> opened = VideoInput::Open(path);
  if (!opened) return opened.Failure();
  VideoInput& input = *opened.Value();
  if (input.VideoStreams().empty()) return std::optional<VideoLayout>{};
  const int stream = input.VideoStreams()[0];
  std::optional<VideoLayout> layout = SignalledLayout(input.Format()->streams[stream], nullptr);
  if (layout) return layout;
  // Frame packing of the codec itself (H.264 SEI) comes with the first frame.
  std::optional<VideoLayout> framed;
  const int one[2] = {stream, -1};
  Result<void> scanned = ScanFrames(path, one, -1, 1, [&](int, const AVFrame& frame) {
    framed = SignalledLayout(input.Format()->streams[stream], &frame);
    // True ends the scan after this one frame.
    return true;
  });
  if (!scanned) return scanned.Failure();
  return framed;
}

// Everything that can be refused from the headers is checked before the temporary is created. A
// stop asked for by the caller is not an error: the outcome says Stopped and nothing is kept.
// Damage with KeepPartial is the reverse: the film is written, yet the result is an error that
// says where the damage lies.
Result<VideoOutcome> ConvertVideo(const VideoJob& job, const VideoEvents& events) {
  const auto started = std::chrono::steady_clock::now();
  auto stopping = [&] { return events.Stop != nullptr && events.Stop->load(); };
  Result<std::unique_ptr<VideoInput>> opened = VideoInput::Open(job.Input);
  if (!opened) return opened.Failure();
  VideoInput& input = *opened.Value();
  AVFormatContext* in = input.Format();
  const LayoutShape shape = ShapeOf(job.Layout);
  if (IsPictureFormat(in->iformat)) {
    return MakeError(IMG_ERR_FORMAT, job.Input,
                     "it is a picture, not a film (orvanel-cli convert makes its anaglyph)");
  }
  if (input.VideoStreams().empty()) {
    return MakeError(IMG_ERR_FORMAT, job.Input, "it holds no video stream");
  }
  if (shape.TwoStreams && input.VideoStreams().size() < 2) {
    return MakeError(IMG_ERR_FORMAT, job.Input,
                     "--layout streams needs two video streams; it holds one");
  }
  const int streams[2] = {input.VideoStreams()[0], shape.TwoStreams ? input.VideoStreams()[1] : -1};
  for (int s : streams) {
    if (s < 0) continue;
    Result<AVCodecContext*> decoder = input.OpenDecoder(s);
    if (!decoder) return decoder.Failure();
  }
  AVStream* video = in->streams[streams[0]];
  const AVCodecParameters* vp = video->codecpar;
  if (vp->width <= 0 || vp->height <= 0) {
    return MakeError(IMG_ERR_FORMAT, job.Input, "its video stream has no picture size");
  }

  // The film's plan: eye size, the kept area, the encoder's format.
  FilmPlan plan;
  plan.Layout = job.Layout;
  plan.Fit = job.Fit;
  {
    std::uint32_t w = static_cast<std::uint32_t>(vp->width);
    std::uint32_t h = static_cast<std::uint32_t>(vp->height);
    if (shape.TwoStreams) {
      const AVCodecParameters* rp = in->streams[streams[1]]->codecpar;
      // A stream can carry no size; the floor of 1 keeps a zero or negative one from turning into
      // a huge or empty unsigned size.
      w = std::min(w, static_cast<std::uint32_t>(std::max(rp->width, 1)));
      h = std::min(h, static_cast<std::uint32_t>(std::max(rp->height, 1)));
    }
    const FrameViews views = ViewsOf(job.Layout, w, h);
    plan.EyeWidth = views.EyeWidth;
    plan.EyeHeight = views.EyeHeight;
    if (plan.EyeWidth == 0 || plan.EyeHeight == 0) {
      return MakeError(
          IMG_ERR_FORMAT, job.Input,
          std::string("its frames are too small for --layout ") + VideoLayoutName(job.Layout));
    }
    // One side given keeps the eye's proportions: a width of 1280 for eyes of 1920x1080 gives 1280
    // * 1080 / 1920 = 720 rows. Very flat pictures still get at least 1.
    if (job.ResizeWidth != 0 || job.ResizeHeight != 0) {
      const double ew = plan.EyeWidth, eh = plan.EyeHeight;
      std::uint32_t rw = job.ResizeWidth, rh = job.ResizeHeight;
      if (rw == 0) rw = static_cast<std::uint32_t>(std::max(1.0, std::round(ew * rh / eh)));
      if (rh == 0) rh = static_cast<std::uint32_t>(std::max(1.0, std::round(eh * rw / ew)));
      plan.EyeWidth = rw;
      plan.EyeHeight = rh;
    }
  }

  const AVCodec* encoder = avcodec_find_encoder_by_name(job.Encoding.Codec.c_str());
  if (encoder == nullptr || encoder->type != AVMEDIA_TYPE_VIDEO) {
    return MakeError(IMG_ERR_FORMAT, job.Output,
                     "no video encoder named \"" + job.Encoding.Codec + "\"");
  }
  if (!job.Encoding.PixelFormat.empty()) {
    plan.Format = av_get_pix_fmt(job.Encoding.PixelFormat.c_str());
    if (plan.Format == AV_PIX_FMT_NONE) {
      return MakeError(IMG_ERR_FORMAT, job.Output,
                       "no pixel format named \"" + job.Encoding.PixelFormat + "\"");
    }
  }
  {
    // An encoder without a list does not say what it takes; any chosen format is then let through,
    // and opening it decides.
    const AVPixelFormat* formats = encoder->pix_fmts;
    bool takesYuv420 = formats == nullptr;
    bool takesChosen = formats == nullptr;
    for (const AVPixelFormat* f = formats; f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
      takesYuv420 = takesYuv420 || *f == AV_PIX_FMT_YUV420P;
      takesChosen = takesChosen || *f == plan.Format;
    }
    // Without a chosen format 4:2:0 is preferred, the form players read most widely; otherwise
    // FFmpeg picks the listed format that loses least from BGR.
    if (plan.Format == AV_PIX_FMT_NONE) {
      plan.Format = takesYuv420
                        ? AV_PIX_FMT_YUV420P
                        : avcodec_find_best_pix_fmt_of_list(formats, AV_PIX_FMT_BGR24, 0, nullptr);
    } else if (!takesChosen) {
      return MakeError(IMG_ERR_FORMAT, job.Output,
                       std::string("the ") + encoder->name + " encoder does not take --pix-fmt " +
                           job.Encoding.PixelFormat);
    }
  }
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(plan.Format);
  const bool rgbOut = (pixel->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  // A stream of unknown pixel format counts as not YUV, so its colour tags are not carried over.
  const bool yuvIn = [&] {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(vp->format));
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) == 0;
  }();
  plan.Matrix = FrameMatrix(yuvIn ? EnumValue(vp->color_space) : AVCOL_SPC_UNSPECIFIED,
                            static_cast<int>(plan.EyeHeight));
  plan.FullRange = yuvIn && FrameFullRange(EnumValue(vp->color_range), vp->format);

  // The alignment held for the film.
  int filmShift = job.VerticalShift;
  std::shared_ptr<const EyeWarp> filmWarp, shotWarp;
  std::unique_ptr<AlignmentEstimator> estimator;
  if (job.Align != VideoAlign::Off) {
    estimator = job.Estimator ? job.Estimator() : MakeRowAlignmentEstimator();
  }
  // The calling thread's own set, as the workers' tools are in use at the same time.
  WorkerTools alignTools;
  // Makes the eyes just as the workers will, resizing included, so the shift found is in rows of
  // the finished eyes. It takes the frames over; callers that still need them pass clones.
  auto estimate = [&](FramePtr a, FramePtr b) -> std::optional<FilmAlignment> {
    FrameJob probe;
    probe.Eyes[0] = std::move(a);
    probe.Eyes[1] = std::move(b);
    BgrPlane eyes[2];
    if (!EyePlanes(plan, probe, alignTools, eyes)) return std::nullopt;
    return estimator->Estimate(eyes[0], eyes[1]);
  };
  if (job.Align == VideoAlign::Film) {
    // Pairs of eye frames as the layout makes them; every SEARCH_STEP-th is tried.
    std::optional<FilmAlignment> found;
    std::deque<FramePtr> eyes[2];
    int pairs = 0;
    // Alternating films need two frames for a pair, so the count is doubled.
    Result<void> scanned = ScanFrames(
        job.Input, streams, job.AlignAt, SEARCH_FRAMES * (shape.Alternating ? 2 : 1),
        [&](int e, const AVFrame& frame) {
          // A new reference to the same picture; ScanFrames lets go of its own after this call.
          FramePtr copy(av_frame_clone(&frame));
          if (!copy) return false;
          // The queues are empty after each pair, so the first frame goes to side 0 and the next
          // to side 1.
          const int side =
              shape.Alternating ? static_cast<int>(eyes[0].size() + eyes[1].size()) % 2 : e;
          eyes[side].push_back(std::move(copy));
          // One frame holds both eyes; the empty partner keeps the two queues in step.
          if (!shape.Alternating && !shape.TwoStreams) eyes[1].push_back(nullptr);
          while (!eyes[0].empty() && !eyes[1].empty()) {
            FramePtr a = std::move(eyes[0].front()), b = std::move(eyes[1].front());
            eyes[0].pop_front();
            eyes[1].pop_front();
            if (pairs++ % SEARCH_STEP != 0) continue;
            // The pair was queued in film order, and estimate wants the left eye first.
            if (shape.Alternating && !shape.LeftFirst) std::swap(a, b);
            found = estimate(std::move(a), std::move(b));
            if (found) return true;
          }
          return false;
        });
    if (!scanned) return scanned.Failure();
    // Takes the place of the shift given by the caller, which counts only when alignment is off.
    filmShift = found ? found->Shift : 0;
    if (found) filmWarp = found->Warp;
    if (events.Note) {
      events.Note(found ? found->Text()
                        : "right eye not moved: the first frames show too little detail to align");
    }
  }
  // Shifts change from shot to shot while the output's size cannot, so the area is planned for a
  // shift of 0, and rows that a shot's shift uncovers are black.
  if (job.Align == VideoAlign::PerShot) filmShift = 0;

  plan.Area = FrameOutputArea(job.Rule, plan.EyeWidth, plan.EyeHeight, filmShift);
  // Subsampled chroma needs whole blocks: an odd last column or row is left out.
  plan.Area.Width &= ~((1u << pixel->log2_chroma_w) - 1);
  // With chroma halved the mask clears the lowest bit, so 539 rows become 538; with full chroma it
  // changes nothing.
  plan.Area.Height &= ~((1u << pixel->log2_chroma_h) - 1);
  if (plan.Area.Width == 0 || plan.Area.Height == 0) {
    return MakeError(IMG_ERR_FORMAT, job.Input,
                     "the offset and the shift leave nothing of the frames to keep");
  }

  // The output: a temporary beside OUT in OUT's container.
  const AVOutputFormat* container = av_guess_format(nullptr, job.Output.c_str(), nullptr);
  if (container == nullptr) {
    return MakeError(IMG_ERR_FORMAT, job.Output, "its extension names no container");
  }
  const std::string temporary = TemporaryBeside(job.Output);
  AVFormatContext* rawOut = nullptr;
  if (avformat_alloc_output_context2(&rawOut, container, nullptr, temporary.c_str()) < 0) {
    return MakeError(IMG_ERR_NOMEM, job.Output);
  }
  // From here on each early return frees the output context.
  OutputPtr out(rawOut);

  CodecPtr enc(avcodec_alloc_context3(encoder));
  if (!enc) return MakeError(IMG_ERR_NOMEM, job.Output);
  enc->width = static_cast<int>(plan.Area.Width);
  enc->height = static_cast<int>(plan.Area.Height);
  enc->pix_fmt = plan.Format;
  // The encoder counts in the input's units, so frame times pass through without rescaling.
  enc->time_base = video->time_base;
  AVRational rate = av_guess_frame_rate(in, video, nullptr);
  // Two frames make one: 48 alternating frames a second give 24 anaglyphs.
  if (shape.Alternating && rate.num > 0) rate = av_mul_q(rate, AVRational{1, 2});
  if (rate.num > 0) enc->framerate = rate;
  enc->sample_aspect_ratio =
      video->sample_aspect_ratio.num > 0 ? video->sample_aspect_ratio : vp->sample_aspect_ratio;
  if (rgbOut) {
    enc->colorspace = AVCOL_SPC_RGB;
    enc->color_range = AVCOL_RANGE_JPEG;
  } else {
    enc->colorspace = static_cast<AVColorSpace>(plan.Matrix);
    enc->color_range = plan.FullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  }
  const int primaries = EnumValue(vp->color_primaries), transfer = EnumValue(vp->color_trc);
  if (primaries >= 0 && primaries < AVCOL_PRI_NB) {
    enc->color_primaries = static_cast<AVColorPrimaries>(primaries);
  }
  if (transfer >= 0 && transfer < AVCOL_TRC_NB) {
    enc->color_trc = static_cast<AVColorTransferCharacteristic>(transfer);
  }
  // Must be set before the encoder is opened, since it decides where the codec's headers go.
  if ((container->flags & AVFMT_GLOBALHEADER) != 0) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // A fixed count: x264's bytes depend on its thread count, never on the processors.
  const std::string codecName = encoder->name;
  if (codecName.rfind("libx26", 0) == 0) enc->thread_count = 8;
  AVDictionary* options = nullptr;
  // Values below 0 mean not given, and the encoder keeps its own default.
  if (job.Encoding.Crf >= 0) av_dict_set_int(&options, "crf", job.Encoding.Crf, 0);
  if (job.Encoding.Qp >= 0) av_dict_set_int(&options, "qp", job.Encoding.Qp, 0);
  if (!job.Encoding.Preset.empty()) av_dict_set(&options, "preset", job.Encoding.Preset.c_str(), 0);
  const int encOpened = avcodec_open2(enc.get(), encoder, &options);
  // Opening removes the options it knew from the dictionary, so one that is left was not
  // understood. Its name is copied before the dictionary it points into is freed.
  const AVDictionaryEntry* unused = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  const std::string unusedName = unused != nullptr ? unused->key : "";
  av_dict_free(&options);
  if (encOpened < 0) {
    return MakeError(
        IMG_ERR_FORMAT, job.Output,
        "the " + codecName + " encoder refuses these settings (" + AvErrorText(encOpened) + ")");
  }
  if (!unusedName.empty()) {
    return MakeError(IMG_ERR_FORMAT, job.Output,
                     "the " + codecName + " encoder has no option --" + unusedName);
  }

  // Streams in the input's order; the right eye's stream and stereo signalling are not copied.
  OutputStreams map;
  map.Map.assign(in->nb_streams, -1);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* is = in->streams[i];
    const int index = static_cast<int>(i);
    // With one stream streams[1] is -1, which matches no index.
    if (index == streams[1]) continue;
    const bool isVideo = index == streams[0];
    const AVMediaType type = is->codecpar->codec_type;
    const bool attachedPicture = (is->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    if (!isVideo && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE &&
        type != AVMEDIA_TYPE_ATTACHMENT && !attachedPicture) {
      // Further moving video (another angle) and data (time codes of one container) would
      // describe pictures that are no longer there.
      if (events.Note) {
        const char* kind = av_get_media_type_string(type);
        events.Note(std::string("stream ") + std::to_string(i) + " (" +
                    (kind != nullptr ? kind : "unknown") + ") left out");
      }
      continue;
    }
    // 0 is a clear no. A negative answer means the container cannot tell, and the stream is then
    // tried.
    if (!isVideo &&
        avformat_query_codec(container, is->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
      if (events.Note) {
        events.Note(std::string("stream ") + std::to_string(i) + " (" +
                    avcodec_get_name(is->codecpar->codec_id) + ") left out: " + container->name +
                    " cannot hold it");
      }
      continue;
    }
    AVStream* os = avformat_new_stream(out.get(), nullptr);
    if (os == nullptr) return MakeError(IMG_ERR_NOMEM, job.Output);
    if (isVideo) {
      // The encoder is open by now, so its extra data is there for the container's header.
      if (avcodec_parameters_from_context(os->codecpar, enc.get()) < 0) {
        return MakeError(IMG_ERR_NOMEM, job.Output);
      }
      os->time_base = enc->time_base;
      os->avg_frame_rate = enc->framerate;
      os->sample_aspect_ratio = enc->sample_aspect_ratio;
      map.Video = os->index;
    } else {
      if (avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) {
        return MakeError(IMG_ERR_NOMEM, job.Output);
      }
      // The tag belongs to the input's container; with 0 the muxer chooses one of its own.
      os->codecpar->codec_tag = 0;
      // Only a wish: writing the header may change it, which is why packets are rescaled to the
      // stream's base later.
      os->time_base = is->time_base;
    }
    av_dict_copy(&os->metadata, is->metadata, 0);
    if (isVideo) {
      // A null value removes the key. A stereo mode left here would make players split the
      // anaglyph into two views.
      av_dict_set(&os->metadata, "stereo_mode", nullptr, 0);
      av_dict_set(&os->metadata, "encoder", nullptr, 0);
    }
    os->disposition = is->disposition;
    // Output indices fall behind the input's as soon as a stream is left out, so packets must go
    // through this map.
    map.Map[i] = os->index;
  }
  av_dict_copy(&out->metadata, in->metadata, 0);
  av_dict_set(&out->metadata, "encoder", nullptr, 0);

  // The part of the film converted: from the first key frame at or after From to the first at
  // or after To, so that parts cut at the same times join without a gap or an overlap.
  const bool cutting = job.From > 0 || job.To > 0;
  double startAt = job.From > 0 ? -1 : 0;  // seconds of the first frame kept, -1: not yet known
  double stopAt = -1;                      // seconds of the first frame not kept
  if (job.From > 0) {
    // Lands at or before From; the reading loop then skips forward to the first key frame that is
    // not earlier.
    av_seek_frame(in, -1, static_cast<std::int64_t>(job.From * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
  }

  // Chapters (clipped to the part when cutting; times moved with the part below).
  auto copyChapters = [&](double from, double to) -> bool {
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
      const AVChapter* c = in->chapters[i];
      double s = Seconds(c->start, c->time_base), e = Seconds(c->end, c->time_base);
      // For a part from 60 to 120 a chapter from 50 to 80 becomes 0 to 20; one that ends at 60 or
      // starts at 120 is dropped.
      if (cutting) {
        if (to >= 0 && s >= to) continue;
        if (e <= from) continue;
        s = std::max(s, from) - from;
        e = (to >= 0 ? std::min(e, to) : e) - from;
      }
      // The array and its entries come from FFmpeg's allocator because freeing the output context
      // releases them.
      auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
      if (chapter == nullptr) return false;
      void* grown = av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*));
      if (grown == nullptr) {
        av_free(chapter);
        return false;
      }
      out->chapters = static_cast<AVChapter**>(grown);
      out->chapters[out->nb_chapters++] = chapter;
      chapter->id = c->id;
      chapter->time_base = c->time_base;
      chapter->start =
          cutting ? static_cast<std::int64_t>(std::llround(s / av_q2d(c->time_base))) : c->start;
      chapter->end =
          cutting ? static_cast<std::int64_t>(std::llround(e / av_q2d(c->time_base))) : c->end;
      av_dict_copy(&chapter->metadata, c->metadata, 0);
    }
    return true;
  };

  bool headerWritten = false;
  // Called once the start of the part is known: the chapters go into the header, and their times
  // depend on it.
  auto openOutput = [&]() -> Result<void> {
    if ((container->flags & AVFMT_NOFILE) == 0) {
      const int made = avio_open(&out->pb, temporary.c_str(), AVIO_FLAG_WRITE);
      if (made < 0) {
        return MakeError(IMG_ERR_CREATE, job.Output,
                         "cannot be created (" + AvErrorText(made) + ")");
      }
    }
    const int written = avformat_write_header(out.get(), nullptr);
    if (written < 0) {
      return MakeError(IMG_ERR_WRITE, job.Output,
                       "the container refuses the streams (" + AvErrorText(written) + ")");
    }
    headerWritten = true;
    return {};
  };
  // The file is closed before it is removed. It must not run while the writer thread may still be
  // writing.
  auto discard = [&] {
    if (out->pb != nullptr) avio_closep(&out->pb);
    std::remove(temporary.c_str());
  };

  // Timing: the estimate for the progress line.
  std::int64_t totalFrames = video->nb_frames > 0 ? video->nb_frames : 0;
  // The rate was halved for alternating films, so 10 seconds at 48 frames give 10 * 24 * 2 = 480
  // here, and the halving below makes 240 anaglyphs, just as it does for a frame count read from
  // the file.
  if (totalFrames == 0 && in->duration > 0 && rate.num > 0) {
    totalFrames = static_cast<std::int64_t>(static_cast<double>(in->duration) / AV_TIME_BASE *
                                            av_q2d(rate) * (shape.Alternating ? 2 : 1));
  }
  if (shape.Alternating) totalFrames /= 2;
  if (cutting && rate.num > 0) {
    const double whole = in->duration > 0 ? static_cast<double>(in->duration) / AV_TIME_BASE : 0;
    const double from = std::max(job.From, 0.0);
    const double to = job.To > 0 ? (whole > 0 ? std::min(job.To, whole) : job.To) : whole;
    totalFrames = to > from ? static_cast<std::int64_t>((to - from) * av_q2d(rate)) : 0;
  }

  // A frame a worker; half the processors, as the decoder's and the encoder's threads take the
  // rest. The frames do not depend on the count.
  const unsigned workers = std::clamp(UsableProcessors() / 2, 1u, 4u);
  Pipeline pipeline(plan, job.Rule, workers);
  Damage damage;
  std::int64_t written = 0;
  Result<void> writing;  // the writer's failure, read here only after it ended
  std::atomic<bool> writerFailed{false};
  // Filled by the reader and emptied by the writer, hence the mutex. The encoder may return
  // packets in another order than frames went in, so durations are found by time.
  std::map<std::int64_t, std::int64_t> durations;  // pts -> duration of frames sent
  std::mutex durationsMutex;

  // The writer: frames to the encoder and packets to the muxer, in the input's order.
  std::thread writer([&] {
    PacketPtr packet(av_packet_alloc());
    auto lastProgress = std::chrono::steady_clock::now();
    // Fetches all packets that are ready. AVERROR(EAGAIN) means the encoder wants another frame,
    // AVERROR_EOF that it has been emptied.
    auto drain = [&]() -> bool {
      for (;;) {
        const int got = avcodec_receive_packet(enc.get(), packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) {
          writing =
              MakeError(IMG_ERR_WRITE, job.Output, "encoding failed (" + AvErrorText(got) + ")");
          return false;
        }
        {
          std::lock_guard<std::mutex> lock(durationsMutex);
          // Looked up before the rescaling below, as the keys are in the encoder's time base. Used
          // entries are erased, which keeps the map small.
          const auto at = durations.find(packet->pts);
          if (at != durations.end()) {
            if (packet->duration == 0) packet->duration = at->second;
            durations.erase(at);
          }
        }
        packet->stream_index = map.Video;
        av_packet_rescale_ts(packet.get(), enc->time_base, out->streams[map.Video]->time_base);
        const int w = av_interleaved_write_frame(out.get(), packet.get());
        if (w < 0) {
          writing = MakeError(IMG_ERR_WRITE, job.Output, AvErrorText(w));
          return false;
        }
      }
    };
    for (;;) {
      OutputItem item = pipeline.Pop();
      if (item.End) break;
      // Without this the reader could wait for ever in PushFrame once the pipeline is full.
      if (!writing) continue;  // keep the queue moving until the end
      if (item.Packet) {
        const int w = av_interleaved_write_frame(out.get(), item.Packet.get());
        if (w < 0) writing = MakeError(IMG_ERR_WRITE, job.Output, AvErrorText(w));
        continue;
      }
      if (item.Frame->Failed) {
        writing = MakeError(IMG_ERR_NOMEM, job.Output, "a frame could not be converted");
        continue;
      }
      const int sent = avcodec_send_frame(enc.get(), item.Frame->Out.get());
      // Frees the picture as soon as the encoder has what it needs of it.
      item.Frame.reset();
      if (sent < 0) {
        writing =
            MakeError(IMG_ERR_WRITE, job.Output, "encoding failed (" + AvErrorText(sent) + ")");
        continue;
      }
      ++written;
      if (!drain()) continue;
      const auto now = std::chrono::steady_clock::now();
      // The callback runs on the writer's thread, at most about four times a second.
      if (events.Progress && now - lastProgress > std::chrono::milliseconds(250)) {
        lastProgress = now;
        events.Progress(
            {written, totalFrames, std::chrono::duration<double>(now - started).count()});
      }
    }
    if (writing) {
      // The empty frame makes the encoder give out what it held back for reordering and lookahead.
      avcodec_send_frame(enc.get(), nullptr);
      drain();
    }
    writerFailed = !writing;
  });

  // The reader, on this thread: demuxing, decoding, the eyes of each frame, copied packets.
  Result<void> reading;
  auto finishReading = [&] {
    // The order matters: closing before the join would make Pop answer End and drop frames still
    // queued. After it the writer's results can be read without a lock.
    pipeline.PushEnd();
    writer.join();
    pipeline.Close();
  };
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  std::deque<PacketPtr> early;      // copied packets read before the part's start was known
  std::deque<FramePtr> pending[2];  // decoded frames waiting for their pair
  std::int64_t lastPts[2] = {AV_NOPTS_VALUE, AV_NOPTS_VALUE};
  double videoEnd = 0;  // seconds where the last decoded frame ends
  std::int64_t pairIndex = 0;
  ShotDetector shots;
  SwsPtr thumbScaler;
  int shotShift = 0;
  // Without a second stream its side counts as finished from the start.
  bool videoDone[2] = {false, streams[1] < 0};
  bool eof = false;
  bool aborted = false;

  // Some packets carry only a decoding time, which then stands in.
  auto timeOf = [&](const AVPacket& p) {
    const AVRational base = in->streams[p.stream_index]->time_base;
    return Seconds(p.pts != AV_NOPTS_VALUE ? p.pts : p.dts, base);
  };
  // A copied packet in the output's time.
  auto copyPacket = [&](PacketPtr p) {
    const AVStream* is = in->streams[p->stream_index];
    const int target = map.Map[p->stream_index];
    if (cutting) {
      const double t = timeOf(*p);
      // Packets outside the part are dropped; those of unknown time pass.
      if (t >= 0 && (t + 1e-9 < startAt || (stopAt >= 0 && t + 1e-9 >= stopAt))) return;
      // The start in this stream's own units: 60 seconds in a base of 1/1000 are 60000, taken off
      // both times so that the part begins at 0.
      const std::int64_t back =
          static_cast<std::int64_t>(std::llround(startAt / av_q2d(is->time_base)));
      if (p->pts != AV_NOPTS_VALUE) p->pts -= back;
      if (p->dts != AV_NOPTS_VALUE) p->dts -= back;
    }
    p->stream_index = target;
    av_packet_rescale_ts(p.get(), is->time_base, out->streams[target]->time_base);
    // The byte position in the input means nothing in the output.
    p->pos = -1;
    pipeline.PushPacket(std::move(p));
  };

  // A frame pair's job with its shift.
  auto pushJob = [&](FramePtr a, FramePtr b) -> bool {
    auto jobPtr = std::make_shared<FrameJob>();
    const AVRational base = video->time_base;
    jobPtr->Pts = a->best_effort_timestamp;
    jobPtr->Duration = a->pkt_duration * (shape.Alternating ? 2 : 1);
    if (jobPtr->Pts == AV_NOPTS_VALUE)
      jobPtr->Pts = lastPts[0] == AV_NOPTS_VALUE ? 0 : lastPts[0] + 1;
    // Times must rise for the encoder, so a missing, repeated or earlier one becomes the last plus
    // 1: 100, 100, 99 turn into 100, 101, 102. The comparison uses times of the input, so the
    // start of a part is taken off afterwards.
    if (lastPts[0] != AV_NOPTS_VALUE && jobPtr->Pts <= lastPts[0]) jobPtr->Pts = lastPts[0] + 1;
    lastPts[0] = jobPtr->Pts;
    if (cutting) {
      jobPtr->Pts -= static_cast<std::int64_t>(std::llround(startAt / av_q2d(base)));
    }
    int shift = job.Align == VideoAlign::PerShot ? shotShift : filmShift;
    if (job.Align == VideoAlign::PerShot) {
      // A thumbnail of the left eye's frame decides whether a shot starts here.
      const AVFrame& f = *a;
      // The old context is given up to the call, which returns it if size and format are unchanged
      // or frees it and makes another; reset then takes back whichever comes.
      thumbScaler.reset(sws_getCachedContext(
          thumbScaler.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
          ShotDetector::THUMB_WIDTH, ShotDetector::THUMB_HEIGHT, AV_PIX_FMT_GRAY8, SWS_AREA,
          nullptr, nullptr, nullptr));
      if (thumbScaler) {
        std::vector<std::uint8_t> thumb(ShotDetector::THUMB_WIDTH * ShotDetector::THUMB_HEIGHT);
        std::uint8_t* planes[4] = {thumb.data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(ShotDetector::THUMB_WIDTH), 0, 0, 0};
        sws_scale(thumbScaler.get(), f.data, f.linesize, 0, f.height, planes, strides);
        // Frames come here in film order, which the detector needs, as it compares each with the
        // one before. The first frame counts as a new shot and so gets an alignment at once.
        if (shots.NewShot(std::move(thumb))) {
          // estimate uses up its frames, while a and b still go into the job.
          FramePtr ca(av_frame_clone(a.get()));
          FramePtr cb(b ? av_frame_clone(b.get()) : nullptr);
          if (ca) {
            const std::optional<FilmAlignment> found = estimate(std::move(ca), std::move(cb));
            // A shot too plain to align keeps the last shot's shift.
            if (found) {
              shotShift = found->Shift;
              shotWarp = found->Warp;
            }
          }
        }
      }
      shift = shotShift;
      jobPtr->Warp = shotWarp;
    } else {
      jobPtr->Warp = filmWarp;
    }
    jobPtr->Shift = shift;
    {
      // Entered before the push, since afterwards the writer may ask for it at any moment.
      std::lock_guard<std::mutex> lock(durationsMutex);
      durations[jobPtr->Pts] = jobPtr->Duration;
    }
    jobPtr->Eyes[0] = std::move(a);
    jobPtr->Eyes[1] = std::move(b);
    return pipeline.PushFrame(std::move(jobPtr));
  };

  // Decoded frames of eye stream e (0 or 1) become jobs as their pairs are complete.
  auto takeFrame = [&](int e, FramePtr f) -> bool {
    const AVRational base = in->streams[streams[e]]->time_base;
    // The frame is still converted; whether the film is kept is decided at the end.
    if ((f->flags & AV_FRAME_FLAG_CORRUPT) != 0 || f->decode_error_flags != 0) {
      damage.Note(Seconds(f->best_effort_timestamp, base), "a frame decoded with errors");
    }
    const double t = Seconds(f->best_effort_timestamp, base);
    if (e == 0 && t >= 0) {
      videoEnd = std::max(videoEnd, t + std::max<double>(0, Seconds(f->pkt_duration, base)));
    }
    if (cutting && t >= 0 && (t + 1e-9 < startAt || (stopAt >= 0 && t + 1e-9 >= stopAt))) {
      return true;  // before the part's first key frame (an open GOP's leading frames) or after
    }
    if (shape.Alternating) {
      if (pending[0].empty() && cutting && pairIndex == 0 && rate.num > 0 &&
          video->start_time != AV_NOPTS_VALUE) {
        // Pairs keep the film's parity when a part starts in the middle.
        const double first = Seconds(video->start_time, base);
        // At 48 frames a second, a frame 49/48 seconds after the start has index 49. It is the
        // second of its pair, so it is dropped and the part begins with the next frame. This ends
        // once a first pair is made.
        const auto index = static_cast<long long>(std::llround((t - first) * av_q2d(rate) * 2));
        if (index % 2 != 0) return true;
      }
      pending[0].push_back(std::move(f));
      if (pending[0].size() < 2) return true;
      FramePtr first = std::move(pending[0][0]);
      FramePtr second = std::move(pending[0][1]);
      pending[0].clear();
      ++pairIndex;
      return shape.LeftFirst ? pushJob(std::move(first), std::move(second))
                             : pushJob(std::move(second), std::move(first));
    }
    if (!shape.TwoStreams) return pushJob(std::move(f), nullptr);
    pending[e].push_back(std::move(f));
    while (!pending[0].empty() && !pending[1].empty()) {
      FramePtr l = std::move(pending[0].front());
      FramePtr r = std::move(pending[1].front());
      pending[0].pop_front();
      pending[1].pop_front();
      if (!pushJob(std::move(l), std::move(r))) return false;
    }
    // Memory stays flat when one stream runs ahead of the other in the file.
    if (pending[e].size() > static_cast<std::size_t>(4 * FRAMES_IN_FLIGHT)) {
      reading = MakeError(IMG_ERR_FORMAT, job.Input,
                          "its two video streams are too far apart in the file to be paired");
      return false;
    }
    return true;
  };

  auto receiveAll = [&](int e) -> bool {
    AVCodecContext* decoder = input.Decoder(streams[e]);
    for (;;) {
      // The decoder is read until it asks for more, which leaves it ready to take the next packet.
      const int got = avcodec_receive_frame(decoder, frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      // A decoding error is noted as damage and reading goes on; false is kept for failures that
      // end the conversion.
      if (got < 0) {
        damage.Note(videoEnd, AvErrorText(got));
        return true;
      }
      FramePtr taken(av_frame_alloc());
      if (!taken) return false;
      // Moves the picture out and leaves frame empty for the next round.
      av_frame_move_ref(taken.get(), frame.get());
      if (!takeFrame(e, std::move(taken))) return false;
    }
  };

  // Needs startAt. The order is fixed: chapters go into the header, and the header settles the
  // time bases that copyPacket rescales to. The held packets then follow in the order they were
  // read, less those before the start.
  auto startKnown = [&]() -> bool {
    if (!copyChapters(startAt, job.To > 0 ? job.To : -1)) {
      reading = MakeError(IMG_ERR_NOMEM, job.Output);
      return false;
    }
    reading = openOutput();
    if (!reading) return false;
    while (!early.empty()) {
      copyPacket(std::move(early.front()));
      early.pop_front();
    }
    return true;
  };

  double tail = -1;  // with To: seconds up to which other streams' packets are still read
  // Without From the start is known at once. On failure the writer thread already runs, so it is
  // ended before the file is discarded.
  if (startAt >= 0 && !startKnown()) {
    finishReading();
    discard();
    return reading.Failure();
  }
  while (!eof && !aborted) {
    // Asked once for each packet read.
    if (stopping()) {
      aborted = true;
      break;
    }
    if (writerFailed) break;
    const int read = av_read_frame(in, packet.get());
    if (read < 0) {
      // An error other than the end of the file is treated as the end, with the damage noted.
      if (read != AVERROR_EOF)
        damage.Note(videoEnd, "the file cannot be read further (" + AvErrorText(read) + ")");
      eof = true;
      break;
    }
    // Copied packets are handed over to the pipeline, so each round needs a new one.
    PacketPtr p(av_packet_alloc());
    if (!p) {
      reading = MakeError(IMG_ERR_NOMEM, job.Input);
      break;
    }
    av_packet_move_ref(p.get(), packet.get());
    const int e = p->stream_index == streams[0] ? 0 : p->stream_index == streams[1] ? 1 : -1;
    if (e < 0) {
      if (map.Map[p->stream_index] < 0) continue;
      if (startAt < 0) {
        early.push_back(std::move(p));
        continue;
      }
      if (tail >= 0 && timeOf(*p) > tail) {
        // Every stream is past the end of the part.
        break;
      }
      copyPacket(std::move(p));
      continue;
    }
    if (videoDone[e]) {
      // The part has ended; the rest of the file is not read.
      if (tail >= 0 && timeOf(*p) > tail) break;
      continue;
    }
    const double t = timeOf(*p);
    const bool key = (p->flags & AV_PKT_FLAG_KEY) != 0;
    if (startAt < 0) {
      // The part starts at the first key frame at or after From.
      if (e != 0 || !key || t + 1e-9 < job.From) continue;
      startAt = t;
      if (!startKnown()) break;
    }
    // With key frames every 2 seconds, From 3 and To 7 keep 4 to 8, and a next part from 7 begins
    // at 8. The test against startAt keeps the key frame that opened the part from closing it at
    // once.
    if (e == 0 && cutting && job.To > 0 && key && t + 1e-9 >= job.To && t > startAt) {
      stopAt = t;
      videoDone[0] = true;
      // Sound and subtitles may lie a little behind the pictures in the file, so reading goes on
      // for a second; copyPacket drops what is past stopAt.
      tail = t + 1.0;
      // Gives out the frames the decoder still holds; takeFrame leaves out any at or past stopAt.
      avcodec_send_packet(input.Decoder(streams[0]), nullptr);
      if (!receiveAll(0)) break;
      if (streams[1] >= 0) {
        videoDone[1] = true;
        avcodec_send_packet(input.Decoder(streams[1]), nullptr);
        if (!receiveAll(1)) break;
      }
      continue;
    }
    if ((p->flags & AV_PKT_FLAG_CORRUPT) != 0) damage.Note(t, "a damaged packet");
    const int sent = avcodec_send_packet(input.Decoder(streams[e]), p.get());
    if (sent < 0 && sent != AVERROR(EAGAIN)) damage.Note(t, AvErrorText(sent));
    if (!receiveAll(e)) break;
  }
  if (eof && reading) {
    for (int e = 0; e < 2; ++e) {
      if (videoDone[e] || streams[e] < 0) continue;
      // The last frames are still inside the decoder when the file ends.
      avcodec_send_packet(input.Decoder(streams[e]), nullptr);
      if (!receiveAll(e)) break;
    }
    // A film cut short: it ends well before the length its container or stream declares.
    double declared = Seconds(video->duration, video->time_base);
    if (declared <= 0 && in->duration > 0)
      declared = static_cast<double>(in->duration) / AV_TIME_BASE;
    const double startTime =
        video->start_time != AV_NOPTS_VALUE ? Seconds(video->start_time, video->time_base) : 0;
    // At 25 frames a second the film may end 2 * 0.04 + 0.5 = 0.58 seconds early before it counts
    // as cut short; 0.04 also stands in when the rate is unknown.
    const double frameTime = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    if (!cutting || job.To <= 0) {
      if (declared > 0 && videoEnd + 2 * frameTime + 0.5 < startTime + declared) {
        damage.Note(videoEnd, "the video stops there, the file declares " +
                                  TimeText(startTime + declared) + ": it is cut short");
      }
    }
  }
  if (startAt < 0 && reading && !aborted) {
    reading = MakeError(IMG_ERR_FORMAT, job.Input,
                        "no key frame at or after --from " + TimeText(job.From));
  }
  if (reading && !headerWritten && !aborted) {
    reading = openOutput();
  }
  // Interrupted: the frames under way are not encoded.
  if (aborted) pipeline.Close();
  finishReading();

  // Asked again, so that a stop that came after the last packet still leaves no output.
  if (aborted || stopping()) {
    discard();
    VideoOutcome stopped;
    stopped.Stopped = true;
    stopped.Frames = written;
    return stopped;
  }
  if (!reading) {
    discard();
    return reading.Failure();
  }
  if (!writing) {
    discard();
    return writing.Failure();
  }
  const int trailer = av_write_trailer(out.get());
  if (out->pb != nullptr) {
    // Buffered writing can fail without the call that caused it saying so; the error stays in pb
    // and is read before closing.
    if (out->pb->error < 0 && trailer >= 0) {
      discard();
      return MakeError(IMG_ERR_WRITE, job.Output, AvErrorText(out->pb->error));
    }
    avio_closep(&out->pb);
  }
  if (trailer < 0) {
    discard();
    return MakeError(IMG_ERR_WRITE, job.Output, AvErrorText(trailer));
  }
  if (written == 0) {
    discard();
    return MakeError(IMG_ERR_FORMAT, job.Input, "no frame of its video could be decoded");
  }
  // Comes after the trailer, so that with KeepPartial the file to be renamed is complete in form.
  if (damage.Seen && !job.KeepPartial) {
    discard();
    return MakeError(IMG_ERR_READ, job.Input,
                     "damaged at " + TimeText(damage.At) + " (" + damage.Cause +
                         "); nothing written (--keep-partial keeps the frames before it)");
  }
  std::error_code renamed;
  // A film that is replaced keeps its permissions, as every writer's output does.
  const auto existing = std::filesystem::status(job.Output, renamed);
  if (!renamed && std::filesystem::exists(existing)) {
    std::filesystem::permissions(temporary, existing.permissions(), renamed);
  }
  // A failure to carry over the permissions does not keep the film from being put in place.
  renamed.clear();
  std::filesystem::rename(temporary, job.Output, renamed);
  if (renamed) {
    discard();
    return MakeError(IMG_ERR_WRITE, job.Output, renamed.message());
  }
  // The file is in place by now; the error still tells the caller that it is not the whole film.
  if (damage.Seen) {
    return MakeError(IMG_ERR_READ, job.Input,
                     "damaged at " + TimeText(damage.At) + " (" + damage.Cause +
                         "); the frames before it were written");
  }
  VideoOutcome outcome;
  outcome.Frames = written;
  return outcome;
}
