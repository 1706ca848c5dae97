/*
 * Reads JPEG, JPS and MPO pictures through TurboJPEG and writes JPEG files. On opening,
 * ReadLayoutFor turns the header, the EXIF orientation and the requested size into a JpegLayout,
 * from which JpegReader fills its PictureInfo. Pixels are decoded later, on request: ReadAll goes
 * straight into the caller's rows, while ReadRows streams them or serves them from a picture
 * decoded whole. Rows are 24-bit BGR, upright and already scaled. Saving goes through
 * WriteJpegRows, which encodes large pictures in stripes and small ones in a single call, and
 * which finishes or abandons the output itself.
 */
#include "codecs/jpeg.h"

#include <libexif/exif-data.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_threads.h"
#include "codecs/mp_index.h"
#include "codecs/picture_codec.h"
#include "codecs/picture_internal.h"
#include "codecs/picture_rows.h"
#include "codecs/row_writers.h"
#include "image/work_pool.h"

namespace {

// Truncated and corrupt files fail instead of decoding to grey; the scan limit bounds the work
// a hostile progressive file can ask for.
constexpr int DECODE_FLAGS = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

// Owns one TurboJPEG handle and destroys it at the end of the scope. The handle may be null when
// the library could not make one, so users test it first. Copying is barred because two owners
// would destroy the same handle twice.
struct TjHandle {
  tjhandle Handle;
  explicit TjHandle(tjhandle h) : Handle(h) {}
  ~TjHandle() {
    if (Handle != nullptr) tjDestroy(Handle);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

// Copies the handle's latest error text, so the result outlives the handle. Call it before the
// handle is used again or destroyed.
std::string LibraryText(tjhandle handle) {
  return std::string("JPEG: ") + tjGetErrorStr2(handle);
}

// What the header says and how the picture is delivered.
struct JpegLayout {
  int Subsampling = 0;
  bool Grey = false;
  int Orientation = 1;             // EXIF: 1 upright, 3 turned half round, 6 and 8 a quarter ...
  std::uint32_t DecodedWidth = 0;  // scaled, as stored
  std::uint32_t DecodedHeight = 0;
  std::uint32_t Width = 0;  // scaled and upright: what the sink gets
  std::uint32_t Height = 0;
  bool FullScale = true;   // decoded at 1/1
  unsigned Numerator = 1;  // decoded at Numerator/Denominator
  unsigned Denominator = 1;
};

// Orientations 5 to 8 exchange width and height.
bool Transposed(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// Takes the whole JPEG stream and lets libexif find the EXIF block in it. Whatever keeps the tag
// from being read (no memory, no tag, another format, a value outside 1 to 8) gives 1, upright, so
// odd metadata does not stop a picture from loading.
int ExifOrientation(const std::uint8_t* data, std::size_t size) {
  ExifData* exif = exif_data_new();
  if (exif == nullptr) return 1;
  // Read only: no tags made up for what the file lacks.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, data,
                      static_cast<unsigned int>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size));
  int orientation = 1;
  ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
  // exif_get_short reads two bytes, so the entry must really hold a SHORT of that size.
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->size >= 2 && entry->data != nullptr) {
    // The byte order is that of the EXIF block: 00 06 is 6 in Motorola order, but would be 1536 in
    // Intel order and be dropped by the range test.
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(exif);
  return orientation;
}

// Reads the header, refuses what is not decoded and sizes over the limits, and chooses the
// library's scale for the requested size. Changes no module state (prefetch threads call it).
std::int16_t ReadLayoutFor(tjhandle handle, const std::uint8_t* data, std::size_t size,
                           std::uint32_t resizeWidth, std::uint32_t resizeHeight,
                           std::uint32_t widthLimit, JpegLayout& layout, std::string& problem) {
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // The size is tested before the cast because unsigned long has only 32 bits on Windows and would
  // cut a larger one short.
  if (size > 0xFFFFFFFFu || tjDecompressHeader3(handle, data, static_cast<unsigned long>(size),
                                                &width, &height, &subsampling, &colorspace) != 0) {
    problem = LibraryText(handle);
    return IMG_ERR_FORMAT;
  }
  // Data that ends before the frame header reads as a picture of no size.
  if (width <= 0 || height <= 0) {
    problem = "JPEG: the file holds no picture";
    return IMG_ERR_FORMAT;
  }
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
    problem = "CMYK JPEG files are not read (convert the picture to RGB first)";
    return IMG_ERR_FORMAT;
  }
  layout.Subsampling = subsampling;
  layout.Grey = colorspace == TJCS_GRAY;
  layout.Orientation = ExifOrientation(data, size);
  // The limits and the requested size refer to the upright picture. One stored as 4000 x 3000 with
  // orientation 6 is therefore measured as 3000 x 4000.
  const bool turned = Transposed(layout.Orientation);
  const auto fullWidth = static_cast<std::uint32_t>(turned ? height : width);
  const auto fullHeight = static_cast<std::uint32_t>(turned ? width : height);
  if (fullWidth > widthLimit || fullHeight > MAX_IMAGE_HEIGHT) {
    problem = "the picture is " + std::to_string(fullWidth) + " x " + std::to_string(fullHeight) +
              " pixels, more than the limit of " + std::to_string(widthLimit) + " x " +
              std::to_string(MAX_IMAGE_HEIGHT);
    return IMG_ERR_NOMEM;
  }

  // The smallest of 1/8, 1/4, 1/2 that still covers the requested size in both directions; the
  // resampler then reduces the rest of the way.
  std::uint32_t targetWidth = 0, targetHeight = 0;
  ResizedSize(fullWidth, fullHeight, resizeWidth, resizeHeight, targetWidth, targetHeight);
  tjscalingfactor scale{1, 1};
  // For 4000 x 3000 and a target of 900 x 675, 1/8 gives 500 x 375, too small; 1/4 gives 1000 x
  // 750 and is taken. If even 1/2 falls short, the scale stays 1/1. TJSCALED rounds up, so no side
  // becomes 0.
  for (const int denominator : {8, 4, 2}) {
    const tjscalingfactor f{1, denominator};
    if (static_cast<std::uint32_t>(TJSCALED(static_cast<int>(fullWidth), f)) >= targetWidth &&
        static_cast<std::uint32_t>(TJSCALED(static_cast<int>(fullHeight), f)) >= targetHeight) {
      scale = f;
      break;
    }
  }
  // From here on the sizes are those of the stored picture, as the library knows nothing of the
  // orientation.
  const int decodedWidth = TJSCALED(width, scale), decodedHeight = TJSCALED(height, scale);
  // TurboJPEG decodes at the first of its factors that gives that size (of a tiny picture, 1/1
  // rather than 1/8): the rows streamed are decoded at the same one.
  int factorCount = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
  // A 1 x 1 picture is still 1 x 1 at 1/8, so the search ends at 1/1 and FullScale becomes true.
  // Without a list of factors the scale chosen above stands.
  for (int i = 0; factors != nullptr && i < factorCount; ++i) {
    if (TJSCALED(width, factors[i]) <= decodedWidth &&
        TJSCALED(height, factors[i]) <= decodedHeight) {
      scale = factors[i];
      break;
    }
  }
  layout.FullScale = scale.num == scale.denom;
  layout.Numerator = static_cast<unsigned>(scale.num);
  layout.Denominator = static_cast<unsigned>(scale.denom);
  layout.DecodedWidth = static_cast<std::uint32_t>(decodedWidth);
  layout.DecodedHeight = static_cast<std::uint32_t>(decodedHeight);
  layout.Width = turned ? layout.DecodedHeight : layout.DecodedWidth;
  layout.Height = turned ? layout.DecodedWidth : layout.DecodedHeight;
  return IMG_OK;
}

// A view only: the buffer must outlive the rows returned.
PictureRows RowsOfBuffer(const PictureBuffer& buffer) {
  return {buffer.Data.get(), static_cast<std::ptrdiff_t>(buffer.Pitch), buffer.Width,
          buffer.Height};
}

// out(x, y) = stored(sx, sy) for the eight EXIF orientations.
void Reorient(const PictureRows& stored, const PictureRows& out, int orientation) {
  // These are the stored sizes. For orientations 5 to 8, out must be h wide and w high, or the
  // subtractions below leave the picture. With orientation 6 and 4 x 3 stored pixels, out is 3 x
  // 4: out(0, 0) comes from stored(0, 2) and out(2, 0) from stored(0, 0), a quarter turn
  // clockwise.
  const std::uint32_t w = stored.Width, h = stored.Height;
  for (std::uint32_t y = 0; y < out.Height; ++y) {
    std::uint8_t* row = out.Row(y);
    for (std::uint32_t x = 0; x < out.Width; ++x) {
      std::uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      // The two pictures must not share memory, since pixels are read from places that may already
      // have been written.
      const std::uint8_t* p = stored.Row(sy) + 3 * static_cast<std::size_t>(sx);
      row[3 * x] = p[0];
      row[3 * x + 1] = p[1];
      row[3 * x + 2] = p[2];
    }
  }
}

// More bands than four finish hardly sooner, as the entropy decoding of the rows before the last
// band takes most of its time, and only add work.
constexpr unsigned MOST_BANDS = 4;

// Whether a picture of layout is worth decoding on several threads, and how many.
unsigned BandThreads(const JpegLayout& layout, unsigned threads) {
  const std::uint64_t pixels = std::uint64_t{layout.DecodedWidth} * layout.DecodedHeight;
  // 0 means one ordinary decoder call. Scaled pictures always take that way, and 8 threads are cut
  // to 4 bands.
  return layout.FullScale && threads > 1 && pixels >= JPEG_THREAD_PIXELS
             ? std::min(threads, MOST_BANDS)
             : 0;
}

std::string DetailOf(const JpegLayout& layout) {
  // Indexed by TurboJPEG's TJSAMP values, so the order must not change. A value outside the table,
  // such as -1 for an unknown subsampling, reads as "other".
  static const char* const SUBSAMPLING[] = {"4:4:4", "4:2:2", "4:2:0", "grey", "4:4:0", "4:1:1"};
  const char* chroma =
      layout.Subsampling >= 0 && layout.Subsampling < 6 ? SUBSAMPLING[layout.Subsampling] : "other";
  return std::string("JPEG, ") + chroma + ", orientation " + std::to_string(layout.Orientation);
}

}  // namespace

// ---- The value codec: one read of the file, decoded straight into the caller's rows.

namespace {

// 0 leaves the number of threads to the work pool.
unsigned ThreadsOf(unsigned threads) {
  return threads != 0 ? threads : WorkThreads();
}

// Adapts the band decoder's plain function and context pointer to the caller's RowsArrived. The
// context must be the pointer that Decode put into its BandProgress.
void BandRowsIn(void* context, std::uint32_t first, std::uint32_t upTo) {
  const auto* arrived = static_cast<const RowsArrived*>(context);
  if (*arrived) (*arrived)(first, upTo);
}

// One picture behind the PictureReader interface. The object is usable only after Start or StartOn
// has succeeded, as these set the layout and sizes that the read methods rely on. Rows then come
// from one of three places: a direct Decode, stream_ or whole_. The first ReadRows settles on one
// of the last two, and later calls stay with it.
class JpegReader final : public PictureReader {
 public:
  // The reader keeps bytes (a file read once); data .. data + size is the picture within them.
  Result<void> Start(const Source& source, const LoadOptions& options, const char* name,
                     PictureKind kind) {
    path_ = source.Path;
    if (const std::int16_t read = picture_internal::ReadSourceBytes(source, bytes_)) {
      return picture_internal::SourceError(source, read);
    }
    return StartOn(bytes_.data(), bytes_.size(), options, name, kind);
  }

  // Stores only the pointer, so data must stay in place as long as the reader does. Both ways of
  // opening point it into bytes_.
  Result<void> StartOn(const std::uint8_t* data, std::size_t size, const LoadOptions& options,
                       const char* name, PictureKind kind) {
    data_ = data;
    size_ = size;
    // Serves the header alone; decoding makes a handle of its own.
    TjHandle handle(tjInitDecompress());
    if (handle.Handle == nullptr) return MakeError(IMG_ERR_NOMEM, path_);
    std::string problem;
    const std::int16_t result =
        ReadLayoutFor(handle.Handle, data, size, options.ResizeWidth, options.ResizeHeight,
                      picture_internal::WidthLimitOf(options), layout_, problem);
    if (result != IMG_OK) return MakeError(result, path_, problem);
    threads_ = ThreadsOf(options.Threads);
    info_.Width = layout_.Width;
    info_.Height = layout_.Height;
    // Describes the file, not the rows: a grey picture is reported as 8 bits, yet it is delivered
    // as 24-bit BGR like the others.
    info_.BitsPerPixel = layout_.Grey ? 8 : 24;
    info_.FormatName = name;
    info_.Kind = kind;
    // The size of the whole file, even where the picture is only one part of an MPO.
    info_.FileSize = bytes_.size();
    info_.Orientation = static_cast<std::uint8_t>(layout_.Orientation);
    info_.Scaled = !layout_.FullScale;
    info_.Detail = DetailOf(layout_);
    picture_internal::FillGreyRamp(info_);
    return {};
  }

  // Opening an MPO goes past Start, so the path for error messages is set here, before StartOn.
  void SetPath(const std::string& path) { path_ = path; }
  PictureInfo& MutableInfo() { return info_; }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

  const PictureInfo& Info() const override { return info_; }

  Result<void> ReadAll(RowBlock rows, const RowsArrived& arrived) override {
    // The direct way writes the picture from its first row, which is right only while nothing has
    // been handed out or decoded. Otherwise the base class takes over.
    if (rowsRead_ != 0 || !whole_.Empty()) return PictureReader::ReadAll(rows, arrived);
    Result<void> done = Decode(rows, arrived);
    // Counted only on success, so a failed decode leaves the reader at its first row.
    if (done) rowsRead_ = info_.Height;
    return done;
  }

  // Upright single-scan files stream their rows; others are decoded whole once, at the first
  // rows asked for.
  Result<void> ReadRows(RowBlock rows, std::uint32_t count) override {
    if (Result<void> left = CheckRowsLeft(count, path_); !left) return left;
    if (rowsRead_ == 0 && whole_.Empty() && stream_ == nullptr && layout_.Orientation == 1) {
      auto stream = std::make_unique<JpegRowStream>();
      std::string problem;
      // There are three outcomes. A stream of the expected size is kept; a start that fails with a
      // problem text is an error; a failure without text, or another size, falls through to
      // decoding the whole picture. In that last case whole_ is filled below, which keeps the
      // stream from being tried again.
      if (stream->Start(data_, size_, layout_.Numerator, layout_.Denominator, problem) &&
          stream->Width() == info_.Width && stream->Height() == info_.Height) {
        stream_ = std::move(stream);
      } else if (!problem.empty()) {
        return MakeError(IMG_ERR_READ, path_, problem);
      }
    }
    if (stream_ != nullptr) {
      std::string problem;
      if (!stream_->Read({rows.First, rows.Pitch, info_.Width, count}, count, problem)) {
        return MakeError(IMG_ERR_READ, path_, problem.empty() ? "the data ends early" : problem);
      }
      rowsRead_ += count;
      return {};
    }
    if (whole_.Empty()) {
      Result<Image> made = Image::Make(info_.Width, info_.Height);
      if (!made) return MakeError(IMG_ERR_NOMEM, path_, made.Failure().Cause);
      whole_ = std::move(made).Value();
      // The empty RowsArrived means nobody is told of these rows, as they land in whole_ and not
      // yet in the caller's block.
      Result<void> done = Decode(RowsOf(whole_), {});
      if (!done) return done;
    }
    TakeRows(whole_, rows, count);
    return {};
  }

 private:
  // Fills rows with the entire picture, so the block must have room for info_.Width x info_.Height
  // pixels of three bytes. Upright pictures are decoded in place, in bands if large enough; turned
  // ones go through a second buffer.
  Result<void> Decode(RowBlock rows, const RowsArrived& arrived) {
    const std::uint32_t width = info_.Width, height = info_.Height;
    const PictureRows out{rows.First, rows.Pitch, width, height};
    if (layout_.Orientation == 1) {
      if (const unsigned bands = BandThreads(layout_, threads_)) {
        std::string problem;
        // The const_cast only fits the pointer into the void context; BandRowsIn makes it const
        // again and changes nothing.
        const BandProgress progress{BandRowsIn, const_cast<RowsArrived*>(&arrived)};
        // Any result but Done falls through to the ordinary decoder, which writes all rows afresh
        // and supplies the error text if it fails too. The problem text of the bands is dropped.
        if (DecodeJpegInBands(data_, size_, out, bands, problem, arrived ? &progress : nullptr) ==
            BandDecodeResult::Done) {
          return {};
        }
      }
      TjHandle handle(tjInitDecompress());
      if (handle.Handle == nullptr) return MakeError(IMG_ERR_NOMEM, path_);
      int flags = DECODE_FLAGS;
      std::uint8_t* first = rows.First;
      std::ptrdiff_t pitch = rows.Pitch;
      // tjDecompress2 takes no negative pitch, so a bottom-up block is described from its lowest
      // address. With 3 rows and a pitch of -12, First lies at offset 24 and Row(2) at 0: the
      // library gets offset 0, pitch 12 and the flag that puts the last row there. The height is
      // at least 1, as ReadLayoutFor refuses empty pictures.
      if (pitch < 0) {
        first = rows.Row(height - 1);
        pitch = -pitch;
        flags |= TJFLAG_BOTTOMUP;
      }
      // No scale is passed: the library derives it from the width and height, which is why
      // ReadLayoutFor searched the same list of factors.
      if (tjDecompress2(handle.Handle, data_, static_cast<unsigned long>(size_), first,
                        static_cast<int>(width), static_cast<int>(pitch), static_cast<int>(height),
                        TJPF_BGR, flags) != 0) {
        return MakeError(IMG_ERR_READ, path_, LibraryText(handle.Handle));
      }
      if (arrived) arrived(0, height);
      return {};
    }
    // Turned pictures are decoded as stored, then turned into the rows.
    TjHandle handle(tjInitDecompress());
    if (handle.Handle == nullptr) return MakeError(IMG_ERR_NOMEM, path_);
    // Holds the whole scaled picture beside the caller's rows, so turning needs about twice the
    // pixel memory.
    PictureBuffer stored;
    if (!stored.Obtain(layout_.DecodedWidth, layout_.DecodedHeight)) {
      return MakeError(IMG_ERR_NOMEM, path_);
    }
    // Takes the decoded sizes, not those in info_, which are already exchanged for quarter turns.
    if (tjDecompress2(handle.Handle, data_, static_cast<unsigned long>(size_), stored.Data.get(),
                      static_cast<int>(layout_.DecodedWidth), static_cast<int>(stored.Pitch),
                      static_cast<int>(layout_.DecodedHeight), TJPF_BGR, DECODE_FLAGS) != 0) {
      return MakeError(IMG_ERR_READ, path_, LibraryText(handle.Handle));
    }
    Reorient(RowsOfBuffer(stored), out, layout_.Orientation);
    if (arrived) arrived(0, height);
    return {};
  }

  std::string path_;
  // Must not be resized after StartOn, because data_ and a running stream_ read from it.
  std::vector<std::uint8_t> bytes_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  JpegLayout layout_;
  unsigned threads_ = 1;
  PictureInfo info_;
  // Empty until ReadRows has to decode the picture in one go; its being filled also turns ReadAll
  // over to the base class.
  Image whole_;
  std::unique_ptr<JpegRowStream> stream_;
};

}  // namespace

Result<std::unique_ptr<PictureReader>> OpenJpegPicture(const Source& source,
                                                       const LoadOptions& options) {
  return picture_internal::Started(std::make_unique<JpegReader>(), source, options, "JPEG",
                                   PictureKind::Jpeg);
}

// Read exactly like a plain JPEG apart from the name and kind reported; the picture is delivered
// whole and not split.
Result<std::unique_ptr<PictureReader>> OpenJpsPicture(const Source& source,
                                                      const LoadOptions& options) {
  return picture_internal::Started(std::make_unique<JpegReader>(), source, options, "JPS",
                                   PictureKind::Jps);
}

Result<std::unique_ptr<PictureReader>> OpenMpoPicture(const Source& source,
                                                      const LoadOptions& options) {
  auto reader = std::make_unique<JpegReader>();
  reader->SetPath(source.Path);
  // The file is read into the reader's own vector, so the pointer given to StartOn below stays
  // good after this function returns.
  std::vector<std::uint8_t>& bytes = reader->Bytes();
  if (const std::int16_t read = picture_internal::ReadSourceBytes(source, bytes)) {
    return picture_internal::SourceError(source, read);
  }
  std::vector<MpPicture> pictures;
  // A damaged index is an error, while any other failure to find one leaves a single picture that
  // spans all the bytes.
  const std::int16_t indexed = ReadMpIndex(bytes.data(), bytes.size(), pictures);
  if (indexed == IMG_ERR_READ) {
    return MakeError(IMG_ERR_READ, source.Path, "the file's multi-picture index is damaged");
  }
  // A JPEG stream without an index is a file of one picture.
  if (indexed != IMG_OK) pictures = {{0, bytes.size()}};
  // options.Picture counts from 0 and the message from 1: asking for 2 in a file of two says there
  // is no picture 3.
  if (options.Picture >= pictures.size()) {
    return MakeError(IMG_ERR_FORMAT, source.Path,
                     "the file holds " + std::to_string(pictures.size()) +
                         (pictures.size() == 1 ? " picture" : " pictures") + ", not a picture " +
                         std::to_string(options.Picture + 1));
  }
  const MpPicture& picture = pictures[options.Picture];
  Result<void> started = reader->StartOn(bytes.data() + picture.Offset, picture.Size, options,
                                         "MPO", PictureKind::Mpo);
  if (!started) return started.Failure();
  // The count is known only here; StartOn sees a single picture and does not set it.
  reader->MutableInfo().Pictures = static_cast<std::uint32_t>(pictures.size());
  return std::unique_ptr<PictureReader>(std::move(reader));
}

// Takes over out: each return has either finished or abandoned it, so the caller must not touch it
// again. Before rows are read, ready is asked for them, and a last call passes judgement on the
// whole. The height must be at least 1, since Row(height - 1) is the start of the pixel block.
std::int16_t WriteJpegRows(OutputFile* out, const Image& pixels, int quality, unsigned threads,
                           const std::function<bool(std::uint32_t, std::uint32_t)>& ready,
                           std::string& problem) {
  const std::uint32_t width = pixels.Width(), height = pixels.Height();
  const auto stride = static_cast<std::ptrdiff_t>(pixels.Stride());
  // The block holds the bottom row first, so walking from the top row down needs a negative pitch.
  // The const_cast is there because PictureRows carries a writable pointer.
  const PictureRows rows{const_cast<std::uint8_t*>(pixels.Row(0)), -stride, width, height};
  if (std::uint64_t{width} * height >= JPEG_THREAD_PIXELS) {
    // The stripe plan follows a constant, while the last argument says how many threads do the
    // work. A failure here is reported as IMG_ERR_WRITE whatever its cause, with the details in
    // problem.
    const bool encoded = EncodeJpegInStripes(
        rows, quality, JPEG_STRIPE_PLAN_THREADS,
        [out](const void* data, std::size_t count) { return WriteOutput(out, data, count); },
        problem, ready, ThreadsOf(threads));
    if (!encoded) {
      AbandonOutput(out);
      return IMG_ERR_WRITE;
    }
  } else {
    // The library compresses the picture in one call, so every row must be there first.
    if (ready && !ready(0, height)) {
      AbandonOutput(out);
      problem = "the picture's rows were not made";
      return IMG_ABORTED;
    }
    TjHandle handle(tjInitCompress());
    if (handle.Handle == nullptr) {
      AbandonOutput(out);
      return IMG_ERR_NOMEM;
    }
    // A null buffer makes TurboJPEG allocate the output, which has to go back through tjFree
    // whether or not the call succeeded.
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    // The block as it is: bottom row first.
    if (tjCompress2(handle.Handle, pixels.Row(height - 1), static_cast<int>(width),
                    static_cast<int>(stride), static_cast<int>(height), TJPF_BGR, &encoded,
                    &encodedSize, TJSAMP_444, quality, TJFLAG_BOTTOMUP) != 0) {
      problem = LibraryText(handle.Handle);
      tjFree(encoded);
      AbandonOutput(out);
      return IMG_ERR_WRITE;
    }
    const bool written = WriteOutput(out, encoded, encodedSize);
    // Freed before the result is looked at, so both ways out are covered.
    tjFree(encoded);
    if (!written) {
      AbandonOutput(out);
      return IMG_ERR_WRITE;
    }
  }
  // The empty range at the end asks whether the rows already encoded still stand. A no discards
  // the file even though all its data has been written.
  if (ready && !ready(height, height)) {
    AbandonOutput(out);
    problem = "the picture's rows turned out wrong";
    return IMG_ABORTED;
  }
  return FinishOutput(out) ? IMG_OK : IMG_ERR_WRITE;
}

Result<void> SaveJpegPictureAsRowsArrive(
    const Image& image, const SaveOptions& options, const Target& target,
    const std::function<bool(std::uint32_t first, std::uint32_t last)>& ready) {
  const std::uint32_t width = image.Width(), height = image.Height();
  const std::string& path = target.Path;
  // Also keeps height - 1 from wrapping round in WriteJpegRows.
  if (width == 0 || height == 0) {
    return MakeError(IMG_ERR_WRITE, path, "a JPEG file cannot hold an empty picture");
  }
  // This is libjpeg's own limit, slightly below the 65535 that the format's 16-bit fields could
  // hold.
  if (width > 65500 || height > 65500) {
    return MakeError(IMG_ERR_WRITE, path, "a JPEG file holds at most 65500 x 65500 pixels");
  }
  // 8-bit output: the colours of the indices, gathered once.
  Image colours;
  const Image* pixels = &image;
  if (options.Colours != nullptr) {
    Result<Image> made = Image::Make(width, height);
    if (!made) return MakeError(IMG_ERR_NOMEM, path, made.Failure().Cause);
    colours = std::move(made).Value();
    picture_internal::ImageFeed feed(image, options.Colours);
    for (std::uint32_t y = 0; y < height; ++y) feed.Row(colours.Row(y), y);
    pixels = &colours;
  }
  // A quality outside 1 to 100, such as 0, selects the default instead of failing.
  const int quality =
      options.Quality >= 1 && options.Quality <= 100 ? options.Quality : JPEG_DEFAULT_QUALITY;
  // Opened after the checks and the colour conversion, so a refusal or lack of memory up to here
  // creates no file.
  OutputFile* out = CreateOutput(path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, path);
  std::string problem;
  const std::int16_t result = WriteJpegRows(out, *pixels, quality, options.Threads, ready, problem);
  // No clean-up is needed, as WriteJpegRows has already dealt with the output.
  if (result != IMG_OK) return picture_internal::SaveError(result, path, problem);
  return {};
}

// The null function says that all rows are present already, so the ready tests in WriteJpegRows
// are skipped.
Result<void> SaveJpegPicture(const Image& image, const SaveOptions& options, const Target& target) {
  return SaveJpegPictureAsRowsArrive(image, options, target, nullptr);
}
