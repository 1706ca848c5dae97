// Where a large JPEG's time goes: its entropy decoding alone (which no thread can share, so no
// decode of the whole file can take less), a whole TurboJPEG decode and the decode in bands;
// a whole TurboJPEG encode at quality 92 (4:4:4) and the encode in stripes.
//
//   ORVANEL_BENCH_JPEG=eye.jpg build/default/bench/bench_jpeg
// bench/compare_large_jpeg.sh runs it on the larger eye of its pair. Without a file the
// benchmarks say so and skip.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codecs/jpeg_threads.h"

namespace {

// The JPEG named by the environment is read and decoded once into an Eye, which the benchmarks
// then share read-only. The decoding benchmarks start from its File bytes and the encoding ones
// from its Pixels, so reading from disk is never timed. Each benchmark asks TheEye first and skips
// on null. Output buffers for decoding are allocated ahead of the loops, while TurboJPEG allocates
// its compressed output anew in each iteration.
struct Eye {
  std::vector<std::uint8_t> File;
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;
};

// Empty Pixels stand for every failure: variable not set, file unreadable, header rejected or
// decode failed. The static keeps that result too, so a failed load is not tried again.
const Eye* TheEye() {
  static const Eye eye = [] {
    Eye e;
    const char* path = std::getenv("ORVANEL_BENCH_JPEG");
    if (path == nullptr) return e;
    std::ifstream in(path, std::ios::binary);
    e.File.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    tjhandle h = tjInitDecompress();
    int sub = 0, space = 0;
    if (tjDecompressHeader3(h, e.File.data(), e.File.size(), &e.Width, &e.Height, &sub, &space) ==
        0) {
      e.Pixels.resize(static_cast<std::size_t>(e.Width) * e.Height * 3);
      // The pitch of 0 means rows packed at Width * 3 bytes, which is the size allocated above and
      // the stride the band and stripe benchmarks use.
      if (tjDecompress2(h, e.File.data(), e.File.size(), e.Pixels.data(), e.Width, 0, e.Height,
                        TJPF_BGR, 0) != 0) {
        e.Pixels.clear();
      }
    }
    tjDestroy(h);
    return e;
  }();
  return eye.Pixels.empty() ? nullptr : &eye;
}

unsigned Threads() {
  // hardware_concurrency may return 0 when the count is unknown, so at least two threads are asked
  // for.
  return std::max(2u, std::thread::hardware_concurrency());
}

void BM_EntropyDecodingAlone(benchmark::State& state) {
  const Eye* eye = TheEye();
  if (eye == nullptr) return state.SkipWithError("ORVANEL_BENCH_JPEG names no JPEG file");
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The standard error handler ends the process on a fatal error; TheEye has already decoded
    // this file once with TurboJPEG.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, eye->File.data(), static_cast<unsigned long>(eye->File.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // All but the last iMCU row: skipping them decodes their entropy-coded data and nothing else.
    const JDIMENSION unit = static_cast<JDIMENSION>(info.max_v_samp_factor) * DCTSIZE;
    // For 4:2:0 the unit is 2 * 8 = 16 rows. A height of 3000 skips 2999 / 16 * 16 = 2992 rows and
    // leaves 8; a height of 3008 also skips 2992 and leaves a full 16.
    benchmark::DoNotOptimize(jpeg_skip_scanlines(&info, (info.output_height - 1) / unit * unit));
    // Rows are still unread here, and jpeg_finish_decompress would treat that as an error, so the
    // decode is aborted.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
  }
}

void BM_WholeDecode(benchmark::State& state) {
  const Eye* eye = TheEye();
  if (eye == nullptr) return state.SkipWithError("ORVANEL_BENCH_JPEG names no JPEG file");
  std::vector<std::uint8_t> pixels(eye->Pixels.size());
  tjhandle h = tjInitDecompress();
  for (auto _ : state) {
    tjDecompress2(h, eye->File.data(), eye->File.size(), pixels.data(), eye->Width, 0, eye->Height,
                  TJPF_BGR, 0);
    benchmark::ClobberMemory();
  }
  tjDestroy(h);
}

void BM_DecodeInBands(benchmark::State& state) {
  const Eye* eye = TheEye();
  if (eye == nullptr) return state.SkipWithError("ORVANEL_BENCH_JPEG names no JPEG file");
  std::vector<std::uint8_t> pixels(eye->Pixels.size());
  const PictureRows rows{pixels.data(), static_cast<std::ptrdiff_t>(eye->Width) * 3,
                         static_cast<std::uint32_t>(eye->Width),
                         static_cast<std::uint32_t>(eye->Height)};
  std::string problem;
  for (auto _ : state) {
    DecodeJpegInBands(eye->File.data(), eye->File.size(), rows,
                      static_cast<unsigned>(state.range(0)), problem);
    benchmark::ClobberMemory();
  }
}

void BM_WholeEncode(benchmark::State& state) {
  const Eye* eye = TheEye();
  if (eye == nullptr) return state.SkipWithError("ORVANEL_BENCH_JPEG names no JPEG file");
  tjhandle h = tjInitCompress();
  for (auto _ : state) {
    // A null pointer makes TurboJPEG allocate the output itself, so it has to be released with
    // tjFree in every iteration.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, eye->Pixels.data(), eye->Width, 0, eye->Height, TJPF_BGR, &out, &size,
                TJSAMP_444, 92, 0);
    tjFree(out);
  }
  tjDestroy(h);
}

void BM_EncodeInStripes(benchmark::State& state) {
  const Eye* eye = TheEye();
  if (eye == nullptr) return state.SkipWithError("ORVANEL_BENCH_JPEG names no JPEG file");
  // The shared Eye is const and PictureRows is given a writable pointer, so the stripes read from
  // a private copy, which must outlive rows.
  std::vector<std::uint8_t> pixels = eye->Pixels;
  const PictureRows rows{pixels.data(), static_cast<std::ptrdiff_t>(eye->Width) * 3,
                         static_cast<std::uint32_t>(eye->Width),
                         static_cast<std::uint32_t>(eye->Height)};
  std::string problem;
  for (auto _ : state) {
    std::size_t bytes = 0;
    EncodeJpegInStripes(
        rows, 92, Threads(),
        [&bytes](const void*, std::size_t count) {
          // The stripes' output is only counted, so no file writing enters the time.
          bytes += count;
          return true;
        },
        problem);
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace

BENCHMARK(BM_EntropyDecodingAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeDecode)->Unit(benchmark::kMillisecond);
// The work is spread over threads, and the CPU time of the main thread alone would understate it,
// so the wall clock is used.
BENCHMARK(BM_DecodeInBands)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeInStripes)->Unit(benchmark::kMillisecond)->UseRealTime();
