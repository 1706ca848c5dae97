// Large JPEG pictures on several threads, through libjpeg-turbo's libjpeg API (the TurboJPEG API
// works on whole pictures only):
// - a single-scan file is decoded in bands, each thread entropy-decoding past the rows before its
//   band (jpeg_skip_scanlines) and then decoding its band fully; the pixels are those of one
//   decode of the whole file;
// - a picture is encoded in stripes of whole MCU rows, each one restart interval, and the
//   stripes are joined by restart markers into one baseline file, whose pixels are those of one
//   encode of the whole picture at the same quality.
// Neither touches module state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Row y of a picture lives at First + y * Pitch (Pitch is negative for bottom-up blocks); rows
// are width x 3 bytes, blue, green, red.
struct PictureRows {
  std::uint8_t* First = nullptr;
  std::ptrdiff_t Pitch = 0;
  std::uint32_t Width = 0, Height = 0;
  std::uint8_t* Row(std::uint32_t y) const {
    return First + static_cast<std::ptrdiff_t>(y) * Pitch;
  }
};

// Pictures below this many pixels are not worth the threads.
inline constexpr std::uint64_t JPEG_THREAD_PIXELS = 2u << 20;
// Large pictures are encoded in the stripes planned for this many threads whatever number runs
// them, so that a file's bytes (its restart intervals) depend on the picture's size only.
inline constexpr unsigned JPEG_STRIPE_PLAN_THREADS = 4;

enum class BandDecodeResult {
  Done,
  NotSuited,  // progressive or several scans, or not of rows' size at full scale: nothing done
  Failed,     // the library refused the data (problem says why); rows may be partly written
};

// Told, on the band's own thread, that rows first to upTo - 1 of a band starting at first are
// in; called every few dozen rows and at the band's end.
struct BandProgress {
  void (*RowsIn)(void* context, std::uint32_t first, std::uint32_t upTo);
  void* Context;
};

// Whether DecodeJpegInBands would decode the file into rows (a single scan of rows' size).
bool JpegSuitsBands(const std::uint8_t* data, std::size_t size, const PictureRows& rows);

// Decodes the file of size bytes at data into rows in up to `threads` bands (1 decodes it on the
// caller's thread). Warnings (corrupt or truncated data) are failures.
BandDecodeResult DecodeJpegInBands(const std::uint8_t* data, std::size_t size,
                                   const PictureRows& rows, unsigned threads, std::string& problem,
                                   const BandProgress* progress = nullptr);

// Encodes rows (4:4:4 chroma, quality 1..100, standard Huffman tables) in stripes on up to
// `threads` threads, handing the file's bytes to write in order, piece by piece as the stripes
// are done; write answers false to stop. False when a stripe fails (problem says why) or a write
// stops.
// ready, when given, makes rows first to last - 1 of a stripe (on the stripe's worker, just
// before it is encoded); false from it fails the stripe. workers, when not 0, encodes the
// stripes made for `threads` on that many threads: the file is the same.
using StripeRowsReady = std::function<bool(std::uint32_t first, std::uint32_t last)>;
bool EncodeJpegInStripes(const PictureRows& rows, int quality, unsigned threads,
                         const std::function<bool(const void*, std::size_t)>& write,
                         std::string& problem, const StripeRowsReady& ready = nullptr,
                         unsigned workers = 0);

// The restart interval (in MCUs) and so the stripe height EncodeJpegInStripes uses for a picture
// of width x height on `threads` threads; 0 when it would make one stripe only. For tests.
unsigned JpegStripeMcuRows(std::uint32_t width, std::uint32_t height, unsigned threads);

// Rows of one single-scan file decoded a few at a time, for readers that stream them: the
// pixels are those of one whole decode at the same scale. The data stays the caller's.
class JpegRowStream {
 public:
  JpegRowStream();
  ~JpegRowStream();
  JpegRowStream(const JpegRowStream&) = delete;
  JpegRowStream& operator=(const JpegRowStream&) = delete;
  // Starts decoding at numerator/denominator (one of TurboJPEG's factors). False with the
  // library's message in problem, or without one when the file is not of one scan (the caller
  // decodes it whole then).
  bool Start(const std::uint8_t* data, std::size_t size, unsigned numerator, unsigned denominator,
             std::string& problem);
  std::uint32_t Width() const;
  std::uint32_t Height() const;
  // The next count rows into rows.Row(0 .. count - 1); after the last row the rest of the file
  // is checked as a whole decode checks it. False with problem (the stream is then spent).
  bool Read(const PictureRows& rows, std::uint32_t count, std::string& problem);

 private:
  struct State;
  State* state_;
};
