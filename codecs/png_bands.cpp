/*
 * Builds a PNG file in memory band by band and writes it out in one go at the end. WritePngBanded
 * first pulls the rows from the feed in order, then filters and deflates bands of them through
 * ParallelFor, and last writes the chunks. Each band is compressed without reference to the
 * others, yet the pieces join into a single zlib stream, whose checksum is combined from the
 * bands' own. Output starts after all bands are through, so their order in the file does not
 * depend on which finished first.
 */
#include "codecs/png_bands.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/codec.h"
#include "image/result.h"
#include "image/work_pool.h"

namespace {

// Filtered bytes aimed at per band. Smaller bands give more to run side by side, but each starts
// with an empty compression history and so packs a little worse.
constexpr std::size_t BAND_BYTES = std::size_t{1} << 20;
// Measured on a 4000 x 3000 photograph-like anaglyph, rows filtered by least absolute sum (smaller
// than any one filter at every level): level 3 18.3 MB, level 4 with Z_FILTERED 16.6 MB (as
// libpng's level 6) in three quarters of level 6's time, level 6 16.6 MB, 9 no smaller.
constexpr int LEVEL = 4;

// PNG keeps its numbers high byte first, whatever the machine's order: 4000 becomes 0, 0, 15, 160.
void PutBig32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// The neighbour nearest to a + b - c, ties going to a, then b, an order the decoder shares. For a
// = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is taken.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters row (bytes, previous row above or nullptr) into out[0] (type) and out[1..]; the type
// whose bytes, read as signed, have the least absolute sum.
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
               std::uint8_t* out, std::vector<std::uint8_t>& scratch) {
  constexpr std::size_t BPP = 3;
  // Five candidate rows lie one after another, one per filter type; the caller passes the same
  // scratch again so that later rows reuse its memory.
  scratch.resize(bytes * 5);
  std::array<std::uint64_t, 5> sums{};
  for (std::size_t i = 0; i < bytes; ++i) {
    const int x = row[i];
    // Neighbours outside the picture count as 0, as the decoder assumes too.
    const int a = i >= BPP ? row[i - BPP] : 0;
    const int b = above != nullptr ? above[i] : 0;
    const int c = above != nullptr && i >= BPP ? above[i - BPP] : 0;
    const std::uint8_t f[5] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x - a),
                               static_cast<std::uint8_t>(x - b),
                               static_cast<std::uint8_t>(x - ((a + b) >> 1)),
                               static_cast<std::uint8_t>(x - Paeth(a, b, c))};
    for (std::size_t t = 0; t < 5; ++t) {
      scratch[t * bytes + i] = f[t];
      // Differences wrap modulo 256, so 3 - 5 is stored as 254 and costs 2 here, not 254.
      sums[t] += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(f[t])));
    }
  }
  // On equal sums the lowest type wins. The index doubles as the filter number in the file, so the
  // order of f must stay.
  const std::size_t best =
      static_cast<std::size_t>(std::min_element(sums.begin(), sums.end()) - sums.begin());
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, scratch.data() + best * bytes, bytes);
}

struct Band {
  std::vector<std::uint8_t> Data;  // the band's raw deflate bytes
  // 1 is the Adler-32 of no bytes.
  std::uint32_t Adler = 1;
  bool Failed = false;
};

// Deflates a band's filtered rows, ending on a full flush (the last band: the stream's end).
void DeflateBand(const std::uint8_t* data, std::size_t size, bool last, Band& band) {
  z_stream stream{};
  // Negative window bits give raw deflate without header or checksum; a header inside each band
  // would break the joined stream.
  if (deflateInit2(&stream, LEVEL, Z_DEFLATED, -15, 9, Z_FILTERED) != Z_OK) {
    band.Failed = true;
    return;
  }
  try {
    // deflate is called just once below, so the buffer must hold the whole result.
    band.Data.resize(deflateBound(&stream, static_cast<uLong>(size)) + 64);
  } catch (const std::bad_alloc&) {
    deflateEnd(&stream);
    band.Failed = true;
    return;
  }
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = band.Data.data();
  stream.avail_out = static_cast<uInt>(band.Data.size());
  const int status = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  // The bound leaves room for the flush's marker: a full buffer would mean it is missing.
  band.Failed = last ? status != Z_STREAM_END
                     : status != Z_OK || stream.avail_in != 0 || stream.avail_out == 0;
  band.Data.resize(stream.total_out);
  deflateEnd(&stream);
  // Taken over the filtered bytes before compression, which is what the zlib trailer covers.
  band.Adler = static_cast<std::uint32_t>(adler32(1, data, static_cast<uInt>(size)));
}

bool WriteChunk(OutputFile* out, const char* type, const std::uint8_t* data, std::size_t size,
                const std::uint8_t* tail = nullptr, std::size_t tailSize = 0,
                const std::uint8_t* head = nullptr, std::size_t headSize = 0) {
  std::uint8_t length[4];
  // The length counts head, data and tail but not the type, while the checksum below includes the
  // type and leaves out the length.
  PutBig32(length, static_cast<std::uint32_t>(headSize + size + tailSize));
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (headSize > 0) crc = crc32(crc, head, static_cast<uInt>(headSize));
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  if (tailSize > 0) crc = crc32(crc, tail, static_cast<uInt>(tailSize));
  std::uint8_t check[4];
  PutBig32(check, static_cast<std::uint32_t>(crc));
  return WriteOutput(out, length, 4) && WriteOutput(out, type, 4) &&
         (headSize == 0 || WriteOutput(out, head, headSize)) &&
         (size == 0 || WriteOutput(out, data, size)) &&
         (tailSize == 0 || WriteOutput(out, tail, tailSize)) && WriteOutput(out, check, 4);
}

}  // namespace

// Rows per band, each with its filter byte, and at least one however wide the row. At width 4000
// in 24 bits a row is 12001 bytes, which gives 87 rows.
std::uint32_t PngBandRows(std::uint32_t width, int bitsPerPixel) {
  const std::size_t rowBytes = std::size_t{width} * (bitsPerPixel == 8 ? 1 : 3) + 1;
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, BAND_BYTES / rowBytes));
}

// A null path means no progress is shown. problem is set just for a failed band; other failures
// are told by the code alone. Failures after the compression can leave a begun file in out, which
// the caller must discard.
std::int16_t WritePngBanded(OutputFile* out, const ImageDescriptor& descriptor, const char* path,
                            picture_internal::RowFeed& feed, std::string& problem) {
  const bool indexed = descriptor.BitsPerPixel == 8;
  const std::uint32_t width = descriptor.Width, height = descriptor.Height;
  const std::size_t bytes = std::size_t{width} * (indexed ? 1 : 3);
  const std::size_t stride = bytes + 1;
  const std::uint32_t bandRows = PngBandRows(width, descriptor.BitsPerPixel);
  // Rounded up: 3000 rows in bands of 87 make 35 bands, the last with 42 rows.
  const std::size_t bandCount = height == 0 ? 0 : (height + bandRows - 1) / bandRows;

  // The rows as the file keeps them (RGB or indices), then filtered band by band.
  std::vector<std::uint8_t> rows, filtered;
  std::vector<Band> bands;
  try {
    rows.resize(bytes * height + 16);
    filtered.resize(stride * height);
    // Sized before the parallel part, so each worker fills its own element and the vector does not
    // move.
    bands.resize(bandCount);
  } catch (const std::bad_alloc&) {
    return IMG_ERR_NOMEM;
  }
  std::vector<std::uint8_t> bgr(std::size_t{width} * 3 + 16);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (path != nullptr) ShowWriteProgress(path, y, height);
    // Stopping here leaves out untouched, as nothing has been written yet.
    if (!feed.Row(bgr.data(), y)) return IMG_ABORTED;
    std::uint8_t* row = rows.data() + bytes * y;
    if (indexed) {
      feed.Indices(bgr.data(), y, row);
    } else {
      for (std::size_t x = 0; x < width; ++x) {
        row[3 * x] = bgr[3 * x + 2];
        row[3 * x + 1] = bgr[3 * x + 1];
        row[3 * x + 2] = bgr[3 * x];
      }
    }
  }

  // Bands write to separate parts of filtered. The row above is read from the unfiltered rows,
  // complete by now, so a band's first row can use the previous band's last one without waiting
  // for it.
  ParallelFor(bandCount, [&](std::size_t b) {
    const std::size_t first = b * bandRows;
    const std::size_t end = std::min<std::size_t>(height, first + bandRows);
    std::vector<std::uint8_t> scratch;
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* target = filtered.data() + stride * y;
      const std::uint8_t* row = rows.data() + bytes * y;
      if (indexed) {
        // Indices are stored with filter type 0. FilterRow would not fit them: it looks three
        // bytes back for the left pixel, and an index is one byte.
        target[0] = 0;
        std::memcpy(target + 1, row, bytes);
      } else {
        FilterRow(row, y == 0 ? nullptr : row - bytes, bytes, target, scratch);
      }
    }
    DeflateBand(filtered.data() + stride * first, stride * (end - first), b + 1 == bandCount,
                bands[b]);
  });

  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t header[13];
  PutBig32(header, width);
  PutBig32(header + 4, height);
  header[8] = 8;
  // Colour type 3 is palette, 2 is RGB; the depth above is 8 bits for both.
  header[9] = indexed ? 3 : 2;
  header[10] = header[11] = header[12] = 0;
  if (!WriteOutput(out, SIGNATURE, sizeof SIGNATURE) || !WriteChunk(out, "IHDR", header, 13)) {
    return IMG_ERR_WRITE;
  }
  if (indexed) {
    std::uint8_t palette[PALETTE_ENTRIES * 3];
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
      palette[3 * i] = descriptor.Palette[i].Red;
      palette[3 * i + 1] = descriptor.Palette[i].Green;
      palette[3 * i + 2] = descriptor.Palette[i].Blue;
    }
    // The palette has to come before the first IDAT.
    if (!WriteChunk(out, "PLTE", palette, sizeof palette)) return IMG_ERR_WRITE;
  }
  // The zlib header (32K window, the default level's flag) opens the first IDAT, the combined
  // Adler-32 closes the last one.
  static constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x9C};
  std::uint32_t adler = 1;
  for (std::size_t b = 0; b < bandCount; ++b) {
    if (bands[b].Failed) {
      problem = "the compressor failed";
      return IMG_ERR_NOMEM;
    }
    // The combining needs the uncompressed length of each band, and the bands in file order; the
    // last may be shorter.
    const std::size_t rowsOf = std::min<std::size_t>(height - b * bandRows, bandRows);
    adler = static_cast<std::uint32_t>(
        adler32_combine(adler, bands[b].Adler, static_cast<z_off_t>(stride * rowsOf)));
  }
  std::uint8_t trailer[4];
  PutBig32(trailer, adler);
  if (bandCount == 0) {
    // No rows: an empty stream.
    static constexpr std::uint8_t EMPTY[7] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x01};
    if (!WriteChunk(out, "IDAT", EMPTY, sizeof EMPTY)) return IMG_ERR_WRITE;
  }
  for (std::size_t b = 0; b < bandCount; ++b) {
    const bool first = b == 0, last = b + 1 == bandCount;
    // A single band is both first and last and gets header and checksum in the same chunk.
    if (!WriteChunk(out, "IDAT", bands[b].Data.data(), bands[b].Data.size(),
                    last ? trailer : nullptr, last ? 4 : 0, first ? ZLIB_HEADER : nullptr,
                    first ? 2 : 0)) {
      return IMG_ERR_WRITE;
    }
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity.
    std::vector<std::uint8_t>().swap(bands[b].Data);
  }
  if (!WriteChunk(out, "IEND", nullptr, 0)) return IMG_ERR_WRITE;
  return IMG_OK;
}
