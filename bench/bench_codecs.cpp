// Targa and bitmap load and save at 1024 x 1024 (MB/s of file bytes, one core). Each benchmark
// writes its file once into a temporary folder; the Sink and Source are trivial.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "bench/bench_support.h"
#include "codecs/bitmap.h"
#include "codecs/codec.h"
#include "codecs/targa.h"

namespace fs = std::filesystem;

namespace {

// Times whole codec calls on one fixed picture held in memory. A load case makes sure its input
// file exists, reads the header into a descriptor and then repeats the load into a sink. A save
// case fills a descriptor whose source hands out rows of the picture and writes a fresh file on
// each pass. MB/s counts bytes of the file, so formats of different depth or packing compare
// better by the Mpx rate, which counts pixels.
constexpr std::uint16_t kSize = 1024;

const fs::path& BenchDir() {
  return bench::ScratchDir();
}

// Runs and grain, so that both packet kinds of RLE occur.
const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> pixels = bench::RunsAndGrain(kSize, kSize, 7);
  return pixels;
}

using bench::TrivialSink;

std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number) {
  // Rows lie end to end without padding, so row 2 starts at byte 2 * 1024 * 3 = 6144.
  std::memcpy(buffer, Picture().data() + static_cast<std::size_t>(number) * kSize * 3,
              static_cast<std::size_t>(kSize) * 3);
  return 0;
}

ImageDescriptor SaveDescriptor(int bits) {
  ImageDescriptor d{};
  d.Width = kSize;
  d.Height = kSize;
  d.BitsPerPixel = static_cast<std::uint16_t>(bits);
  // The reset has to come before the masks are read: the settings are global, and the palette
  // should not depend on what ran earlier.
  ResetConversionSettings();
  BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  d.Source = PictureSource;
  return d;
}

// A file already in the folder is reused as it is, so each mix of format and depth needs a name of
// its own. A failed save is only reported here; the path is returned all the same, and RunLoad
// checks the result of reading it.
std::string WriteOnce(const std::string& name, CodecOperation save, int bits) {
  const std::string path = (BenchDir() / name).string();
  if (!fs::exists(path)) {
    ImageDescriptor d = SaveDescriptor(bits);
    if (save(d, path.c_str()) != IMG_OK) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  }
  return path;
}

// A run-length Targa file (type 10, 24 bits, top first) of the picture.
std::string WriteRleOnce() {
  const std::string path = (BenchDir() / "rle24.tga").string();
  if (fs::exists(path)) return path;
  // The 18-byte header starts as zeros, so only the fields that differ are set below.
  std::vector<std::uint8_t> file(18, 0);
  file[2] = 10;
  WriteLE16(&file[12], kSize);
  WriteLE16(&file[14], kSize);
  file[16] = 24;
  file[17] = 0x20;
  const std::uint8_t* pix = Picture().data();
  for (std::uint32_t y = 0; y < kSize; ++y) {
    const std::uint8_t* row = pix + static_cast<std::size_t>(y) * kSize * 3;
    std::uint32_t x = 0;
    // Packets never cross a row: x starts again at 0 for each one, and both scans test x against
    // kSize before they compare pixels.
    while (x < kSize) {
      std::uint32_t run = 1;
      // A packet holds at most 128 pixels, because its count is stored less one in seven bits.
      // Three equal pixels give 0x80 | 2 = 0x82 and a single copy of the pixel.
      while (x + run < kSize && run < 128 &&
             std::memcmp(row + 3 * x, row + 3 * (x + run), 3) == 0) {
        ++run;
      }
      if (run >= 2) {
        file.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
        file.insert(file.end(), row + 3 * x, row + 3 * x + 3);
        x += run;
        continue;
      }
      std::uint32_t raw = 1;
      // The raw packet stops before a pixel that equals its successor, leaving that pair to open a
      // run. For A B C C it takes A and B (header 0x01, six bytes), and the next turn writes C C
      // as a run (0x81, three bytes). The last pixel of a row has no successor and is simply taken
      // in.
      while (x + raw < kSize && raw < 128 &&
             !(x + raw + 1 < kSize &&
               std::memcmp(row + 3 * (x + raw), row + 3 * (x + raw + 1), 3) == 0)) {
        ++raw;
      }
      file.push_back(static_cast<std::uint8_t>(raw - 1));
      file.insert(file.end(), row + 3 * x, row + 3 * (x + raw));
      x += raw;
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return path;
}

void RunLoad(benchmark::State& state, const std::string& path, CodecOperation info,
             CodecOperation load) {
  ImageDescriptor d{};
  // The header is read once, outside the timing, and the same descriptor then serves every load.
  if (info(d, path.c_str()) != IMG_OK) {
    state.SkipWithError("read-info failed");
    return;
  }
  d.Sink = TrivialSink;
  for (auto _ : state) {
    if (load(d, path.c_str()) != IMG_OK) {
      state.SkipWithError("load failed");
      return;
    }
  }
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  state.SetBytesProcessed(state.iterations() * bytes);
  // One pass is 1024 * 1024 / 1e6 = 1.048576 Mpx; kIsRate divides the total by the measured time.
  state.counters["Mpx"] = benchmark::Counter(
      static_cast<double>(kSize) * kSize / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void RunSave(benchmark::State& state, const std::string& name, CodecOperation save, int bits) {
  // The prefix keeps these outputs apart from the load inputs of WriteOnce, which must survive
  // from one run to the next.
  const std::string path = (BenchDir() / ("save-" + name)).string();
  ImageDescriptor d = SaveDescriptor(bits);
  for (auto _ : state) {
    // A new file each time (the timing covers the whole save, not replacing an old file, which
    // ext4 answers with an early writeback of the new one).
    state.PauseTiming();
    // With an error code the removal does not throw, and a file that is absent, as on a first
    // pass, is no error.
    std::error_code ec;
    fs::remove(path, ec);
    state.ResumeTiming();
    if (save(d, path.c_str()) != IMG_OK) {
      state.SkipWithError("save failed");
      return;
    }
  }
  // Every pass writes the same picture, so the size of the last file stands for all of them.
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["Mpx"] = benchmark::Counter(
      static_cast<double>(kSize) * kSize / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_TgaLoad24(benchmark::State& s) {
  RunLoad(s, WriteOnce("in24.tga", SaveTga, 24), ReadTgaInfo, LoadTga);
}
void BM_TgaLoad8(benchmark::State& s) {
  RunLoad(s, WriteOnce("in8.tga", SaveTga, 8), ReadTgaInfo, LoadTga);
}
void BM_TgaLoadRle24(benchmark::State& s) {
  RunLoad(s, WriteRleOnce(), ReadTgaInfo, LoadTga);
}
void BM_TgaSave24(benchmark::State& s) {
  RunSave(s, "24.tga", SaveTga, 24);
}
void BM_TgaSave8(benchmark::State& s) {
  RunSave(s, "8.tga", SaveTga, 8);
}
void BM_BmpLoad24(benchmark::State& s) {
  RunLoad(s, WriteOnce("in24.bmp", SaveBmp, 24), ReadBmpInfo, LoadBmp);
}
void BM_BmpLoad8(benchmark::State& s) {
  RunLoad(s, WriteOnce("in8.bmp", SaveBmp, 8), ReadBmpInfo, LoadBmp);
}
void BM_BmpSave24(benchmark::State& s) {
  RunSave(s, "24.bmp", SaveBmp, 24);
}
void BM_BmpSave8(benchmark::State& s) {
  RunSave(s, "8.bmp", SaveBmp, 8);
}

}  // namespace

BENCHMARK(BM_TgaLoad24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoad8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoadRle24)->Unit(benchmark::kMillisecond);
// Saves go by the wall clock, since time spent waiting for the file system is not CPU time. The
// loads keep the default, CPU time.
BENCHMARK(BM_TgaSave24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TgaSave8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpLoad24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoad8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpSave24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpSave8)->Unit(benchmark::kMillisecond)->UseRealTime();
