// Codecs as values: a picture file is opened once into a reader that tells its size and then
// decodes its rows in order straight into memory the caller gives (an Image's rows, a chunk of
// a streamed conversion); an Image is saved under options passed by value. Nothing here reads
// settings, slots or a reason string: a failure is an Error naming the file and the cause, so
// any number of conversions may run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_store.h"  // PaletteEntry (the record only)
#include "image/outcome.h"

// Rows are numbered in 16 bits.
inline constexpr std::uint32_t PICTURE_HEIGHT_LIMIT = 65535;
inline constexpr int JPEG_DEFAULT_QUALITY = 92;

// Where a picture comes from: a file, or bytes in memory (a picture inside a bigger file, a
// fuzz input, standard input); Path then only names it in messages.
struct Source {
  std::string Path;
  const std::uint8_t* Bytes = nullptr;  // when not nullptr, Size bytes read in place of the file
  std::size_t Size = 0;
};

struct Target {
  std::string Path;
};

enum class PictureKind : std::uint8_t { Targa, Bitmap, Gif, Pcx, Jpeg, Png, Webp, Mpo, Jps };

// What a file's header says, the picture as it is delivered: upright (EXIF orientation applied)
// and at the scale a JPEG is decoded at for LoadOptions' resize request.
struct PictureInfo {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint16_t BitsPerPixel = 24;  // of the file: 8 (or less) for grey and palette files
  const char* FormatName = "";      // as `info` prints it: "TGA", "JPEG" ...
  PictureKind Kind = PictureKind::Targa;
  std::uint64_t FileSize = 0;  // bytes of the file (of the picture's bytes in memory)
  // The file's colour table for palette files (entries past it are black), grey ramps for grey
  // Targa files; what the desktop's descriptor shows.
  PaletteEntry Palette[256] = {};
  std::uint16_t ImageFlags = 0;  // GIF: the screen's flags
  std::uint16_t BackgroundIndex = 0;
  std::uint8_t Orientation = 1;  // EXIF orientation that was applied (1: none)
  bool Scaled = false;           // decoded smaller than stored, in the library (JPEG)
  std::uint32_t Pictures = 1;    // pictures the file holds (MPO: those of its index)
  std::string Detail;            // a line on the file's kind: "JPEG, 4:2:0, orientation 6"
};

struct LoadOptions {
  // The size the caller resamples the picture to (0 in one keeps the aspect ratio, both 0: none),
  // so that a JPEG decodes at 1/2 .. 1/8 inside its library when that is still as large.
  std::uint32_t ResizeWidth = 0;
  std::uint32_t ResizeHeight = 0;
  unsigned Threads = 0;          // threads one picture may use; 0: WorkThreads()
  std::uint32_t WidthLimit = 0;  // widest picture read; 0: ImageWidthLimit()
  unsigned Picture = 0;          // of a multi-picture file (MPO): 0 the first (left eye), 1 ...
};

// The 8-bit form of a picture, computed once before the writer: a palette and one index a pixel.
struct IndexedColours {
  PaletteEntry Palette[256] = {};
  int Count = 256;                    // entries written where the format stores a count
  std::vector<std::uint8_t> Indices;  // Width x Height, rows top first
};

struct SaveOptions {
  int Quality = 0;  // JPEG/WebP 1..100; 0: JPEG 92, WebP lossless
  // 8-bit output: formats with a palette store these indices, JPEG and WebP the colours of them,
  // GIF needs them. nullptr: 24-bit output.
  const IndexedColours* Colours = nullptr;
  unsigned Threads = 0;  // threads a large JPEG may be encoded on; 0: WorkThreads()
};

// Rows the reader fills: row y of the block at First + y * Pitch (negative Pitch for an Image's
// bottom-up block), Width x 3 bytes each (blue, green, red); nothing past them is written.
struct RowBlock {
  std::uint8_t* First = nullptr;
  std::ptrdiff_t Pitch = 0;
  std::uint8_t* Row(std::uint32_t y) const {
    return First + static_cast<std::ptrdiff_t>(y) * Pitch;
  }
};
inline RowBlock RowsOf(Image& image) {
  return {image.Row(0), -static_cast<std::ptrdiff_t>(image.Stride())};
}

// Told rows first .. upTo - 1 are in (called from decoding threads, in no particular order for
// the bands of a large JPEG).
using RowsArrived = std::function<void(std::uint32_t first, std::uint32_t upTo)>;

// One opened picture file. The file is opened and its header read by OpenPicture; the rows are
// then decoded in order from the same open, the file read once.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  virtual const PictureInfo& Info() const = 0;
  // Decodes the next count rows (from the top) into rows.Row(0 .. count - 1). IMG_ERR_READ
  // (cause) for a file cut short or damaged, IMG_ERR_NOMEM.
  virtual Result<void> ReadRows(RowBlock rows, std::uint32_t count) = 0;
  // Decodes every row not read yet into rows (row y of the picture at rows.Row(y)), the fastest
  // way the format has (a large JPEG in bands on the work pool), telling arrived as they come.
  virtual Result<void> ReadAll(RowBlock rows, const RowsArrived& arrived = {});
  // Uncompressed 24-bit rows that can be read in any order (Targa, bitmap): ReadRowsAt reads
  // rows first .. first + count - 1 by position. Others answer false / IMG_ERR_FORMAT.
  virtual bool RandomAccess() const { return false; }
  virtual Result<void> ReadRowsAt(std::uint32_t first, RowBlock rows, std::uint32_t count);
  // Rows already delivered by ReadRows.
  std::uint32_t RowsRead() const { return rowsRead_; }

  // The whole picture as an Image (its rows decoded straight into the Image's block).
  Result<Image> ReadImage(const RowsArrived& arrived = {});

 protected:
  // IMG_ERR_READ (with path) when count rows from RowsRead() on would pass the picture's end.
  Result<void> CheckRowsLeft(std::uint32_t count, const std::string& path) const;
  // The next count rows of a picture decoded whole into rows; RowsRead() moves on.
  void TakeRows(const Image& whole, RowBlock rows, std::uint32_t count);

  std::uint32_t rowsRead_ = 0;
};

// Writes a picture row by row, for streamed outputs (uncompressed Targa and bitmap, 24-bit).
// The rows come in the order the file stores them: BottomFirst() tells which. The file is put in
// the target's place by Finish only; a writer destroyed before that leaves the old file as it
// was and no temporary behind.
class PictureWriter {
 public:
  virtual ~PictureWriter() = default;
  virtual bool BottomFirst() const = 0;
  // The next count rows in file order, at rows.Row(0 ..) (width x 3 bytes each).
  virtual Result<void> WriteRows(const RowBlock& rows, std::uint32_t count) = 0;
  virtual Result<void> Finish() = 0;
};

// One format as a table row: the formats tables of both programs hold these.
struct PictureCodec {
  PictureKind Kind;
  const char* Name;  // "TGA", "BMP", "GIF", "PCX", "JPEG", "PNG", "WEBP", "MPO", "JPS"
  Result<std::unique_ptr<PictureReader>> (*Open)(const Source&, const LoadOptions&);
  // nullptr for read-only formats (MPO, JPS).
  Result<void> (*Save)(const Image&, const SaveOptions&, const Target&);
  // nullptr where rows cannot be streamed out (all but Targa and bitmap).
  Result<std::unique_ptr<PictureWriter>> (*CreateWriter)(std::uint32_t width, std::uint32_t height,
                                                         const SaveOptions&, const Target&);
  bool IndexedOnly;  // stores 8-bit pictures only (GIF): SaveOptions::Colours is required
};

extern const PictureCodec TARGA_CODEC;
extern const PictureCodec BITMAP_CODEC;
extern const PictureCodec GIF_CODEC;
extern const PictureCodec PCX_CODEC;
extern const PictureCodec JPEG_CODEC;
extern const PictureCodec PNG_CODEC;
extern const PictureCodec WEBP_CODEC;
extern const PictureCodec MPO_CODEC;  // LoadOptions::Picture picks the picture
extern const PictureCodec JPS_CODEC;  // a JPEG holding both views side by side

// Through the table row.
Result<std::unique_ptr<PictureReader>> OpenPicture(const PictureCodec& codec, const Source& source,
                                                   const LoadOptions& options);
Result<PictureInfo> ReadPictureInfo(const PictureCodec& codec, const Source& source,
                                    const LoadOptions& options);
Result<Image> LoadPicture(const PictureCodec& codec, const Source& source,
                          const LoadOptions& options);
Result<void> SavePicture(const PictureCodec& codec, const Image& image, const SaveOptions& options,
                         const Target& target);

// Per format (the table's entries).
Result<std::unique_ptr<PictureReader>> OpenTargaPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenBitmapPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenGifPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenPcxPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenJpegPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenPngPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenWebpPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenMpoPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureReader>> OpenJpsPicture(const Source&, const LoadOptions&);
Result<std::unique_ptr<PictureWriter>> CreateTargaWriter(std::uint32_t width, std::uint32_t height,
                                                         const SaveOptions&, const Target&);
Result<std::unique_ptr<PictureWriter>> CreateBitmapWriter(std::uint32_t width, std::uint32_t height,
                                                          const SaveOptions&, const Target&);
Result<void> SaveTargaPicture(const Image&, const SaveOptions&, const Target&);
Result<void> SaveBitmapPicture(const Image&, const SaveOptions&, const Target&);
Result<void> SaveGifPicture(const Image&, const SaveOptions&, const Target&);
Result<void> SavePcxPicture(const Image&, const SaveOptions&, const Target&);
Result<void> SaveJpegPicture(const Image&, const SaveOptions&, const Target&);
Result<void> SavePngPicture(const Image&, const SaveOptions&, const Target&);
Result<void> SaveWebpPicture(const Image&, const SaveOptions&, const Target&);

// A large JPEG saved while its rows are made: the stripes are encoded on the work pool, and
// ready(first, last) is called on a stripe's thread just before rows first .. last - 1 are
// encoded (once with (0, height) for a picture not saved in stripes); false from it fails the
// save (IMG_ABORTED). Before the file is published, ready(height, height) is called once more:
// false then leaves the old file as it was. The bytes are those of SaveJpegPicture.
Result<void> SaveJpegPictureAsRowsArrive(
    const Image& image, const SaveOptions& options, const Target& target,
    const std::function<bool(std::uint32_t first, std::uint32_t last)>& ready);

// The size a picture of width x height gets under a resize request (its own size when there is
// none); a kept aspect ratio is rounded to the nearest pixel, at least 1.
void ResizedSize(std::uint32_t width, std::uint32_t height, std::uint32_t resizeWidth,
                 std::uint32_t resizeHeight, std::uint32_t& targetWidth,
                 std::uint32_t& targetHeight);
