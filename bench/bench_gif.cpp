// GIF LZW encode and decode at 1024 x 1024 against giflib on the same pictures (MB of pixels per
// second, one byte a pixel, one core): a photograph-like picture of smooth shading and grain, and
// a flat one of a few large areas. Both coders write to and read from the same temporary folder.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/engine/anaglyph_settings.h"
#include "bench/bench_support.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/gif_writer.h"

namespace fs = std::filesystem;

namespace {

// Runs the same two index pictures through both coders and counts one byte a pixel, whatever the
// size of the file. The encoders take them in different forms: giflib gets the indices themselves,
// SaveGif gets 24-bit rows from a callback that reads the picture chosen in a global variable. The
// decoders share one input file for each picture. The GIF work blocks are allocated before the
// SaveGif and LoadGif loops and freed after them, so their allocation is not timed.
constexpr std::uint16_t kSize = 1024;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSize) * kSize;

const fs::path& BenchDir() {
  return bench::ScratchDir();
}

// Colour indices, one byte a pixel, row 0 first.
std::vector<std::uint8_t> PhotoIndices() {
  std::vector<std::uint8_t> p(kPixels);
  std::mt19937 rng(3);
  for (std::size_t y = 0; y < kSize; ++y) {
    for (std::size_t x = 0; x < kSize; ++x) {
      // The shading stays within 128 - 110 = 18 and 128 + 110 = 238, and the grain adds at most 4
      // either way. The clamp below therefore acts only if these amplitudes are raised.
      const double shade =
          128 + 70 * std::sin(x / 41.0) * std::cos(y / 29.0) + 40 * std::sin((x + 2.0 * y) / 97.0);
      const int grain = static_cast<int>(rng() % 9) - 4;
      const int v = static_cast<int>(shade) + grain;
      p[y * kSize + x] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return p;
}

std::vector<std::uint8_t> FlatIndices() {
  std::vector<std::uint8_t> p(kPixels);
  for (std::size_t y = 0; y < kSize; ++y) {
    for (std::size_t x = 0; x < kSize; ++x) {
      // The coordinates are unsigned, so the smaller is taken from the larger; a plain difference
      // would wrap left of or above the centre.
      const std::size_t dx = x > 512 ? x - 512 : 512 - x;
      const std::size_t dy = y > 400 ? y - 400 : 400 - y;
      // These values reach at most 17 * 3 + 3 * 3 = 60, so the disc's 200 always stands out from
      // the area around it.
      std::uint8_t v = static_cast<std::uint8_t>(17 * (x / 256) + 3 * (y / 341));  // 12 areas
      if (dx * dx + dy * dy < 200 * 200) v = 200;                                  // a disc
      p[y * kSize + x] = v;
    }
  }
  return p;
}

// The first call makes both pictures, whichever is asked for. Callers may keep the reference, as
// neither changes afterwards.
const std::vector<std::uint8_t>& Indices(int picture) {
  static const std::vector<std::uint8_t> photo = PhotoIndices();
  static const std::vector<std::uint8_t> flat = FlatIndices();
  return picture == 0 ? photo : flat;
}

// The same indices as 24-bit rows whose grid index (default masks) gives them back.
const std::vector<std::uint8_t>& GridRows(int picture) {
  static std::vector<std::uint8_t> rows[2];
  std::vector<std::uint8_t>& r = rows[picture];
  // An empty vector means the rows are not made yet; each picture is converted once.
  if (r.empty()) {
    const std::vector<std::uint8_t>& indices = Indices(picture);
    r.resize(kPixels * 3);
    for (std::size_t i = 0; i < kPixels; ++i) {
      // The index is split into its two halves, each placed in the upper four bits of a byte: 0xA7
      // becomes A0, 00, 70.
      r[3 * i] = static_cast<std::uint8_t>(indices[i] & 0xF0);
      r[3 * i + 1] = 0;
      r[3 * i + 2] = static_cast<std::uint8_t>((indices[i] & 0x0F) << 4);
    }
  }
  return r;
}

// The source callback receives only a buffer and a row number, so the choice of picture reaches it
// through this variable. Set it before SaveGif is called.
int sourcePicture = 0;
std::int16_t GridSource(std::uint8_t* buffer, std::uint16_t number) {
  std::memcpy(buffer, GridRows(sourcePicture).data() + static_cast<std::size_t>(number) * kSize * 3,
              static_cast<std::size_t>(kSize) * 3);
  return 0;
}

using bench::TrivialSink;

// Made once and kept for the whole process. giflib copies the map into the file it writes, so
// closing a file leaves this one usable.
ColorMapObject* GreyMap() {
  static ColorMapObject* map = [] {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].Red = colours[i].Green = colours[i].Blue = static_cast<GifByteType>(i);
    }
    return GifMakeMapObject(256, colours);
  }();
  return map;
}

bool GiflibWrite(const std::string& path, const std::vector<std::uint8_t>& indices) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  // giflib wants the screen first, then the image, then its lines; the && stops at the first step
  // that fails.
  bool ok = EGifPutScreenDesc(gif, kSize, kSize, 8, 0, GreyMap()) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(kSize);
  for (std::size_t y = 0; ok && y < kSize; ++y) {
    // EGifPutLine takes a writable line, so each row is copied and the shared picture stays
    // untouched.
    std::memcpy(line.data(), indices.data() + y * kSize, kSize);
    ok = EGifPutLine(gif, line.data(), kSize) == GIF_OK;
  }
  // Closing comes first in the test, so an opened file is closed even after a failure, and an
  // error on closing also counts.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Each save makes a new file: ext4 answers replacing or truncating an old one with an early
// writeback, which would time the disk instead of the coder.
void RemoveUntimed(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::error_code ec;
  fs::remove(path, ec);
  state.ResumeTiming();
}

ImageDescriptor SaveDescriptor() {
  ImageDescriptor d{};
  d.Width = kSize;
  d.Height = kSize;
  d.BitsPerPixel = 8;
  d.Source = GridSource;
  return d;
}

void BM_OrvanelEncode(benchmark::State& state) {
  const int picture = static_cast<int>(state.range(0));
  // Called only to build the rows now; otherwise the first timed save would pay for the
  // conversion.
  GridRows(picture);
  sourcePicture = picture;
  ResetConversionSettings();
  AllocGifWorkBlocks();
  const std::string path = (BenchDir() / "orvanel-encode.gif").string();
  for (auto _ : state) {
    RemoveUntimed(state, path);
    // A fresh descriptor each time, so nothing a save may leave in it reaches the next one.
    ImageDescriptor d = SaveDescriptor();
    if (SaveGif(d, path.c_str()) != IMG_OK) state.SkipWithError("SaveGif failed");
  }
  // The size of the last file shows how well each coder packs, next to how fast it is.
  state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
  FreeGifWorkBlocks();
}

void BM_GiflibEncode(benchmark::State& state) {
  const std::vector<std::uint8_t>& indices = Indices(static_cast<int>(state.range(0)));
  const std::string path = (BenchDir() / "giflib-encode.gif").string();
  for (auto _ : state) {
    RemoveUntimed(state, path);
    if (!GiflibWrite(path, indices)) state.SkipWithError("giflib write failed");
  }
  state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

// Both decoders read the file giflib wrote.
std::string DecodeInput(int picture) {
  const std::string path = (BenchDir() / ("decode-" + std::to_string(picture) + ".gif")).string();
  // The picture number is part of the name, so the two inputs do not mix, and a file already there
  // is used again.
  if (!fs::exists(path)) GiflibWrite(path, Indices(picture));
  return path;
}

void BM_OrvanelDecode(benchmark::State& state) {
  const std::string path = DecodeInput(static_cast<int>(state.range(0)));
  AllocGifWorkBlocks();
  for (auto _ : state) {
    ImageDescriptor d{};
    // The header is read inside the timing because giflib's open and slurp also parse it on every
    // pass.
    if (ReadGifInfo(d, path.c_str()) != IMG_OK) state.SkipWithError("ReadGifInfo failed");
    d.Sink = TrivialSink;
    if (LoadGif(d, path.c_str()) != IMG_OK) state.SkipWithError("LoadGif failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
  FreeGifWorkBlocks();
}

void BM_GiflibDecode(benchmark::State& state) {
  const std::string path = DecodeInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // The null test comes first, so DGifSlurp never sees a file that failed to open; closing below
    // is guarded in the same way.
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("DGifSlurp failed");
    if (gif != nullptr) {
      benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
      DGifCloseFile(gif, &error);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

// Argument 0: the photograph-like picture; 1: the flat one.
BENCHMARK(BM_OrvanelEncode)
    ->ArgName("flat")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Both encoders are timed by the wall clock because they write files; the decoders below go by CPU
// time.
BENCHMARK(BM_GiflibEncode)
    ->ArgName("flat")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OrvanelDecode)->ArgName("flat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibDecode)->ArgName("flat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
