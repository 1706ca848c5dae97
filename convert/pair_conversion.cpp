#include "convert/pair_conversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "anaglyph/palette_index.h"
#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "convert/memory_plan.h"
#include "display/quantize.h"
#include "image/caption.h"
#include "image/resample.h"
#include "image/result.h"
#include "image/work_pool.h"

namespace {

using ReaderPointer = std::unique_ptr<PictureReader>;

// Bytes of rows each chunk buffer of a streamed road takes: a few such chunks stay in the
// processor's second-level cache, and each read or write is still a large one.
constexpr std::size_t CHUNK_BYTES = 64u << 10;
// Room after a chunk's last row for the row rule's vector loads and stores.
constexpr std::size_t CHUNK_SLACK = 64;

// The captions of the rows of a streamed road as they pass, all four kinds, as the codecs and
// generation show them for whole pictures.
void ShowRowCaptions(const PairJob& job, std::uint32_t row, std::uint32_t height) {
  ShowLoadProgress(job.Left.c_str(), row, height);
  ShowLoadProgress(job.Right.c_str(), row, height);
  if (row % PROGRESS_INTERVAL == 0) ShowGenerationProgress(ProgressPercent(row, height));
  ShowWriteProgress(job.Output.c_str(), row, height);
}

void ShowCaptionsDone(const PairJob& job) {
  ShowLoadDone(job.Left.c_str());
  ShowLoadDone(job.Right.c_str());
  ShowGenerationProgress(100);
  ShowWriteDone(job.Output.c_str());
}

Error StepError(const char* step, std::int16_t code, const std::string& path,
                std::string cause = {}) {
  Error error = MakeError(code, path, std::move(cause));
  error.Step = step;
  return error;
}

// A codec's failure as the step's: its code and cause, the file named.
Error StepError(const char* step, const Error& from, const std::string& path) {
  return StepError(step, from.Code, path, from.Cause);
}

// Alignment needs both pictures whole.
bool StreamsRows(const Conversion& c) {
  return c.Alignment == nullptr && c.TrueColor && c.Frame.VerticalShift == 0 &&
         c.Frame.Fit == FIT_TOP_LEFT && !c.Frame.Crop && !c.Frame.Align && c.ResizeWidth == 0 &&
         c.ResizeHeight == 0;
}

// Refused before a pixel is decoded when the plan needs more than the conversion's limit.
// Otherwise the need is reserved, waiting for conversions side by side to end where it does not
// fit beside them.
Result<MemoryReservation> CheckMemory(std::uint64_t need, const Conversion& c,
                                      const std::string& path) {
  const std::uint64_t limit = MemoryLimitOf(c);
  const std::string problem = MemoryProblem(need, limit);
  if (!problem.empty()) return StepError(LOAD_FAILED_TEXT, IMG_ERR_NOMEM, path, problem);
  return MemoryReservation(need, limit);
}

// Eyes an offset leaves wholly apart make no anaglyph (widths as the eyes are generated).
Result<void> CheckOffset(const Conversion& c, std::uint32_t leftWidth, std::uint32_t rightWidth) {
  const long long width = std::min(leftWidth, rightWidth);
  const long long offset = c.Offset;
  // Cropping says so in its own words.
  if (c.Frame.Crop || offset == 0 || std::llabs(offset) < width) return {};
  return StepError(GENERATE_FAILED_TEXT, IMG_ERR_FORMAT, {},
                   "the offset of " + std::to_string(offset) +
                       " columns is not smaller than the picture width " + std::to_string(width));
}

// The width an eye of info is generated at.
std::uint32_t GeneratedWidth(const PictureInfo& info, const Conversion& c) {
  std::uint32_t width = info.Width, height = info.Height;
  ResizedSize(info.Width, info.Height, c.ResizeWidth, c.ResizeHeight, width, height);
  return width;
}

// A failure inside a two-picture file says which picture it was in: "second picture: ...".
Error InPicture(Error error, const char* which) {
  error.Cause = std::string(which) + ": " + error.Text();
  return error;
}

// The file of the eye that needs more.
const std::string& LargerEye(const PictureInfo& left, const std::string& leftPath,
                             const PictureInfo& right, const std::string& rightPath) {
  return EyeDecodeBytes(right) > EyeDecodeBytes(left) ? rightPath : leftPath;
}

// A header read and checked: 8 bits per pixel or more, no wider than the codecs read.
Result<ReaderPointer> OpenEyeReader(const Source& source, const ImageFormat& format,
                                    const LoadOptions& options) {
  const std::string& path = source.Path;
  if (format.Codec == nullptr) return StepError(INFO_FAILED_TEXT, IMG_ERR_FORMAT, path);
  Result<ReaderPointer> opened = OpenPicture(*format.Codec, source, options);
  if (!opened) {
    // A picture too large for memory is refused by its header already.
    const char* step = opened.Code() == IMG_ERR_NOMEM ? LOAD_FAILED_TEXT : INFO_FAILED_TEXT;
    return StepError(step, opened.Failure(), path);
  }
  const PictureInfo& info = opened.Value()->Info();
  if (info.BitsPerPixel < 8) {
    return StepError(FEW_COLOURS_TEXT, IMG_ERR_FORMAT, path,
                     std::to_string(info.BitsPerPixel) + " bits per pixel");
  }
  if (const std::string wide = WidthLimitProblem(info.Width); !wide.empty()) {
    return StepError(LOAD_FAILED_TEXT, IMG_ERR_NOMEM, path, wide);
  }
  return opened;
}

// The eye's picture at the size the Conversion asks for. A kept side follows from the stored
// size (storedWidth x storedHeight, 0: the picture's), so that a JPEG decoded smaller first
// gets the size any other picture of its size gets.
Result<Image> ResizedEye(Image picture, const Conversion& c, const std::string& path,
                         std::uint32_t storedWidth = 0, std::uint32_t storedHeight = 0) {
  std::uint32_t width = 0, height = 0;
  if (storedWidth == 0 || storedHeight == 0) {
    storedWidth = picture.Width();
    storedHeight = picture.Height();
  }
  ResizedSize(storedWidth, storedHeight, c.ResizeWidth, c.ResizeHeight, width, height);
  if (width > ImageWidthLimit() || height > PICTURE_HEIGHT_LIMIT) {
    return StepError(RESIZE_FAILED_TEXT, IMG_ERR_NOMEM, path,
                     "resized to " + std::to_string(width) + " x " + std::to_string(height) +
                         " it would be more than the limit of " +
                         std::to_string(ImageWidthLimit()) + " x " +
                         std::to_string(PICTURE_HEIGHT_LIMIT));
  }
  if (width == picture.Width() && height == picture.Height()) return picture;
  Result<Image> resized = ResampleImage(picture, width, height);
  if (!resized) return StepError(RESIZE_FAILED_TEXT, resized.Failure(), path);
  return resized;
}

// Rows a decoding that may be stopped reads between its looks at the flag.
constexpr std::uint32_t STOPPABLE_ROWS = 64;

// Whether the reader hands out rows as it decodes them, holding nothing beside them (no JPEG's
// bands, no WebP or interlaced picture decoded whole first): read a chunk at a time, it can then
// stop between chunks at no cost.
bool DecodesRowByRow(const PictureInfo& info) {
  return info.DecoderBytes == 0 && info.Kind != PictureKind::Jpeg &&
         info.Kind != PictureKind::Mpo && info.Kind != PictureKind::Jps &&
         info.Kind != PictureKind::Webp;
}

// The whole picture, given up (IMG_ABORTED) once stop is set where the reader allows.
Result<Image> ReadStoppable(PictureReader& reader, const std::atomic<bool>* stop) {
  const PictureInfo& info = reader.Info();
  if (stop == nullptr || !DecodesRowByRow(info)) return reader.ReadImage();
  Result<Image> made = Image::Make(info.Width, info.Height);
  if (!made) return made;
  Image& image = made.Value();
  const auto pitch = -static_cast<std::ptrdiff_t>(image.Stride());
  for (std::uint32_t y = reader.RowsRead(); y < info.Height;) {
    if (stop->load(std::memory_order_relaxed)) return MakeError(IMG_ABORTED, {});
    const std::uint32_t count = std::min(STOPPABLE_ROWS, info.Height - y);
    Result<void> rows = reader.ReadRows(RowBlock{image.Row(y), pitch}, count);
    if (!rows) return rows.Failure();
    y += count;
  }
  return made;
}

Result<Image> ReadEye(PictureReader& reader, const Conversion& c, const std::string& path,
                      const std::atomic<bool>* stop = nullptr) {
  Result<Image> picture = ReadStoppable(reader, stop);
  if (!picture) return StepError(LOAD_FAILED_TEXT, picture.Failure(), path);
  const PictureInfo& info = reader.Info();
  return ResizedEye(std::move(picture).Value(), c, path, info.StoredWidth, info.StoredHeight);
}

// Both eyes decoded side by side; the left eye's failure is the one told when both fail.
Result<EyePictures> ReadEyes(PictureReader& left, const std::string& leftPath, PictureReader& right,
                             const std::string& rightPath, const Conversion& c) {
  // An eye that failed stops the other's decoding; the one stopped is not the failure told.
  std::optional<Result<Image>> l, r;
  std::atomic<bool> failed{false};
  ParallelInvoke(
      [&] {
        l.emplace(ReadEye(left, c, leftPath, &failed));
        if (!*l) failed = true;
      },
      [&] {
        r.emplace(ReadEye(right, c, rightPath, &failed));
        if (!*r) failed = true;
      });
  if (!*l && (l->Code() != IMG_ABORTED || *r)) return l->Failure();
  if (!*r) return r->Failure();
  // Captions from this thread only: the progress line is one.
  ShowLoadDone(leftPath.c_str());
  ShowLoadDone(rightPath.c_str());
  return EyePictures{std::move(*l).Value(), std::move(*r).Value()};
}

// The whole of a file, for a format whose two pictures are read from one open.
Result<std::vector<std::uint8_t>> WholeFile(const std::string& path) {
  InputFile* in = OpenInput(path.c_str());
  if (in == nullptr) return StepError(INFO_FAILED_TEXT, IMG_ERR_OPEN, path);
  std::vector<std::uint8_t> bytes;
  bool read = false;
  try {
    bytes.resize(InputLength(in));
    read = ReadInputAt(in, 0, bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    CloseInput(in);
    return StepError(LOAD_FAILED_TEXT, IMG_ERR_NOMEM, path);
  }
  CloseInput(in);
  if (!read) return StepError(INFO_FAILED_TEXT, IMG_ERR_READ, path);
  return bytes;
}

// Rows of one eye for a streamed road: a chunk buffer, read in order or by position.
class EyeRows {
 public:
  EyeRows(PictureReader& reader, std::uint32_t rows)
      : reader_(reader), pitch_(std::size_t{reader.Info().Width} * 3) {
    chunk_.reset(new (std::nothrow) std::uint8_t[pitch_ * rows + CHUNK_SLACK]);
  }
  bool Ready() const { return chunk_ != nullptr; }
  // Rows first .. first + count - 1 (from the top) into the chunk, top row first.
  Result<void> Read(std::uint32_t first, std::uint32_t count) {
    const RowBlock rows{chunk_.get(), static_cast<std::ptrdiff_t>(pitch_)};
    if (reader_.RandomAccess()) return reader_.ReadRowsAt(first, rows, count);
    return reader_.ReadRows(rows, count);
  }
  const std::uint8_t* Row(std::uint32_t k) const { return chunk_.get() + k * pitch_; }

 private:
  PictureReader& reader_;
  std::size_t pitch_;
  std::unique_ptr<std::uint8_t[]> chunk_;
};

struct StreamedPair {
  PictureReader& Left;
  PictureReader& Right;
  const PairJob& Job;
  const ImageFormat& Output;
  const Conversion& Conv;
  const PairEvents& Events;
};

// Rows first .. first + count - 1 of both eyes read and made into anaglyph rows at out(y), their
// captions those of rows done ..; the failure names the eye's file. The eyes' rows come from the
// page cache a chunk at a time: reading them side by side would cost more than it saves.
template <class OutRow>
Result<void> MakeRows(const StreamedPair& pair, EyeRows& left, EyeRows& right,
                      const AnaglyphRowRule& rule, const GhostRule& ghost, std::uint32_t width,
                      std::uint32_t first, std::uint32_t count, OutRow out, std::uint32_t done,
                      std::uint32_t height) {
  Result<void> l = left.Read(first, count);
  Result<void> r = l ? right.Read(first, count) : Result<void>{};
  if (!l) return StepError(LOAD_FAILED_TEXT, l.Failure(), pair.Job.Left);
  if (!r) return StepError(LOAD_FAILED_TEXT, r.Failure(), pair.Job.Right);
  for (std::uint32_t k = 0; k < count; ++k) {
    ShowRowCaptions(pair.Job, done + k, height);
    std::uint8_t* row = out(first + k);
    ComputeAnaglyphRowBy(rule, left.Row(k), right.Row(k), row, width);
    if (ghost.Active) CompensateGhostRow(ghost, row, width);
  }
  return {};
}

// Streamed to a row writer (Targa, bitmap): rows in the writer's order. A bottom-first writer
// takes rows by position, so both readers must read them so.
Result<void> StreamToWriter(const StreamedPair& pair, const AnaglyphRowRule& rule,
                            const GhostRule& ghost, std::uint32_t width, std::uint32_t height) {
  const SaveOptions options{pair.Conv.Quality, nullptr, pair.Conv.Threads};
  const std::string& path = pair.Job.Output;
  const std::size_t pitch = std::size_t{width} * 3;
  const std::size_t widest = std::max<std::size_t>(
      {pitch, std::size_t{pair.Left.Info().Width} * 3, std::size_t{pair.Right.Info().Width} * 3});
  const auto chunkRows =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(CHUNK_BYTES / widest, 1, height));
  EyeRows left(pair.Left, chunkRows), right(pair.Right, chunkRows);
  std::unique_ptr<std::uint8_t[]> out(new (std::nothrow)
                                          std::uint8_t[pitch * chunkRows + CHUNK_SLACK]);
  if (!left.Ready() || !right.Ready() || out == nullptr) {
    return StepError(NO_MEMORY_TEXT, IMG_ERR_NOMEM, pair.Job.Left);
  }
  if (pair.Events.LoadStarts) pair.Events.LoadStarts();
  Result<std::unique_ptr<PictureWriter>> created =
      pair.Output.Codec->CreateWriter(width, height, options, Target{path});
  if (!created) return StepError(SAVE_FAILED_TEXT, created.Failure(), path);
  PictureWriter& writer = *created.Value();
  const bool bottomFirst = writer.BottomFirst();
  if (bottomFirst && !(pair.Left.RandomAccess() && pair.Right.RandomAccess())) {
    return StepError(SAVE_FAILED_TEXT, IMG_ERR_FORMAT, path);
  }
  for (std::uint32_t done = 0; done < height;) {
    const std::uint32_t count = std::min(chunkRows, height - done);
    const std::uint32_t first = bottomFirst ? height - done - count : done;
    Result<void> made = MakeRows(
        pair, left, right, rule, ghost, width, first, count,
        [&](std::uint32_t y) { return out.get() + (y - first) * pitch; }, done, height);
    if (!made) return made;
    // Row 0 of the block is the first the file stores.
    const RowBlock rows =
        bottomFirst ? RowBlock{out.get() + (count - 1) * pitch, -static_cast<std::ptrdiff_t>(pitch)}
                    : RowBlock{out.get(), static_cast<std::ptrdiff_t>(pitch)};
    Result<void> written = writer.WriteRows(rows, count);
    if (!written) return StepError(SAVE_FAILED_TEXT, written.Failure(), path);
    done += count;
  }
  if (pair.Events.Generated) pair.Events.Generated();
  Result<void> finished = writer.Finish();
  if (!finished) return StepError(SAVE_FAILED_TEXT, finished.Failure(), path);
  ShowCaptionsDone(pair.Job);
  return {};
}

// Streamed into a JPEG encoded in stripes: each stripe's rows are made when its encoder asks for
// them, the eyes read in order under one lock while earlier stripes are encoded.
Result<void> StreamToJpeg(const StreamedPair& pair, const AnaglyphRowRule& rule,
                          const GhostRule& ghost, std::uint32_t width, std::uint32_t height) {
  const std::string& path = pair.Job.Output;
  const std::size_t widest =
      std::max<std::size_t>({std::size_t{width} * 3, std::size_t{pair.Left.Info().Width} * 3,
                             std::size_t{pair.Right.Info().Width} * 3});
  const auto chunkRows =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(CHUNK_BYTES / widest, 1, height));
  EyeRows left(pair.Left, chunkRows), right(pair.Right, chunkRows);
  Result<Image> made = Image::Make(width, height);
  if (!left.Ready() || !right.Ready() || !made) {
    return StepError(NO_MEMORY_TEXT, IMG_ERR_NOMEM, pair.Job.Left);
  }
  Image& anaglyph = made.Value();
  if (pair.Events.LoadStarts) pair.Events.LoadStarts();
  std::mutex lock;
  std::uint32_t rowsMade = 0;
  std::optional<Error> failure;
  auto ready = [&](std::uint32_t /*first*/, std::uint32_t last) {
    std::lock_guard<std::mutex> hold(lock);
    while (!failure && rowsMade < std::min(last, height)) {
      const std::uint32_t count = std::min(chunkRows, height - rowsMade);
      Result<void> rows = MakeRows(
          pair, left, right, rule, ghost, width, rowsMade, count,
          [&](std::uint32_t y) { return anaglyph.Row(y); }, rowsMade, height);
      if (!rows) failure = rows.Failure();
      rowsMade += count;
    }
    // Asked once more before the file is published: every row is made.
    if (!failure && last >= height && rowsMade >= height && pair.Events.Generated) {
      pair.Events.Generated();
    }
    return !failure;
  };
  const SaveOptions options{pair.Conv.Quality, nullptr, pair.Conv.Threads};
  Result<void> saved = SaveJpegPictureAsRowsArrive(anaglyph, options, Target{path}, ready);
  if (failure) return *failure;
  if (!saved) return StepError(SAVE_FAILED_TEXT, saved.Failure(), path);
  ShowCaptionsDone(pair.Job);
  return {};
}

// Eyes decoded side by side in bands of two this large or larger: with both eyes and the
// stripes sharing the threads, a band more costs more (the entropy decoding of the rows before
// it) than it saves.
constexpr std::uint64_t EYE_BAND_PIXELS = 2u << 20;
constexpr unsigned EYE_BANDS = 2;

// One eye's decoding as tasks of the save's pool (its bands, or the whole picture in one), and
// which of its rows are in, for the stripes that wait for them. The tasks are handed out before
// any stripe, so a stripe only ever waits for tasks under way.
class EyeDecoding {
 public:
  EyeDecoding(PictureReader& reader, Image& picture, unsigned bands)
      : reader_(reader), picture_(picture) {
    const RowsArrived arrived = [this](std::uint32_t f, std::uint32_t u) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        bands_[f] = std::max(bands_[f], u);
      }
      arrived_.notify_all();
    };
    const std::uint64_t pixels = std::uint64_t{picture.Width()} * picture.Height();
    count_ = pixels >= EYE_BAND_PIXELS ? reader.PlanBandReads(RowsOf(picture), arrived, bands) : 0;
    banded_ = count_ != 0;
    if (!banded_) {
      count_ = 1;
      whole_ = arrived;
    }
    started_ = std::make_unique<std::atomic<bool>[]>(count_);
  }

  std::size_t Count() const { return count_; }

  // Task `task`, once: whoever comes first runs it.
  void Run(std::size_t task) {
    if (started_[task].exchange(true)) return;
    Result<void> done;
    if (banded_) {
      reader_.ReadBand(task);
    } else {
      done = reader_.ReadAll(RowsOf(picture_), whole_);
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (++ended_ == count_) result_ = banded_ ? reader_.BandsRead() : std::move(done);
    }
    arrived_.notify_all();
  }

  // The tasks nobody ran (a save that stopped early), for the eye's verdict.
  void RunRest() {
    for (std::size_t task = 0; task < count_; ++task) Run(task);
  }

  // Rows first .. last - 1 in (with all, every task ended); false when the decoding failed.
  bool WaitFor(std::uint32_t first, std::uint32_t last, bool all) {
    std::unique_lock<std::mutex> hold(lock_);
    arrived_.wait(hold, [&] { return ended_ == count_ || (!all && In(first, last)); });
    return ended_ != count_ || result_.Ok();
  }
  const Result<void>& Outcome() const { return result_; }

 private:
  // Bands, by their first row, hold their rows up to the one told; a row belongs to the band
  // with the greatest first row at or above it.
  bool In(std::uint32_t first, std::uint32_t last) const {
    for (std::uint32_t row = first; row < last;) {
      auto band = bands_.upper_bound(row);
      if (band == bands_.begin()) return false;
      --band;
      if (band->second <= row) return false;
      row = band->second;
    }
    return true;
  }
  PictureReader& reader_;
  Image& picture_;
  RowsArrived whole_;
  std::size_t count_ = 0;
  bool banded_ = false;
  std::unique_ptr<std::atomic<bool>[]> started_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::map<std::uint32_t, std::uint32_t> bands_;
  std::size_t ended_ = 0;
  Result<void> result_;
};

// Both eyes decoded whole side by side (in bands on the pool) while the anaglyph's stripes are
// made, each on its stripe's thread as soon as both eyes' rows are in, and encoded.
Result<void> JpegStripesOfWholeEyes(const StreamedPair& pair, const AnaglyphRowRule& rule,
                                    const GhostRule& ghost, std::uint32_t width,
                                    std::uint32_t height) {
  const PictureInfo& li = pair.Left.Info();
  const PictureInfo& ri = pair.Right.Info();
  Result<Image> left = Image::Make(li.Width, li.Height);
  Result<Image> right = left ? Image::Make(ri.Width, ri.Height) : left.Failure();
  if (!right) return StepError(NO_MEMORY_TEXT, IMG_ERR_NOMEM, pair.Job.Left);
  if (pair.Events.LoadStarts) pair.Events.LoadStarts();
  // Bands only where threads can take them: on fewer, each eye is decoded by one thread from
  // top to bottom, with no entropy decoding repeated.
  const unsigned threads =
      pair.Conv.Threads != 0 ? std::min(pair.Conv.Threads, WorkThreads()) : WorkThreads();
  const unsigned bands = threads >= 2 * EYE_BANDS ? EYE_BANDS : 1;
  EyeDecoding eyes[2] = {{pair.Left, left.Value(), bands}, {pair.Right, right.Value(), bands}};
  // Band by band, both eyes' bands side by side: the top rows, which the first stripes wait
  // for, come first.
  std::vector<std::pair<int, std::size_t>> tasks;
  for (std::size_t band = 0; band < std::max(eyes[0].Count(), eyes[1].Count()); ++band) {
    for (int eye = 0; eye < 2; ++eye) {
      if (band < eyes[eye].Count()) tasks.emplace_back(eye, band);
    }
  }
  const LeadingTasks lead{tasks.size(),
                          [&](std::size_t t) { eyes[tasks[t].first].Run(tasks[t].second); }};
  // Each stripe's rows are made into the stripe's own block: no anaglyph is held whole.
  auto make = [&](std::uint32_t first, std::uint32_t last, RowBlock into) {
    last = std::min(last, height);
    // Asked with no rows left, just before the file is published: the eyes' verdicts too.
    const bool all = first >= height;
    for (EyeDecoding& eye : eyes) {
      if (!eye.WaitFor(std::min(first, last), last, all)) return false;
    }
    for (std::uint32_t y = first; y < last; ++y) {
      std::uint8_t* row = into.Row(y - first);
      ComputeAnaglyphRowBy(rule, left.Value().Row(y), right.Value().Row(y), row, width);
      if (ghost.Active) CompensateGhostRow(ghost, row, width);
    }
    if (all && pair.Events.Generated) pair.Events.Generated();
    return true;
  };
  const SaveOptions options{pair.Conv.Quality, nullptr, pair.Conv.Threads};
  Result<void> saved =
      SaveJpegRowsAsMade(width, height, options, Target{pair.Job.Output}, make, &lead);
  // A save that stopped early may have left an eye undecoded: its verdict is then none.
  for (int eye = 0; eye < 2; ++eye) {
    eyes[eye].RunRest();
    const Result<void>& decoded = eyes[eye].Outcome();
    if (!decoded) {
      return StepError(LOAD_FAILED_TEXT, decoded.Failure(),
                       eye == 0 ? pair.Job.Left : pair.Job.Right);
    }
  }
  if (!saved) return StepError(SAVE_FAILED_TEXT, saved.Failure(), pair.Job.Output);
  ShowCaptionsDone(pair.Job);
  return {};
}

Result<void> TakeRowRoad(const StreamedPair& pair, ConversionRoad road) {
  Result<AnaglyphRowRule> rule = MakeAnaglyphRowRule(pair.Conv);
  if (!rule) return StepError(GENERATE_FAILED_TEXT, rule.Failure(), {});
  Result<GhostRule> ghost = MakeConversionGhostRule(pair.Conv);
  if (!ghost) return StepError(GENERATE_FAILED_TEXT, ghost.Failure(), {});
  // The eyes meet at their top-left corners, as generation lays them.
  const std::uint32_t width = std::min(pair.Left.Info().Width, pair.Right.Info().Width);
  const std::uint32_t height = std::min(pair.Left.Info().Height, pair.Right.Info().Height);
  if (road == ConversionRoad::JpegStripesOnArrival) {
    return JpegStripesOfWholeEyes(pair, rule.Value(), ghost.Value(), width, height);
  }
  if (pair.Output.Codec->Kind == PictureKind::Jpeg) {
    return StreamToJpeg(pair, rule.Value(), ghost.Value(), width, height);
  }
  return StreamToWriter(pair, rule.Value(), ghost.Value(), width, height);
}

// The offsets given in percent in pixels of this pair (c is the pair's own copy), checked against
// it, then the alignment's model applied to both eyes.
Result<void> AlignEyes(EyePictures& eyes, const std::string& leftPath, const std::string& rightPath,
                       Conversion& c, const PairEvents& events) {
  const EyeAlignment& alignment = *c.Alignment;
  const std::uint32_t width = std::min(eyes.Left.Width(), eyes.Right.Width());
  const std::uint32_t height = std::min(eyes.Left.Height(), eyes.Right.Height());
  if (alignment.OffsetPercent) {
    c.Offset = static_cast<std::int32_t>(std::lround(*alignment.OffsetPercent / 100 * width));
  }
  if (alignment.ShiftPercent) {
    c.Frame.VerticalShift =
        static_cast<std::int32_t>(std::lround(*alignment.ShiftPercent / 100 * height));
  }
  if (2 * std::uint64_t{static_cast<std::uint32_t>(std::abs(c.Offset))} > width) {
    return MakeError(IMG_ERR_FORMAT, leftPath,
                     "the offset of " + std::to_string(c.Offset) +
                         " columns is more than half the picture width " + std::to_string(width));
  }
  if (!alignment.Align || eyes.Left.Empty() || eyes.Right.Empty()) return {};
  AlignOptions options = alignment.Options;
  options.Threads = c.Threads != 0 ? c.Threads : WorkThreads();
  const Result<AlignmentModel> model =
      alignment.Model ? *alignment.Model : EstimateAlignment(eyes.Left, eyes.Right, options);
  std::optional<Result<AlignedEyes>> aligned;
  if (model) aligned.emplace(ApplyAlignment(eyes.Left, eyes.Right, model.Value(), options));
  const Error* failure = !model ? &model.Failure() : !*aligned ? &aligned->Failure() : nullptr;
  if (failure != nullptr) {
    if (events.AlignmentDone) events.AlignmentDone({rightPath, model, nullptr, failure});
    if (!alignment.Require) return {};
    Error refused = *failure;
    refused.Path = rightPath;
    return refused;
  }
  AlignedEyes& done = aligned->Value();
  if (events.AlignmentDone) events.AlignmentDone({rightPath, model, &done.Report, nullptr});
  eyes.Left = std::move(done.Left);
  eyes.Right = std::move(done.Right);
  return {};
}

// Generation and saving of eyes in memory.
Result<void> FinishFromEyes(EyePictures eyes, const std::string& leftPath,
                            const std::string& rightPath, const std::string& output,
                            const ImageFormat& format, const Conversion& conversion,
                            const PairEvents& events) {
  Conversion c = conversion;
  if (c.Alignment != nullptr) {
    Result<void> aligned = AlignEyes(eyes, leftPath, rightPath, c, events);
    if (!aligned) return aligned;
  }
  Result<Anaglyph> made = MakeAnaglyph(eyes.Left, eyes.Right, c);
  if (made) ShowGenerationProgress(100);
  if (!made) return StepError(GENERATE_FAILED_TEXT, made.Failure(), {});
  // Memory stays that of the anaglyph while it is written.
  eyes = EyePictures{};
  const FramingDone& framing = made.Value().Framing;
  if (framing.Aligned && events.Aligned) events.Aligned(AlignmentText(framing), rightPath);
  if (events.Generated) events.Generated();
  return SaveAnaglyphPicture(made.Value().Picture, c, output, format);
}

}  // namespace

bool StepSaysAll(const Error& error) {
  for (const char* step :
       {ONE_PICTURE_TEXT, NO_LAYOUT_TEXT, SPLIT_TOO_SMALL_TEXT, NO_MEMORY_TEXT, FEW_COLOURS_TEXT}) {
    if (error.Step == step) return true;
  }
  return false;
}

ConversionRoad PlanConversion(const PictureReader& left, const PictureReader& right,
                              const ImageFormat& output, const Conversion& conversion) {
  if (!StreamsRows(conversion) || output.Codec == nullptr) return ConversionRoad::WholePictures;
  const bool jpeg = output.Codec->Kind == PictureKind::Jpeg;
  // Rows read by position come in any order: a bitmap's bottom row first, a JPEG's stripes.
  if (left.RandomAccess() && right.RandomAccess() && (jpeg || output.Codec->CreateWriter)) {
    return ConversionRoad::StreamedRows;
  }
  if (jpeg) return ConversionRoad::JpegStripesOnArrival;
  return ConversionRoad::WholePictures;
}

LoadOptions EyeLoadOptions(const Conversion& conversion) {
  LoadOptions options;
  options.ResizeWidth = conversion.ResizeWidth;
  options.ResizeHeight = conversion.ResizeHeight;
  options.Threads = conversion.Threads;
  return options;
}

Result<Image> OpenEyePicture(const std::string& path, const ImageFormat& format,
                             const Conversion& conversion) {
  Result<ReaderPointer> reader = OpenEyeReader(Source{path}, format, EyeLoadOptions(conversion));
  if (!reader) return reader.Failure();
  Result<Image> eye = ReadEye(*reader.Value(), conversion, path);
  if (eye) ShowLoadDone(path.c_str());
  return eye;
}

Result<EyePictures> OpenStereoPictures(const std::string& path, const ImageFormat& format,
                                       const StereoLayout* layout, const Conversion& conversion) {
  if (format.Codec != nullptr && format.Codec->Kind == PictureKind::Mpo) {
    // Both pictures from one read of the file.
    Result<std::vector<std::uint8_t>> bytes = WholeFile(path);
    if (!bytes) return bytes.Failure();
    const Source source{path, bytes.Value().data(), bytes.Value().size()};
    LoadOptions options = EyeLoadOptions(conversion);
    Result<ReaderPointer> first = OpenEyeReader(source, format, options);
    // The file's own failures (its index) belong to no picture; the library's do.
    if (!first) {
      const bool picture = first.Failure().Cause.rfind("JPEG", 0) == 0;
      return picture ? InPicture(first.Failure(), "first picture") : first.Failure();
    }
    if (first.Value()->Info().Pictures == 1) {
      return StepError(ONE_PICTURE_TEXT, IMG_ERR_FORMAT, path);
    }
    options.Picture = 1;
    Result<ReaderPointer> second = OpenEyeReader(source, format, options);
    if (!second) return InPicture(second.Failure(), "second picture");
    const std::uint64_t need =
        WholePairBytes(first.Value()->Info(), second.Value()->Info(), conversion) +
        bytes.Value().size();
    Result<MemoryReservation> fits = CheckMemory(need, conversion, path);
    if (!fits) return fits.Failure();
    std::optional<Result<Image>> l, r;
    ParallelInvoke([&] { l.emplace(ReadEye(*first.Value(), conversion, path)); },
                   [&] { r.emplace(ReadEye(*second.Value(), conversion, path)); });
    if (!*l) return InPicture(l->Failure(), "first picture");
    if (!*r) return InPicture(r->Failure(), "second picture");
    return EyePictures{std::move(*l).Value(), std::move(*r).Value()};
  }
  if (layout == nullptr) layout = format.OwnLayout;
  if (layout == nullptr) return StepError(NO_LAYOUT_TEXT, IMG_ERR_FORMAT, path);
  // The views are cut from the picture as it is stored; each is then resized.
  Conversion whole = conversion;
  whole.ResizeWidth = whole.ResizeHeight = 0;
  Result<ReaderPointer> reader = OpenEyeReader(Source{path}, format, EyeLoadOptions(whole));
  if (!reader) return reader.Failure();
  {
    // The picture, its two views, their resized copies and the anaglyph.
    const PictureInfo& info = reader.Value()->Info();
    PictureInfo view = info;
    view.Width = std::max<std::uint32_t>(info.Width / 2, 1);
    view.DecoderBytes = 0;
    const std::uint64_t need = EyeDecodeBytes(info) + WholePairBytes(view, view, conversion);
    Result<MemoryReservation> fits = CheckMemory(need, conversion, path);
    if (!fits) return fits.Failure();
  }
  Result<Image> picture = ReadEye(*reader.Value(), whole, path);
  reader = ReaderPointer{};
  if (!picture) return picture.Failure();
  Result<EyePictures> split = SplitStereoPicture(picture.Value(), *layout);
  if (!split) {
    // IMG_ERR_FORMAT: a view would be empty; otherwise no memory.
    if (split.Code() == IMG_ERR_FORMAT)
      return StepError(SPLIT_TOO_SMALL_TEXT, IMG_ERR_FORMAT, path);
    return StepError(SPLIT_FAILED_TEXT, split.Failure(), path);
  }
  picture = Image{};
  Result<Image> left = ResizedEye(std::move(split.Value().Left), conversion, path);
  if (!left) return left.Failure();
  Result<Image> right = ResizedEye(std::move(split.Value().Right), conversion, path);
  if (!right) return right.Failure();
  return EyePictures{std::move(left).Value(), std::move(right).Value()};
}

Result<IndexedColours> AnaglyphColours(const Image& anaglyph, const Conversion& conversion) {
  IndexedColours colours;
  const std::uint32_t width = anaglyph.Width(), height = anaglyph.Height();
  try {
    colours.Indices.resize(std::size_t{width} * height);
  } catch (const std::bad_alloc&) {
    return StepError(QUANTIZE_FAILED_TEXT, IMG_ERR_NOMEM, {});
  }
  std::optional<PaletteIndexRule> rule;
  if (conversion.Mode.Mode == MODE_GRAY) {
    GridPaletteEntries(conversion.Grey.LeftMask, conversion.Grey.RightMask, colours.Palette);
    colours.Count = 256;
    rule.emplace(GridIndexRule(conversion.Grey.LeftMask, conversion.Grey.RightMask));
  } else {
    std::int16_t count = static_cast<std::int16_t>(PALETTE_ENTRIES);
    const std::int16_t result = QuantizePicture(anaglyph, count, colours.Palette);
    if (result != IMG_OK) return StepError(QUANTIZE_FAILED_TEXT, result, {});
    colours.Count = count;
    rule.emplace(NearestIndexRule(colours.Palette, count));
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    rule->Row(anaglyph.Row(y), colours.Indices.data() + std::size_t{y} * width, width);
  }
  return colours;
}

Result<void> SaveAnaglyphPicture(const Image& anaglyph, const Conversion& conversion,
                                 const std::string& path, const ImageFormat& format) {
  // A format that is only read (MPO, JPS) writes nothing.
  if (format.Codec == nullptr || format.Codec->Save == nullptr) {
    return StepError(SAVE_FAILED_TEXT, IMG_ERR_CREATE, path);
  }
  SaveOptions options{conversion.Quality, nullptr, conversion.Threads};
  std::optional<Result<IndexedColours>> colours;
  if (!conversion.TrueColor || format.Codec->IndexedOnly) {
    colours.emplace(AnaglyphColours(anaglyph, conversion));
    if (!*colours) {
      Error failure = colours->Failure();
      failure.Path = path;
      return failure;
    }
    options.Colours = &colours->Value();
  }
  Result<void> saved = format.Codec->Save(anaglyph, options, Target{path});
  if (!saved) return StepError(SAVE_FAILED_TEXT, saved.Failure(), path);
  ShowWriteDone(path.c_str());
  return {};
}

Result<PairFormats> FormatsOfPair(const PairJob& job, FormatRule formats) {
  std::string problem;
  PairFormats chosen{formats(job.Left, problem), nullptr, nullptr};
  if (chosen.Left != nullptr) chosen.Right = job.Stereo ? chosen.Left : formats(job.Right, problem);
  if (chosen.Right != nullptr) chosen.Output = formats(job.Output, problem);
  // The rule's reason names the file.
  if (chosen.Output == nullptr) return MakeError(IMG_ERR_FORMAT, {}, problem);
  return chosen;
}

Result<void> AlignEyePictures(EyePictures& eyes, const std::string& leftPath,
                              const std::string& rightPath, Conversion& conversion,
                              const PairEvents& events) {
  if (conversion.Alignment == nullptr) return {};
  return AlignEyes(eyes, leftPath, rightPath, conversion, events);
}

Result<void> ConvertPairFiles(const PairJob& job, const Conversion& conversion, FormatRule formats,
                              const PairEvents& events) {
  Result<PairFormats> chosen = FormatsOfPair(job, formats);
  if (!chosen) return chosen.Failure();
  const ImageFormat* left = chosen.Value().Left;
  const ImageFormat* right = chosen.Value().Right;
  const ImageFormat* output = chosen.Value().Output;

  if (job.Stereo) {
    Result<EyePictures> eyes =
        OpenStereoPictures(job.Left, *left, job.LayoutGiven ? &job.Layout : nullptr, conversion);
    if (!eyes) return eyes.Failure();
    if (Result<void> apart =
            CheckOffset(conversion, eyes.Value().Left.Width(), eyes.Value().Right.Width());
        !apart) {
      return apart.Failure();
    }
    if (events.LoadStarts) events.LoadStarts();
    return FinishFromEyes(std::move(eyes).Value(), job.Left, job.Left, job.Output, *output,
                          conversion, events);
  }
  // The two eyes decode side by side: each has half the threads where it is decoded whole.
  LoadOptions options = EyeLoadOptions(conversion);
  options.Threads =
      std::max(1u, ((conversion.Threads != 0 ? conversion.Threads : WorkThreads()) + 1) / 2);
  // Two JPEG files are read side by side (a large one's read and header take a millisecond or
  // two, and their decoding starts the pool anyway); the left eye's failure is the one told.
  // Other eyes are read in turn: a streamed road starts no threads.
  std::optional<Result<ReaderPointer>> opened[2];
  const bool oneFile = job.Right == job.Left;
  auto openLeft = [&] { opened[0].emplace(OpenEyeReader(Source{job.Left}, *left, options)); };
  auto openRight = [&] {
    if (!oneFile) opened[1].emplace(OpenEyeReader(Source{job.Right}, *right, options));
  };
  const auto isJpeg = [](const ImageFormat* format) {
    return format->Codec != nullptr && format->Codec->Kind == PictureKind::Jpeg;
  };
  if (!oneFile && isJpeg(left) && isJpeg(right)) {
    ParallelInvoke(openLeft, openRight);
  } else {
    openLeft();
    if (*opened[0]) openRight();
  }
  Result<ReaderPointer> leftReader = std::move(*opened[0]);
  if (!leftReader) return leftReader.Failure();
  if (oneFile) {
    // One file for both eyes is read once.
    const std::uint32_t width = GeneratedWidth(leftReader.Value()->Info(), conversion);
    if (Result<void> apart = CheckOffset(conversion, width, width); !apart) return apart.Failure();
    // Decoded once, then copied.
    const PictureInfo& info = leftReader.Value()->Info();
    const std::uint64_t need = WholePairBytes(info, info, conversion) - info.DecoderBytes;
    Result<MemoryReservation> fits = CheckMemory(need, conversion, job.Left);
    if (!fits) return fits.Failure();
    if (events.LoadStarts) events.LoadStarts();
    Result<Image> eye = ReadEye(*leftReader.Value(), conversion, job.Left);
    if (!eye) return eye.Failure();
    ShowLoadDone(job.Left.c_str());
    Result<Image> copy = eye.Value().Clone();
    if (!copy) return StepError(NO_MEMORY_TEXT, copy.Failure(), job.Right);
    return FinishFromEyes(EyePictures{std::move(eye).Value(), std::move(copy).Value()}, job.Left,
                          job.Right, job.Output, *output, conversion, events);
  }
  Result<ReaderPointer> rightReader = std::move(*opened[1]);
  if (!rightReader) return rightReader.Failure();
  PictureReader& l = *leftReader.Value();
  PictureReader& r = *rightReader.Value();
  if (Result<void> apart = CheckOffset(conversion, GeneratedWidth(l.Info(), conversion),
                                       GeneratedWidth(r.Info(), conversion));
      !apart) {
    return apart.Failure();
  }
  const ConversionRoad road = PlanConversion(l, r, *output, conversion);
  // Held until the conversion ends.
  Result<MemoryReservation> reservation{MemoryReservation{}};
  {
    // A streamed road holds a few rows of each eye, and a JPEG output its anaglyph.
    const std::string& larger = LargerEye(l.Info(), job.Left, r.Info(), job.Right);
    const std::uint64_t need = road != ConversionRoad::StreamedRows
                                   ? WholePairBytes(l.Info(), r.Info(), conversion)
                               : output->Codec->Kind == PictureKind::Jpeg
                                   ? PictureBytes(std::min(l.Info().Width, r.Info().Width),
                                                  std::min(l.Info().Height, r.Info().Height))
                                   : 0;
    reservation = CheckMemory(need, conversion, larger);
    if (!reservation) return reservation.Failure();
  }
  if (road != ConversionRoad::WholePictures) {
    return TakeRowRoad(StreamedPair{l, r, job, *output, conversion, events}, road);
  }
  if (events.LoadStarts) events.LoadStarts();
  Result<EyePictures> eyes = ReadEyes(l, job.Left, r, job.Right, conversion);
  if (!eyes) return eyes.Failure();
  leftReader = ReaderPointer{};
  rightReader = ReaderPointer{};
  return FinishFromEyes(std::move(eyes).Value(), job.Left, job.Right, job.Output, *output,
                        conversion, events);
}
