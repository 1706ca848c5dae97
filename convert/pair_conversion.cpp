#include "convert/pair_conversion.h"

#include <algorithm>
#include <condition_variable>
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

bool StreamsRows(const Conversion& c) {
  return c.TrueColor && c.Frame.VerticalShift == 0 && c.Frame.Fit == FIT_TOP_LEFT &&
         !c.Frame.Crop && !c.Frame.Align && c.ResizeWidth == 0 && c.ResizeHeight == 0;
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

// The eye's picture at the size the Conversion asks for.
Result<Image> ResizedEye(Image picture, const Conversion& c, const std::string& path) {
  std::uint32_t width = 0, height = 0;
  ResizedSize(picture.Width(), picture.Height(), c.ResizeWidth, c.ResizeHeight, width, height);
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

Result<Image> ReadEye(PictureReader& reader, const Conversion& c, const std::string& path) {
  Result<Image> picture = reader.ReadImage();
  if (!picture) return StepError(LOAD_FAILED_TEXT, picture.Failure(), path);
  return ResizedEye(std::move(picture).Value(), c, path);
}

// Both eyes decoded side by side; the left eye's failure is the one told when both fail.
Result<EyePictures> ReadEyes(PictureReader& left, const std::string& leftPath, PictureReader& right,
                             const std::string& rightPath, const Conversion& c) {
  std::optional<Result<Image>> l, r;
  ParallelInvoke([&] { l.emplace(ReadEye(left, c, leftPath)); },
                 [&] { r.emplace(ReadEye(right, c, rightPath)); });
  if (!*l) return l->Failure();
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

// One eye's decoding for the stripes that wait for its rows: run once, by the first thread that
// gets to it (the pool's task for it, or a stripe that needs rows before that task started), so
// that a stripe only ever waits for a decoding that is running, which waits for no stripe.
class EyeDecoding {
 public:
  EyeDecoding(PictureReader& reader, Image& picture) : reader_(reader), picture_(picture) {}

  void RunOnce() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (started_) return;
      started_ = true;
    }
    Result<void> done = reader_.ReadAll(RowsOf(picture_), [this](std::uint32_t f, std::uint32_t u) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        bands_[f] = std::max(bands_[f], u);
      }
      arrived_.notify_all();
    });
    {
      std::lock_guard<std::mutex> hold(lock_);
      result_ = std::move(done);
      ended_ = true;
    }
    arrived_.notify_all();
  }

  // Rows first .. last - 1 in (with all, the whole decoding ended); false when it failed.
  bool WaitFor(std::uint32_t first, std::uint32_t last, bool all) {
    RunOnce();
    std::unique_lock<std::mutex> hold(lock_);
    arrived_.wait(hold, [&] { return ended_ || (!all && In(first, last)); });
    return !ended_ || result_.Ok();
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
  std::mutex lock_;
  std::condition_variable arrived_;
  std::map<std::uint32_t, std::uint32_t> bands_;
  bool started_ = false;
  bool ended_ = false;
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
  Result<Image> made = right ? Image::Make(width, height) : right.Failure();
  if (!made) return StepError(NO_MEMORY_TEXT, IMG_ERR_NOMEM, pair.Job.Left);
  Image& anaglyph = made.Value();
  if (pair.Events.LoadStarts) pair.Events.LoadStarts();
  EyeDecoding eyes[2] = {{pair.Left, left.Value()}, {pair.Right, right.Value()}};
  auto ready = [&](std::uint32_t first, std::uint32_t last) {
    last = std::min(last, height);
    // Asked with no rows left, just before the file is published: the eyes' verdicts too.
    const bool all = first >= height;
    for (EyeDecoding& eye : eyes) {
      if (!eye.WaitFor(std::min(first, last), last, all)) return false;
    }
    for (std::uint32_t y = first; y < last; ++y) {
      ComputeAnaglyphRowBy(rule, left.Value().Row(y), right.Value().Row(y), anaglyph.Row(y), width);
      if (ghost.Active) CompensateGhostRow(ghost, anaglyph.Row(y), width);
    }
    if (all && pair.Events.Generated) pair.Events.Generated();
    return true;
  };
  const SaveOptions options{pair.Conv.Quality, nullptr, pair.Conv.Threads};
  Result<void> saved;
  ParallelInvoke([&] { ParallelInvoke([&] { eyes[0].RunOnce(); }, [&] { eyes[1].RunOnce(); }); },
                 [&] {
                   saved = SaveJpegPictureAsRowsArrive(anaglyph, options, Target{pair.Job.Output},
                                                       ready);
                 });
  // A save that stopped early may have left an eye undecoded: its verdict is then none.
  for (int eye = 0; eye < 2; ++eye) {
    eyes[eye].RunOnce();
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

// Generation and saving of eyes in memory.
Result<void> FinishFromEyes(EyePictures eyes, const std::string& rightPath,
                            const std::string& output, const ImageFormat& format,
                            const Conversion& c, const PairEvents& events) {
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
    if (!first) return first.Failure();
    if (first.Value()->Info().Pictures == 1) {
      return StepError(ONE_PICTURE_TEXT, IMG_ERR_FORMAT, path);
    }
    options.Picture = 1;
    Result<ReaderPointer> second = OpenEyeReader(source, format, options);
    if (!second) return second.Failure();
    return ReadEyes(*first.Value(), path, *second.Value(), path, conversion);
  }
  if (layout == nullptr) layout = format.OwnLayout;
  if (layout == nullptr) return StepError(NO_LAYOUT_TEXT, IMG_ERR_FORMAT, path);
  // The views are cut from the picture as it is stored; each is then resized.
  Conversion whole = conversion;
  whole.ResizeWidth = whole.ResizeHeight = 0;
  Result<Image> picture = OpenEyePicture(path, format, whole);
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
    if (events.LoadStarts) events.LoadStarts();
    return FinishFromEyes(std::move(eyes).Value(), job.Left, job.Output, *output, conversion,
                          events);
  }
  // The two eyes decode side by side while the stripes are encoded: each eye has a quarter of
  // the threads, as a band more only repeats the entropy decoding of the rows before it (on five
  // processors, a fifth less time than with half of them each).
  LoadOptions options = EyeLoadOptions(conversion);
  options.Threads =
      std::max(1u, (conversion.Threads != 0 ? conversion.Threads : WorkThreads()) / 4);
  Result<ReaderPointer> leftReader = OpenEyeReader(Source{job.Left}, *left, options);
  if (!leftReader) return leftReader.Failure();
  if (job.Right == job.Left) {
    // One file for both eyes is read once.
    if (events.LoadStarts) events.LoadStarts();
    Result<Image> eye = ReadEye(*leftReader.Value(), conversion, job.Left);
    if (!eye) return eye.Failure();
    ShowLoadDone(job.Left.c_str());
    Result<Image> copy = eye.Value().Clone();
    if (!copy) return StepError(NO_MEMORY_TEXT, copy.Failure(), job.Right);
    return FinishFromEyes(EyePictures{std::move(eye).Value(), std::move(copy).Value()}, job.Right,
                          job.Output, *output, conversion, events);
  }
  Result<ReaderPointer> rightReader = OpenEyeReader(Source{job.Right}, *right, options);
  if (!rightReader) return rightReader.Failure();
  PictureReader& l = *leftReader.Value();
  PictureReader& r = *rightReader.Value();
  const ConversionRoad road = PlanConversion(l, r, *output, conversion);
  if (road != ConversionRoad::WholePictures) {
    return TakeRowRoad(StreamedPair{l, r, job, *output, conversion, events}, road);
  }
  if (events.LoadStarts) events.LoadStarts();
  Result<EyePictures> eyes = ReadEyes(l, job.Left, r, job.Right, conversion);
  if (!eyes) return eyes.Failure();
  leftReader = ReaderPointer{};
  rightReader = ReaderPointer{};
  return FinishFromEyes(std::move(eyes).Value(), job.Right, job.Output, *output, conversion,
                        events);
}
