#include "app/engine/streamed_conversion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "anaglyph/framing.h"
#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/bitmap.h"
#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "codecs/targa.h"
#include "image/caption.h"

namespace {

// Bytes of file rows each of the three chunk buffers takes: a few such chunks stay in the
// processor's second-level cache, and each read or write is still a large one.
constexpr std::size_t CHUNK_BYTES = 64u << 10;
// Room after a chunk's last row for the row rule's vector loads and stores.
constexpr std::size_t CHUNK_SLACK = 64;

void Fail(const ConversionReport& report, const char* text, const std::string& path,
          std::int16_t result) {
  if (report.Failure != nullptr) report.Failure(report.Context, text, path.c_str(), result);
}

// An eye's file whose rows are 24-bit pixels as they are stored in the slot: RowBytes apart
// from Offset on, the top row first or last.
struct StreamedEye {
  InputFile* In = nullptr;
  std::uint64_t Offset = 0;
  std::uint32_t RowBytes = 0;
  std::uint32_t Width = 0, Height = 0;
  bool TopFirst = false;
  StreamedEye() = default;
  StreamedEye(const StreamedEye&) = delete;
  StreamedEye& operator=(const StreamedEye&) = delete;
  ~StreamedEye() { CloseInput(In); }
  // Where the file row holding the eye's row y (0 on top) lies among the file's rows.
  std::uint32_t FileRow(std::uint32_t y) const { return TopFirst ? y : Height - 1 - y; }
};

// Opens path and reads its header; false when the file is not such a file, or its rows would
// not all be there, or it is wider than the codecs read (the slot road then says why).
bool OpenStreamedEye(StreamedEye& eye, const std::string& path, const ImageFormat& format) {
  eye.In = OpenInput(path.c_str());
  if (eye.In == nullptr) return false;
  std::uint8_t bytes[BMP_HEADER_READ_SIZE];
  if (format.Load == LoadTga) {
    if (!ReadInputAt(eye.In, 0, bytes, TGA_HEADER_SIZE)) return false;
    const TgaHeader header = ParseTgaHeader(bytes);
    eye.Offset = TgaRawBgrOffset(header);
    eye.Width = header.Width;
    eye.Height = header.Height;
    eye.RowBytes = eye.Width * 3;
    eye.TopFirst = (header.ImageDescriptor & TGA_TOP_FIRST) != 0;
  } else if (format.Load == LoadBmp) {
    BmpHeader header;
    if (!ReadInputAt(eye.In, 0, bytes, BMP_HEADER_READ_SIZE) || CompareBytes(bytes, "BM", 2) != 0 ||
        ParseBmpHeader(bytes, header) != IMG_OK || header.BitsPerPixel != 24) {
      return false;
    }
    eye.Offset = header.PixelOffset;
    eye.Width = header.Width;
    eye.Height = header.Height;
    eye.RowBytes = BmpRowSize(eye.Width, 24);
    eye.TopFirst = header.TopFirst;
  } else {
    return false;
  }
  return eye.Offset != 0 && eye.Width != 0 && eye.Height != 0 && eye.Width <= ImageWidthLimit() &&
         eye.Offset + static_cast<std::uint64_t>(eye.RowBytes) * eye.Height <= InputLength(eye.In);
}

// Whether the settings leave every anaglyph row to its two eye rows and the output's depth at
// 24 bits.
bool SettingsAreRowLocal() {
  return ConversionSettings.TrueColorOutput != 0 && FramingIsDefault(FramingSettings) &&
         GhostSettings.LeftLeak == 0 && GhostSettings.RightLeak == 0 &&
         CodecOptions.ResizeWidth == 0 && CodecOptions.ResizeHeight == 0;
}

using Chunk = std::unique_ptr<std::uint8_t[]>;
Chunk NewChunk(std::size_t size) {
  return Chunk(new (std::nothrow) std::uint8_t[size + CHUNK_SLACK]);
}

// The file rows of eye that anaglyph rows first to first + count - 1 (0 on top) take, one after
// another in the file, into chunk; the lowest of them in fileRow.
bool ReadEyeRows(StreamedEye& eye, std::uint32_t first, std::uint32_t count, std::uint8_t* chunk,
                 std::uint32_t& fileRow) {
  fileRow = std::min(eye.FileRow(first), eye.FileRow(first + count - 1));
  return ReadInputAt(eye.In, eye.Offset + static_cast<std::uint64_t>(fileRow) * eye.RowBytes, chunk,
                     static_cast<std::size_t>(count) * eye.RowBytes);
}

}  // namespace

bool ConvertPairStreamed(const PairJob& job, FormatRule formats, const ConversionReport& report,
                         std::int16_t& result) {
  if (job.Stereo || !SettingsAreRowLocal()) return false;
  std::string problem;
  const ImageFormat* leftFormat = formats(job.Left, problem);
  const ImageFormat* rightFormat = leftFormat != nullptr ? formats(job.Right, problem) : nullptr;
  const ImageFormat* outputFormat = rightFormat != nullptr ? formats(job.Output, problem) : nullptr;
  if (outputFormat == nullptr || (outputFormat->Save != SaveTga && outputFormat->Save != SaveBmp)) {
    return false;
  }
  AnaglyphRowRule rule;
  if (!CurrentAnaglyphRowRule(rule)) return false;
  StreamedEye left, right;
  if (!OpenStreamedEye(left, job.Left, *leftFormat) ||
      !OpenStreamedEye(right, job.Right, *rightFormat)) {
    return false;
  }

  // The eyes meet at their top-left corners, as generation lays them.
  const std::uint32_t width = std::min(left.Width, right.Width);
  const std::uint32_t height = std::min(left.Height, right.Height);
  const bool targa = outputFormat->Save == SaveTga;
  const std::uint32_t rowBytes = targa ? width * 3 : BmpRowSize(width, 24);
  const std::size_t headerBytes = targa ? TGA_HEADER_SIZE : BMP_HEADER_READ_SIZE;
  const std::uint32_t widest = std::max({left.RowBytes, right.RowBytes, rowBytes});
  const auto chunkRows =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(CHUNK_BYTES / widest, 1, height));
  const Chunk leftRows = NewChunk(static_cast<std::size_t>(chunkRows) * left.RowBytes);
  const Chunk rightRows = NewChunk(static_cast<std::size_t>(chunkRows) * right.RowBytes);
  const Chunk outRows = NewChunk(headerBytes + static_cast<std::size_t>(chunkRows) * rowBytes);
  if (leftRows == nullptr || rightRows == nullptr || outRows == nullptr) return false;

  if (report.LoadStarts != nullptr) report.LoadStarts(report.Context);
  OutputFile* out = CreateOutput(job.Output.c_str());
  if (out == nullptr) {
    CurrentSlot = SLOT_ANAGLYPH;
    result = IMG_ERR_CREATE;
    Fail(report, SAVE_FAILED_TEXT, job.Output, result);
    return true;
  }
  // The first chunk carries the header, so that every write is one of whole rows.
  std::uint8_t* rows = outRows.get();
  std::size_t lead = headerBytes;
  if (targa) {
    FormatTgaHeader(
        TgaSaveHeader(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false),
        rows);
  } else {
    FormatBmpSaveHeader(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                        false, rows);
  }
  const char* const path = job.Output.c_str();
  result = IMG_OK;
  for (std::uint32_t done = 0; done < height && result == IMG_OK;) {
    const std::uint32_t count = std::min(chunkRows, height - done);
    // Targa output is written top row first, a bitmap bottom row first.
    const std::uint32_t first = targa ? done : height - done - count;
    std::uint32_t leftFirst = 0, rightFirst = 0;
    if (!ReadEyeRows(left, first, count, leftRows.get(), leftFirst)) {
      CurrentSlot = SLOT_LEFT;
      result = IMG_ERR_READ;
      Fail(report, LOAD_FAILED_TEXT, job.Left, result);
      break;
    }
    if (!ReadEyeRows(right, first, count, rightRows.get(), rightFirst)) {
      CurrentSlot = SLOT_RIGHT;
      result = IMG_ERR_READ;
      Fail(report, LOAD_FAILED_TEXT, job.Right, result);
      break;
    }
    std::uint8_t* outRow = rows + lead;
    for (std::uint32_t k = 0; k < count; ++k, outRow += rowBytes) {
      // The slot road's captions, all four kinds as the rows pass.
      ShowLoadProgress(job.Left.c_str(), done + k, height);
      ShowLoadProgress(job.Right.c_str(), done + k, height);
      if ((done + k) % PROGRESS_INTERVAL == 0) {
        ShowGenerationProgress(ProgressPercent(done + k, height));
      }
      ShowWriteProgress(path, done + k, height);
      const std::uint32_t y = targa ? done + k : height - 1 - (done + k);
      const std::uint8_t* l = leftRows.get() + (left.FileRow(y) - leftFirst) * left.RowBytes;
      const std::uint8_t* r = rightRows.get() + (right.FileRow(y) - rightFirst) * right.RowBytes;
      ComputeAnaglyphRowBy(rule, l, r, outRow, width);
      std::memset(outRow + width * 3, 0, rowBytes - width * 3);
    }
    if (!WriteOutput(out, rows, lead + static_cast<std::size_t>(count) * rowBytes)) {
      result = IMG_ERR_WRITE;
      break;
    }
    lead = 0;
    done += count;
  }
  if (result != IMG_OK) {
    AbandonOutput(out);
  } else if (!FinishOutput(out)) {
    result = IMG_ERR_WRITE;
  } else {
    ShowLoadDone(job.Left.c_str());
    ShowLoadDone(job.Right.c_str());
    ShowGenerationProgress(100);
    ShowWriteDone(path);
  }
  if (result == IMG_ERR_WRITE) {
    CurrentSlot = SLOT_ANAGLYPH;
    Fail(report, SAVE_FAILED_TEXT, job.Output, result);
  }
  return true;
}
