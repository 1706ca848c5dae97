// The desktop's descriptor-based savers (SaveTga ... SaveWebp, declared beside each codec) and
// its pair load of large JPEG eyes: the formats' writing cores and readers of codecs/, fed with a
// descriptor's Source rows and, for 8 bits, the grid indices of the desktop's settings.
#include <algorithm>
#include <cstring>
#include <string>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/bitmap.h"
#include "codecs/codec_options.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/gif_writer.h"
#include "codecs/jpeg.h"
#include "codecs/jpeg_threads.h"
#include "codecs/pcx.h"
#include "codecs/png.h"
#include "codecs/row_writers.h"
#include "codecs/targa.h"
#include "codecs/webp.h"
#include "image/work_pool.h"

namespace {

// A descriptor's Source, and for 8-bit output the grid palette's indices of the settings' eye
// channels.
class DescriptorFeed final : public picture_internal::RowFeed {
 public:
  // The eye channels are worked out once, from the masks as they stand at construction, so every
  // row of one save is indexed by the same rule even if the settings change later.
  explicit DescriptorFeed(const ImageDescriptor& descriptor)
      : descriptor_(descriptor),
        channels_(GridIndexChannels(ConversionSettings.LeftMask, ConversionSettings.RightMask)) {}
  bool Row(std::uint8_t* bgr, std::uint32_t y) override {
    // A Source answers 0 for a row delivered, and any other value becomes false here, which stops
    // the writer.
    return descriptor_.Source(bgr, static_cast<std::uint16_t>(y)) == 0;
  }
  void Indices(const std::uint8_t* bgr, std::uint32_t, std::uint8_t* indices) override {
    // The row number goes unused: an index depends on the pixel's colour and the channels, not on
    // its place in the picture.
    GridIndexRowFast(bgr, indices, descriptor_.Width, channels_);
  }

 private:
  // Held by reference, so the descriptor must outlive the feed; width, palette and Source are read
  // from it anew for each row.
  const ImageDescriptor& descriptor_;
  GridChannels channels_;
};

// The descriptor's rows into rows (top first, pitch apart) with write captions; an 8-bit
// descriptor's rows as the colours of their grid indices, the picture 8-bit output shows.
std::int16_t GatherRows(const ImageDescriptor& descriptor, const char* path, const RowBlock& rows) {
  const std::uint32_t width = descriptor.Width, height = descriptor.Height;
  const RowBuffer row = NewRowBuffer(std::size_t{width} * 3 + 16);
  const RowBuffer indices = NewRowBuffer(std::size_t{width} + 16);
  if (row == nullptr || indices == nullptr) return IMG_ERR_NOMEM;
  DescriptorFeed feed(descriptor);
  const bool indexed = descriptor.BitsPerPixel == 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    ShowWriteProgress(path, y, height);
    // Rows gathered before a stop stay in the caller's picture, so the caller has to drop picture
    // and output together.
    if (!feed.Row(row.get(), y)) return IMG_ABORTED;
    std::uint8_t* out = rows.Row(y);
    if (!indexed) {
      // Only the pixels are copied, never the spare bytes behind them: a width of 5 takes 15 bytes
      // of the 31 in the scratch row, and padding up to the pitch stays untouched.
      std::memcpy(out, row.get(), std::size_t{width} * 3);
      continue;
    }
    feed.Indices(row.get(), y, indices.get());
    for (std::uint32_t x = 0; x < width; ++x) {
      // Indices follow the grid rule while the colours come from the descriptor's own palette, so
      // the two must agree in their order of entries.
      const PaletteEntry& c = descriptor.Palette[indices[x]];
      out[3 * x] = c.Blue;
      out[3 * x + 1] = c.Green;
      out[3 * x + 2] = c.Red;
    }
  }
  return IMG_OK;
}

// A save requires a Source (nothing is created without one) and a width the codecs read.
std::int16_t StartSave(const ImageDescriptor& descriptor, const char* path, OutputFile*& out) {
  if (descriptor.Source == nullptr) return IMG_ABORTED;
  out = CreateOutput(path);
  if (out == nullptr) return IMG_ERR_CREATE;
  // The file already exists at this point, so a refusal must abandon it. The out pointer keeps its
  // old value then, and callers have to go by the answer instead of testing out.
  if (descriptor.Width > ImageWidthLimit()) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  return IMG_OK;
}

// A save that holds the whole picture: the problem of the last save is cleared, and besides
// the Source the memory must allow the picture's size.
std::int16_t StartWholeSave(const ImageDescriptor& descriptor, const char* path, OutputFile*& out) {
  // Cleared ahead of every check, so that even a save refused for its missing Source leaves no
  // text from an earlier one.
  ClearCodecProblem();
  if (descriptor.Source == nullptr) return IMG_ABORTED;
  out = CreateOutput(path);
  if (out == nullptr) return IMG_ERR_CREATE;
  if (!PictureSizeAllowed(descriptor.Width, descriptor.Height)) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  return IMG_OK;
}

std::int16_t FinishSave(OutputFile* out, const char* path) {
  // The done caption waits for the file to be finished, since a write can still fail at that
  // point. Callers do not abandon the output after this call, whatever it answers.
  if (!FinishOutput(out)) return IMG_ERR_WRITE;
  ShowWriteDone(path);
  return IMG_OK;
}

}  // namespace

namespace {

using RowWriter = std::int16_t (*)(OutputFile*, std::uint16_t, std::uint16_t, const PaletteEntry*,
                                   picture_internal::RowFeed&, const char*);

// Targa and bitmap: the descriptor's rows through the format's writing core.
std::int16_t SaveRowsOf(ImageDescriptor& descriptor, const char* path, RowWriter write) {
  OutputFile* out = nullptr;
  const std::int16_t started = StartSave(descriptor, path, out);
  if (started != IMG_OK) return started;
  DescriptorFeed feed(descriptor);
  // The writing core takes over the file: nothing here finishes or abandons it afterwards, so a
  // RowWriter must end it on success and on failure. A null palette tells the core that the rows
  // are not 8-bit.
  return write(out, descriptor.Width, descriptor.Height,
               descriptor.BitsPerPixel == 8 ? descriptor.Palette : nullptr, feed, path);
}

}  // namespace

std::int16_t SaveTga(ImageDescriptor& descriptor, const char* path) {
  return SaveRowsOf(descriptor, path, WriteTargaRows);
}

std::int16_t SaveBmp(ImageDescriptor& descriptor, const char* path) {
  return SaveRowsOf(descriptor, path, WriteBitmapRows);
}

std::int16_t SavePcx(ImageDescriptor& descriptor, const char* path) {
  // Created before the Source is looked at, so when both are missing the answer is IMG_ERR_CREATE,
  // not IMG_ABORTED.
  OutputFile* out = CreateOutput(path);
  if (out == nullptr) return IMG_ERR_CREATE;
  if (descriptor.Source == nullptr) {  // nothing to write: leave no file
    AbandonOutput(out);
    return IMG_ABORTED;
  }
  if (descriptor.Width > ImageWidthLimit()) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  DescriptorFeed feed(descriptor);
  // Unlike the Targa and bitmap cores, this one leaves the file open either way, and it is
  // abandoned or finished below.
  const std::int16_t result = WritePcxRows(out, descriptor, path, feed);
  if (result != IMG_OK) {
    AbandonOutput(out);
    return result;
  }
  return FinishSave(out, path);
}

// Encodes the picture's data alone. The file stays the caller's on failure, and encoder.Table must
// already point at its work blocks.
std::int16_t EncodeGifImage(OutputFile* file, const ImageDescriptor& descriptor, const char* path,
                            GifEncoder& encoder) {
  if (descriptor.Width > ImageWidthLimit()) return IMG_ERR_NOMEM;
  DescriptorFeed feed(descriptor);
  return EncodeGifImageFrom(file, descriptor, path, encoder, feed);
}

std::int16_t SaveGif(ImageDescriptor& descriptor, const char* path) {
  OutputFile* file = CreateOutput(path);
  if (file == nullptr) return IMG_ERR_CREATE;
  // Without a row source there is nothing to write; this writer reports stops as write errors.
  if (descriptor.Source == nullptr) {
    AbandonOutput(file);
    return IMG_ERR_WRITE;
  }
  GifEncoder encoder;
  std::uint8_t* locked[3] = {nullptr, nullptr, nullptr};
  std::size_t count = 0;
  // Leaves count at the number of blocks locked, so the unlocking below releases just those: if
  // the third block fails, count is 2 and blocks 0 and 1 are unlocked.
  for (; count < 3; ++count) {
    MemHandle block = GifWorkBlocks[count];
    // A block that is too small counts as one that cannot be locked, because the encoder's tables
    // would run past its end.
    locked[count] = MemSize(block) >= GIF_WORK_BLOCK_SIZES[count] ? MemLock(block) : nullptr;
    if (locked[count] == nullptr) break;
  }
  std::int16_t result = IMG_OK;
  if (count < 3) {
    result = IMG_ERR_NOMEM;
  } else if (descriptor.BitsPerPixel < 1 || descriptor.BitsPerPixel > 8 || descriptor.Width == 0 ||
             descriptor.Height == 0) {
    // Nothing sensible can be encoded for these: the encoder would read a pixel of row 0.
    result = IMG_ERR_WRITE;
  } else {
    // The table points into the locked blocks, so the encoder may be used only until they are
    // unlocked.
    encoder.Table = GifHashTable{reinterpret_cast<std::uint16_t*>(locked[0]),
                                 reinterpret_cast<std::uint16_t*>(locked[1]), locked[2]};
    // The chain runs in the file's own order, header, image descriptor, data, comment and trailer,
    // and stops at the first part that fails.
    if (WriteGifHeader(file, descriptor, GIF_SIGNATURE) != 0 ||
        WriteGifImageDescriptor(file, descriptor) != 0 ||
        EncodeGifImage(file, descriptor, path, encoder) != IMG_OK ||
        WriteGifComment(file, GIF_COMMENT_TEXT) != 0 || !WriteOutputByte(file, GIF_TRAILER)) {
      // The cause is lost here: a stop by the Source or a width above the limit also ends as
      // IMG_ERR_WRITE.
      result = IMG_ERR_WRITE;
    }
  }
  for (std::size_t i = 0; i < count; ++i) MemUnlock(GifWorkBlocks[i]);
  if (result != IMG_OK) {
    AbandonOutput(file);
    return result;
  }
  return FinishOutput(file) ? IMG_OK : IMG_ERR_WRITE;
}

std::int16_t SavePng(ImageDescriptor& descriptor, const char* path) {
  OutputFile* out = nullptr;
  const std::int16_t started = StartWholeSave(descriptor, path, out);
  if (started != IMG_OK) return started;
  const std::uint16_t width = descriptor.Width, height = descriptor.Height;
  if (width == 0 || height == 0) {
    AbandonOutput(out);
    SetCodecProblem("a PNG file cannot hold an empty picture");
    return IMG_ERR_WRITE;
  }
  DescriptorFeed feed(descriptor);
  std::string problem;
  const std::int16_t result = WritePngRows(out, descriptor, path, feed, problem);
  // Passed on before the result is examined, so the text survives the early return of a failure.
  if (!problem.empty()) SetCodecProblem(problem);
  if (result != IMG_OK) {
    AbandonOutput(out);
    return result;
  }
  return FinishSave(out, path);
}

std::int16_t SaveWebp(ImageDescriptor& descriptor, const char* path) {
  // WebP's own bound on either side.
  constexpr std::uint32_t WEBP_MAX_SIDE = 16383;
  OutputFile* out = nullptr;
  const std::int16_t started = StartWholeSave(descriptor, path, out);
  if (started != IMG_OK) return started;
  const std::uint16_t width = descriptor.Width, height = descriptor.Height;
  if (width == 0 || height == 0 || width > WEBP_MAX_SIDE || height > WEBP_MAX_SIDE) {
    AbandonOutput(out);
    SetCodecProblem("a WebP file holds 1 to " + std::to_string(WEBP_MAX_SIDE) +
                    " pixels a side, not " + std::to_string(width) + " x " +
                    std::to_string(height));
    return IMG_ERR_WRITE;
  }
  PictureBuffer picture;
  // The whole picture is gathered before encoding starts, so memory for all its rows is needed at
  // once.
  if (!picture.Obtain(width, height)) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  const std::int16_t gathered = GatherRows(
      descriptor, path, {picture.Data.get(), static_cast<std::ptrdiff_t>(picture.Pitch)});
  if (gathered != IMG_OK) {
    AbandonOutput(out);
    return gathered;
  }
  std::string problem;
  const std::int16_t result = WriteWebpRows(out, picture, CodecOptions.Quality, problem);
  if (!problem.empty()) SetCodecProblem(problem);
  if (result != IMG_OK) return result;
  return FinishSave(out, path);
}

std::int16_t SaveJpeg(ImageDescriptor& descriptor, const char* path) {
  ClearCodecProblem();
  OutputFile* out = nullptr;
  const std::int16_t started = StartSave(descriptor, path, out);
  if (started != IMG_OK) {
    // StartSave sets no problem text of its own. The answer of this size check is not used, and
    // the save still ends with IMG_ERR_NOMEM.
    if (started == IMG_ERR_NOMEM) PictureSizeAllowed(descriptor.Width, descriptor.Height);
    return started;
  }
  const std::uint16_t width = descriptor.Width, height = descriptor.Height;
  if (width == 0 || height == 0) {
    AbandonOutput(out);
    SetCodecProblem("a JPEG file cannot hold an empty picture");
    return IMG_ERR_WRITE;
  }
  Result<Image> made = Image::Make(width, height);
  if (!made) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  Image pixels = std::move(made).Value();
  const std::int16_t gathered = GatherRows(descriptor, path, RowsOf(pixels));
  if (gathered != IMG_OK) {
    AbandonOutput(out);
    return gathered;
  }
  // A quality outside 1 to 100 is replaced, not clamped: 0 and 101 both become the default, while
  // 1 and 100 are kept.
  const int quality = CodecOptions.Quality >= 1 && CodecOptions.Quality <= 100
                          ? CodecOptions.Quality
                          : DEFAULT_JPEG_QUALITY;
  std::string problem;
  // The core ends the file itself, so only the caption is left to do here.
  const std::int16_t result =
      WriteJpegRows(out, pixels, quality, CodecOptions.PictureThreads, nullptr, problem);
  if (!problem.empty()) SetCodecProblem(problem);
  if (result == IMG_OK) ShowWriteDone(path);
  return result;
}

// Both eyes or nothing: IMG_ABORTED means the pair was not loaded this way. The slots must already
// have their pixel blocks and sizes, as nothing is obtained here.
std::int16_t LoadJpegPair(std::uint8_t leftSlot, const char* leftPath, std::uint8_t rightSlot,
                          const char* rightPath) {
  ClearCodecProblem();
  // Bands need threads: half of them an eye.
  const unsigned threads = CodecOptions.PictureThreads;
  // One thread cannot be shared by two eyes. The halves are rounded down, so 5 threads give each
  // eye 2.
  if (threads < 2) return IMG_ABORTED;
  struct Eye {
    std::uint8_t Slot;
    const char* Path;
    bool Done = false;
  } eyes[2] = {{leftSlot, leftPath}, {rightSlot, rightPath}};
  // Runs for both eyes at the same time, each touching its own Eye and slot, so the two slots must
  // differ. Every early return leaves Done false, which is how a refusal is told.
  auto decode = [threads](Eye& eye) {
    ImageSlot& slot = ImageSlots[eye.Slot];
    LoadOptions options;
    options.Threads = threads / 2;
    options.WidthLimit = ImageWidthLimit();
    auto reader = OpenJpegPicture(Source{eye.Path}, options);
    if (!reader.Ok()) return;
    const PictureInfo& info = reader.Value()->Info();
    // Large upright pictures at full scale, of the size the slot was given.
    if (info.Orientation != 1 || info.Scaled ||
        std::uint64_t{info.Width} * info.Height < JPEG_THREAD_PIXELS || slot.Pixels == nullptr ||
        info.Width > 0xFFFF || slot.Height != info.Height ||
        slot.Stride != SlotStride(static_cast<std::uint16_t>(info.Width))) {
      return;
    }
    std::uint8_t* block = MemLock(slot.Pixels);
    if (block == nullptr) return;
    ShowLoadProgress(eye.Path, 0, info.Height);
    const auto stride = static_cast<std::ptrdiff_t>(slot.Stride);
    // Slots hold the bottom row first, so the top row goes to the end of the block and the pitch
    // is negative: with 4 rows of stride 12, row 0 starts at byte 36 and row 3 at byte 0.
    const RowBlock rows{block + (static_cast<std::ptrdiff_t>(info.Height) - 1) * stride, -stride};
    eye.Done = reader.Value()->ReadAll(rows).Ok();
    MemUnlock(slot.Pixels);
  };
  // The Done flags are read straight afterwards, which relies on both decodes having ended when
  // this returns.
  ParallelInvoke([&] { decode(eyes[0]); }, [&] { decode(eyes[1]); });
  // One slot may already hold its decoded picture here, so after this answer neither slot's pixels
  // can be relied on.
  if (!eyes[0].Done || !eyes[1].Done) return IMG_ABORTED;
  for (const Eye& eye : eyes) ShowLoadDone(eye.Path);
  return IMG_OK;
}
