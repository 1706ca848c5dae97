// Large JPEG pictures on threads: files made by ImageMagick decode in bands to exactly the pixels
// one TurboJPEG decode gives, damaged ones fail; stripes joined by restart markers are the very
// bytes one libjpeg encode with that restart interval writes, and decode to the pixels of the
// plain TurboJPEG encode; both eyes of a pair load at once as they load one by one.
#include "codecs/jpeg_threads.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/jpeg.h"
#include "image/image_store.h"
#include "image/work_pool.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::Quote;

// The tool search runs once per process: the result is kept in a function static, so later tests
// don't search again.
bool HaveImageMagick() {
  static const bool have = !testsupport::FindTool("convert").empty();
  return have;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would go on.
#define REQUIRE_IMAGEMAGICK() \
  if (!HaveImageMagick()) GTEST_SKIP() << "no ImageMagick"

// A photograph-like picture (smooth colour with grain) written by ImageMagick with `options`.
Bytes MakeJpeg(const testsupport::TempDir& dir, int width, int height, const std::string& options) {
  // Calls that share a folder write the same name, so a second call replaces the first file. A
  // test that needs both files must rename the first one before it asks for the next.
  const std::string path = dir.Path("made.jpg");
  // The plasma is made at about a quarter of the size and scaled up, which keeps it smooth: 1203 x
  // 917 starts as 301 x 230. The "!" forces the exact size, where ImageMagick would otherwise keep
  // the aspect ratio, and the fixed seed makes the random parts repeatable.
  const std::string command = "convert -seed 7 -size " + std::to_string(width / 4 + 1) + "x" +
                              std::to_string(height / 4 + 1) + " plasma:fractal -resize " +
                              std::to_string(width) + "x" + std::to_string(height) +
                              "! -attenuate 0.4 +noise Gaussian " + options + " " + Quote(path);
  // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. On
  // failure the returned bytes are of no use, so callers check the decode themselves.
  EXPECT_TRUE(testsupport::Shell(command)) << command;
  return testsupport::ReadFileBytes(path);
}

// Ok turns true only after both the header and the pixels were read; until then the size and
// pixels can't be relied on.
struct Decoded {
  int Width = 0, Height = 0;
  Bytes Pixels;  // top row first, BGR
  bool Ok = false;
};

Decoded TurboDecode(const Bytes& file) {
  Decoded d;
  tjhandle h = tjInitDecompress();
  int sub = 0, space = 0;
  if (tjDecompressHeader3(h, file.data(), file.size(), &d.Width, &d.Height, &sub, &space) == 0) {
    d.Pixels.resize(static_cast<std::size_t>(d.Width) * d.Height * 3);
    // Pitch 0 means rows packed at width * 3 bytes, the same layout RowsOf describes, so buffers
    // can be compared whole. TJFLAG_STOPONWARNING turns libjpeg's warnings, such as data ending
    // early, into a failure instead of a partly invented picture.
    d.Ok = tjDecompress2(h, file.data(), file.size(), d.Pixels.data(), d.Width, 0, d.Height,
                         TJPF_BGR, TJFLAG_STOPONWARNING) == 0;
  }
  tjDestroy(h);
  return d;
}

// Describes the caller's buffer as packed BGR rows. What is written through the result lands in
// `pixels`, which must therefore outlive it and not be resized meanwhile.
PictureRows RowsOf(Bytes& pixels, int width, int height) {
  return {pixels.data(), static_cast<std::ptrdiff_t>(width) * 3, static_cast<std::uint32_t>(width),
          static_cast<std::uint32_t>(height)};
}

// The odd sizes leave partly filled MCUs at the right and bottom edges: with 16-pixel MCUs, 1203
// is 75 MCUs and 3 pixels. In the 2x2 cases libjpeg's default chroma upsampling also mixes in
// neighbouring rows, so a band that ignored the rows beyond its edge would show a seam. The
// restart interval of 3 doesn't divide the 40 MCUs of a 640 pixel row, so intervals end in the
// middle of rows.
TEST(JpegThreads, BandsDecodeToTheWholeDecodesPixels) {
  REQUIRE_IMAGEMAGICK();
  testsupport::TempDir dir;
  struct Case {
    const char* Name;
    int Width, Height;
    const char* Options;
  } cases[] = {
      {"4:4:4", 1203, 917, "-sampling-factor 1x1 -quality 92"},
      {"4:2:0", 1203, 917, "-sampling-factor 2x2 -quality 85"},
      {"4:2:2", 998, 1001, "-sampling-factor 2x1 -quality 90"},
      {"grey", 801, 1203, "-colorspace Gray -quality 90"},
      {"restart markers", 640, 1000, "-sampling-factor 2x2 -define jpeg:restart-interval=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes file = MakeJpeg(dir, c.Width, c.Height, c.Options);
    const Decoded whole = TurboDecode(file);
    ASSERT_TRUE(whole.Ok);
    for (unsigned threads : {1u, 2u, 5u}) {
      // The buffer starts with a filler value so that rows no band wrote stand out in the
      // comparison, instead of passing as black.
      Bytes pixels(whole.Pixels.size(), 0x5A);
      std::string problem;
      // One thread must answer Done as well: a single thread is no reason here to decline the
      // picture.
      ASSERT_EQ(DecodeJpegInBands(file.data(), file.size(), RowsOf(pixels, c.Width, c.Height),
                                  threads, problem),
                BandDecodeResult::Done)
          << problem;
      EXPECT_TRUE(pixels == whole.Pixels) << threads << " threads";
    }
  }
}

TEST(JpegThreads, ProgressiveIsLeftAloneAndDamageFails) {
  REQUIRE_IMAGEMAGICK();
  testsupport::TempDir dir;
  const int w = 900, h = 700;
  Bytes pixels(static_cast<std::size_t>(w) * h * 3);
  std::string problem;
  // A progressive file spreads each block's coefficients over several scans, so no single stretch
  // of it holds finished rows. The answer has to be NotSuited, which is kept apart from Failed
  // because the file itself is good.
  const Bytes progressive = MakeJpeg(dir, w, h, "-interlace JPEG");
  EXPECT_EQ(
      DecodeJpegInBands(progressive.data(), progressive.size(), RowsOf(pixels, w, h), 4, problem),
      BandDecodeResult::NotSuited);
  const Bytes good = MakeJpeg(dir, w, h, "-quality 90");
  // The buffer was sized for the full width, so even a decode that wrongly went ahead with w - 1
  // would have room for the real rows.
  EXPECT_EQ(DecodeJpegInBands(good.data(), good.size(), RowsOf(pixels, w - 1, h), 4, problem),
            BandDecodeResult::NotSuited)
      << "a size other than the header's";

  // Cut short: the band that reaches the end fails, whichever it is.
  const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 3 / 4));
  // Emptied first, so that the text looked for below can only come from this call.
  problem.clear();
  EXPECT_EQ(DecodeJpegInBands(cut.data(), cut.size(), RowsOf(pixels, w, h), 4, problem),
            BandDecodeResult::Failed);
  EXPECT_NE(problem.find("JPEG: "), std::string::npos) << problem;
  // A colour picture's two quantization tables hold 64 values each, so 100 bytes can't even carry
  // those: the cut falls inside the headers, not in the picture data.
  const Bytes header(good.begin(), good.begin() + 100);
  EXPECT_EQ(DecodeJpegInBands(header.data(), header.size(), RowsOf(pixels, w, h), 4, problem),
            BandDecodeResult::Failed);
  // A marker in the middle of the entropy-coded data.
  Bytes marked = good;
  // Within entropy-coded data a real 0xFF byte is followed by a stuffed 0x00, so 0xFF 0xD9 reads
  // as the end of the image. libjpeg alone only warns about such an early end and fills in the
  // missing blocks; the band decode must report it as a failure.
  marked[marked.size() / 2] = 0xFF;
  marked[marked.size() / 2 + 1] = 0xD9;
  EXPECT_EQ(DecodeJpegInBands(marked.data(), marked.size(), RowsOf(pixels, w, h), 4, problem),
            BandDecodeResult::Failed);
}

// One libjpeg encode of the whole picture as the stripes are made, with restart markers.
Bytes WholeEncode(Bytes& pixels, int width, int height, int quality, unsigned restartInterval) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer with malloc and may replace it as the file grows. The pointer
  // and size are final only after jpeg_finish_compress, and the caller has to free the buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  // The input colour space must be set before jpeg_set_defaults, which picks the file's colour
  // space and components from it.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // The bytes match only if both encoders use the same DCT. Of the qualities tested, 97 takes the
  // accurate one, and 50 and 92 the fast one.
  info.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
  // The defaults would halve the chroma resolution; factors of 1 for all three components give
  // 4:4:4, where an MCU is 8 x 8 pixels. The interval arithmetic in the test depends on that size.
  for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  // Counted in MCUs, not rows, and set after the defaults, which would put it back to 0.
  info.restart_interval = restartInterval;
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.next_scanline) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The reference without restart markers. With a null buffer and size 0, TurboJPEG allocates the
// output, which must go back through tjFree.
Bytes TurboEncode(Bytes& pixels, int width, int height, int quality) {
  tjhandle h = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(h, pixels.data(), width, 0, height, TJPF_BGR, &buffer, &size, TJSAMP_444,
                        quality, 0),
            0);
  Bytes out(buffer, buffer + size);
  tjFree(buffer);
  tjDestroy(h);
  return out;
}

TEST(JpegThreads, StripesAreOneEncodeWithRestartMarkers) {
  REQUIRE_IMAGEMAGICK();
  testsupport::TempDir dir;
  // The sizes probe the division into stripes: 64 x 2000 has 250 MCU rows for 16 threads, while
  // 2001 x 9 has only two, the second with a single real row, though 8 threads are offered.
  struct Case {
    int Width, Height, Quality;
    unsigned Threads;
  } cases[] = {{1203, 917, 92, 4}, {640, 1001, 97, 3}, {64, 2000, 50, 16}, {2001, 9, 92, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    Decoded source = TurboDecode(MakeJpeg(dir, c.Width, c.Height, "-quality 95"));
    ASSERT_TRUE(source.Ok);
    Bytes written;
    std::string problem;
    // The sink appends without a lock, so the test also depends on the stripes being handed over
    // one at a time and in file order, whichever is finished first.
    ASSERT_TRUE(EncodeJpegInStripes(
        RowsOf(source.Pixels, c.Width, c.Height), c.Quality, c.Threads,
        [&](const void* data, std::size_t count) {
          const auto* p = static_cast<const std::uint8_t*>(data);
          written.insert(written.end(), p, p + count);
          return true;
        },
        problem))
        << problem;
    const unsigned mcuRows = JpegStripeMcuRows(c.Width, c.Height, c.Threads);
    ASSERT_GT(mcuRows, 0u);
    // A stripe is one restart interval, so its length in MCUs is its MCU rows times the MCUs of a
    // row, rounded up: a width of 1203 gives (1203 + 7) / 8 = 151.
    const unsigned interval = mcuRows * ((c.Width + 7) / 8);
    EXPECT_TRUE(written == WholeEncode(source.Pixels, c.Width, c.Height, c.Quality, interval));
    const Decoded ours = TurboDecode(written);
    const Decoded plain = TurboDecode(TurboEncode(source.Pixels, c.Width, c.Height, c.Quality));
    ASSERT_TRUE(ours.Ok);
    // Restart markers reset the DC prediction but change no coefficient, so the pixels must equal
    // those of an encode without them, although the files differ.
    EXPECT_TRUE(ours.Pixels == plain.Pixels);
  }
  // ImageMagick reads the joined file to the same pixels.
  Decoded source = TurboDecode(MakeJpeg(dir, 1000, 800, "-quality 95"));
  const std::string path = dir.Path("striped.jpg");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::string problem;
  ASSERT_TRUE(EncodeJpegInStripes(
      RowsOf(source.Pixels, 1000, 800), 92, 6,
      [f](const void* data, std::size_t count) { return std::fwrite(data, 1, count, f) == count; },
      problem));
  // Closed before the file is read by name, since the last bytes may still be in the stdio buffer.
  std::fclose(f);
  // The bgr: output is raw samples without a header, so it can be compared directly with the
  // decoded pixels.
  ASSERT_TRUE(testsupport::Shell("convert " + Quote(path) +
                                 " -depth 8 bgr:" + Quote(dir.Path("striped.bgr"))));
  EXPECT_TRUE(testsupport::ReadFileBytes(dir.Path("striped.bgr")) ==
              TurboDecode(testsupport::ReadFileBytes(path)).Pixels);
}

// Stripes that wait for rows decoded by bands run as the encode's leading tasks: a stripe only
// waits for bands under way, so one thread, two or five all end, with the bytes of an encode
// of the decoded picture.
TEST(JpegThreads, StripesWaitingForBandsOfTheLeadEndOnAnyThreads) {
  REQUIRE_IMAGEMAGICK();
  testsupport::TempDir dir;
  const int w = 1203, h = 917;
  const Bytes file = MakeJpeg(dir, w, h, "-sampling-factor 2x2 -quality 90");
  Decoded whole = TurboDecode(file);
  ASSERT_TRUE(whole.Ok);
  // The picture is always divided for 4 threads while `workers` varies. The division decides where
  // the restart markers go, so it has to stay fixed for the results to be compared byte for byte.
  auto encode = [&](Bytes& pixels, const StripeRowsReady& ready, const LeadingTasks* lead,
                    unsigned workers) {
    Bytes written;
    std::string problem;
    const bool ok = EncodeJpegInStripes(
        RowsOf(pixels, w, h), 92, 4,
        [&](const void* data, std::size_t count) {
          const auto* p = static_cast<const std::uint8_t*>(data);
          written.insert(written.end(), p, p + count);
          return true;
        },
        problem, ready, workers, lead);
    EXPECT_TRUE(ok) << problem;
    return written;
  };
  const Bytes expected = encode(whole.Pixels, nullptr, nullptr, 4);
  for (unsigned threads : {1u, 2u, 5u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SetWorkThreads(threads);
    Bytes pixels(whole.Pixels.size(), 0);
    std::mutex lock;
    std::condition_variable told;
    std::map<std::uint32_t, std::uint32_t> in;  // band's first row -> rows in up to
    // The callback is a plain function pointer, so its lambda can't capture; the map reaches it
    // through the context pointer.
    const BandProgress progress{[](void* context, std::uint32_t first, std::uint32_t upTo) {
                                  auto* self = static_cast<decltype(&in)>(context);
                                  (*self)[first] = upTo;
                                },
                                &in};
    JpegBandTasks bands;
    std::string problem;
    // The progress is told under the lock the stripes wait with.
    struct Locked {
      std::mutex* Lock;
      std::condition_variable* Told;
      const BandProgress* Inner;
    } locked{&lock, &told, &progress};
    const BandProgress lockedProgress{[](void* context, std::uint32_t first, std::uint32_t upTo) {
                                        auto* l = static_cast<Locked*>(context);
                                        {
                                          // The map changes under the mutex the waiting stripes
                                          // check it with, so a stripe can't miss news that
                                          // arrives between its check and its sleep. The lock is
                                          // dropped before notify_all, so a woken stripe can take
                                          // it at once.
                                          std::lock_guard<std::mutex> hold(*l->Lock);
                                          l->Inner->RowsIn(l->Inner->Context, first, upTo);
                                        }
                                        l->Told->notify_all();
                                      },
                                      &locked};
    // Plan only prepares the bands; the decoding happens in Run, which the encode calls through
    // `lead`. Done here means that the file can be divided.
    ASSERT_EQ(
        bands.Plan(file.data(), file.size(), RowsOf(pixels, w, h), 2, problem, &lockedProgress),
        BandDecodeResult::Done)
        << problem;
    ASSERT_EQ(bands.Count(), 2u);
    const LeadingTasks lead{bands.Count(), [&](std::size_t band) { bands.Run(band); }};
    // Tells whether rows first to last are all in, hopping from band to band; the caller must hold
    // the lock. With {0: 400, 464: 917}, rows 300 to 500 step to 400 and stop there, as band 0 is
    // not further. Once band 0 reaches 464 the walk goes on to 917 and succeeds.
    auto covered = [&](std::uint32_t first, std::uint32_t last) {
      for (std::uint32_t row = first; row < last;) {
        // upper_bound finds the first band that starts after `row`, so the one before it is the
        // last that could hold the row. If there is none before it, no band has reported from that
        // far up yet.
        auto band = in.upper_bound(row);
        if (band == in.begin()) return false;
        --band;
        if (band->second <= row) return false;
        row = band->second;
      }
      return true;
    };
    // A stripe that waited for bands nobody runs would wait forever: a bound tells it.
    const StripeRowsReady ready = [&](std::uint32_t first, std::uint32_t last) {
      std::unique_lock<std::mutex> hold(lock);
      // On timeout wait_for returns what the condition says at that moment, so a stuck stripe
      // answers false and the test fails after 5 seconds instead of hanging. `last` is clipped
      // because no band reports rows beyond the picture: 115 whole MCU rows would end at 920, not
      // 917.
      return told.wait_for(hold, std::chrono::seconds(5),
                           [&] { return covered(first, std::min<std::uint32_t>(last, h)); });
    };
    const Bytes written = encode(pixels, ready, &lead, threads);
    // Asked only after the encode has returned, when the bands it ran as leading tasks are over.
    EXPECT_EQ(bands.Outcome(problem), BandDecodeResult::Done) << problem;
    EXPECT_TRUE(pixels == whole.Pixels);
    EXPECT_TRUE(written == expected);
  }
  SetWorkThreads(0);
}

// Stripes made in blocks of their own are the file of the whole picture's stripes, each row
// made once; a stripe whose rows are not made fails the encode.
TEST(JpegThreads, StripesMadeInBlocksOfTheirOwnAreThePicturesStripes) {
  REQUIRE_IMAGEMAGICK();
  testsupport::TempDir dir;
  const int w = 1001, h = 931;
  Decoded source = TurboDecode(MakeJpeg(dir, w, h, "-quality 95"));
  ASSERT_TRUE(source.Ok);
  // The returned sink holds a reference to `into`, so the vector must live until the encode is
  // done.
  auto collect = [](Bytes& into) {
    return [&into](const void* data, std::size_t count) {
      const auto* p = static_cast<const std::uint8_t*>(data);
      into.insert(into.end(), p, p + count);
      return true;
    };
  };
  Bytes whole, made;
  std::string problem;
  ASSERT_TRUE(EncodeJpegInStripes(RowsOf(source.Pixels, w, h), 90, 4, collect(whole), problem));
  std::vector<int> times(h, 0);
  std::mutex lock;
  const StripeRowsMade make = [&](std::uint32_t first, std::uint32_t last,
                                  const PictureRows& into) {
    for (std::uint32_t y = first; y < last; ++y) {
      // Row 0 of the block is the picture's row `first`, hence y - first on one side and y on the
      // other.
      std::memcpy(into.Row(y - first), source.Pixels.data() + std::size_t{y} * w * 3,
                  std::size_t{w} * 3);
      // Stripes may be made on several threads. The copies need no lock, as they go to separate
      // blocks, but the counters do: should a row be made twice, both threads would touch the same
      // counter.
      std::lock_guard<std::mutex> hold(lock);
      ++times[y];
    }
    return true;
  };
  ASSERT_TRUE(EncodeJpegStripesAsMade(w, h, 90, 4, collect(made), problem, make, 3, nullptr))
      << problem;
  EXPECT_TRUE(made == whole);
  // There are h counters, so h of them equal to 1 rules out both skipped and repeated rows.
  EXPECT_EQ(std::count(times.begin(), times.end(), 1), h) << "each row made once";

  Bytes failed;
  // Only the stripe that starts at row 0 claims to be made; a later one refuses, which must fail
  // the encode as a whole.
  const StripeRowsMade refuse = [](std::uint32_t first, std::uint32_t, const PictureRows&) {
    return first == 0;
  };
  EXPECT_FALSE(EncodeJpegStripesAsMade(w, h, 90, 4, collect(failed), problem, refuse, 3, nullptr));
  EXPECT_NE(problem.find("not made"), std::string::npos) << problem;
}

TEST(JpegThreads, StripesStayWithinTheRestartIntervalAndStopOnAFailedWrite) {
  // 16383 pixels make 2048 MCUs a row: 31 rows of them fill the 16-bit interval.
  const unsigned rows = JpegStripeMcuRows(16383, 60000, 4);
  EXPECT_GE(rows, 1u);
  // A 32nd row would make 32 * 2048 = 65536, one more than the restart interval field can hold.
  // Sharing out the 7500 MCU rows among 4 threads alone would give 1875 rows a stripe, so it is
  // the field that limits them here.
  EXPECT_LE(rows * 2048u, 65535u);
  EXPECT_EQ(JpegStripeMcuRows(1000, 8, 8), 0u) << "one MCU row is one stripe";
  EXPECT_EQ(JpegStripeMcuRows(1000, 1000, 1), 0u);

  Bytes pixels(static_cast<std::size_t>(500) * 400 * 3, 0x80);
  int calls = 0;
  std::string problem;
  // The sink accepts the first write and refuses the second, so exactly two calls show that the
  // encode stopped at the refusal.
  EXPECT_FALSE(EncodeJpegInStripes(
      RowsOf(pixels, 500, 400), 90, 4, [&](const void*, std::size_t) { return ++calls < 2; },
      problem));
  EXPECT_EQ(calls, 2) << "no write after the one that failed";
}

// The info is read from the file's start; headers reaching past it still give the size.
TEST(JpegThreads, InfoOfAFileWhoseHeadersReachFarIn) {
  REQUIRE_IMAGEMAGICK();
  testsupport::TempDir dir;
  Bytes file = MakeJpeg(dir, 64, 48, "-quality 90");
  ASSERT_GT(file.size(), 2u);
  // Five comments of 64 KiB each after the start marker: 320 KiB before the frame header.
  Bytes comments;
  for (int i = 0; i < 5; ++i) {
    // The length field counts its own two bytes, so 0xFFFF leaves 65533 bytes of text.
    comments.insert(comments.end(), {0xFF, 0xFE, 0xFF, 0xFF});
    comments.insert(comments.end(), 65533, 'c');
  }
  file.insert(file.begin() + 2, comments.begin(), comments.end());
  const std::string path = dir.Path("far.jpg");
  testsupport::WriteFileBytes(path, file);
  ImageDescriptor d{};
  ASSERT_EQ(ReadJpegInfo(d, path.c_str()), IMG_OK) << CodecProblem();
  EXPECT_EQ(d.Width, 64);
  EXPECT_EQ(d.Height, 48);
  EXPECT_EQ(d.FileSize, file.size());
}

// The slots, codec options and width limit are global, so they are reset before and after each
// test to keep one test's settings out of the next.
class JpegPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImageStore();
    ResetCodecOptions();
    SetImageWidthLimit(LARGE_IMAGE_WIDTH);
  }
  void TearDown() override {
    ResetImageStore();
    ResetCodecOptions();
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
  }
  // Loads path into slot as a conversion does (info, block, load); the slot's block as bytes.
  static bool Prepare(std::uint8_t slot, const std::string& path) {
    // The steps depend on each other: the descriptor is cleared before its sink is set, and the
    // info supplies the size that the block is allocated for.
    CurrentSlot = slot;
    ImageDescriptor& d = ImageSlots[slot].Descriptor;
    ClearDescriptor(d);
    d.Sink = PutRow;
    return ReadJpegInfo(d, path.c_str()) == IMG_OK && AllocSlotPixels(d);
  }
  static Bytes Block(std::uint8_t slot) {
    const ImageSlot& s = ImageSlots[slot];
    // The bytes are copied while the block is locked, as the pointer is meant for use only up to
    // MemUnlock.
    const std::uint8_t* p = MemLock(s.Pixels);
    Bytes out(p, p + static_cast<std::size_t>(s.Stride) * s.Height);
    MemUnlock(s.Pixels);
    return out;
  }
};

TEST_F(JpegPairTest, BothEyesAtOnceAreTheEyesOneByOne) {
  REQUIRE_IMAGEMAGICK();
  testsupport::TempDir dir;
  const std::string left = dir.Path("left.jpg"), right = dir.Path("right.jpg");
  MakeJpeg(dir, 1800, 1300, "-sampling-factor 2x2 -quality 90");
  std::rename(dir.Path("made.jpg").c_str(), left.c_str());
  // The right eye is shifted by 9 pixels and saved at another quality, so eyes loaded into the
  // wrong slots would be noticed.
  MakeJpeg(dir, 1800, 1300, "-roll +9+0 -quality 93");
  std::rename(dir.Path("made.jpg").c_str(), right.c_str());

  Bytes expected[2];
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    ASSERT_TRUE(Prepare(slot, slot == SLOT_LEFT ? left : right));
    ASSERT_EQ(LoadJpeg(ImageSlots[slot].Descriptor, (slot == SLOT_LEFT ? left : right).c_str()),
              IMG_OK);
    expected[slot] = Block(slot);
  }
  // Drops the blocks of the single loads, so the pair load can't pass on pixels that were already
  // there.
  ResetImageStore();
  CodecOptions.PictureThreads = 6;
  ASSERT_TRUE(Prepare(SLOT_LEFT, left));
  ASSERT_TRUE(Prepare(SLOT_RIGHT, right));
  ASSERT_EQ(LoadJpegPair(SLOT_LEFT, left.c_str(), SLOT_RIGHT, right.c_str()), IMG_OK);
  EXPECT_TRUE(Block(SLOT_LEFT) == expected[SLOT_LEFT]);
  EXPECT_TRUE(Block(SLOT_RIGHT) == expected[SLOT_RIGHT]);

  // Not taken for a picture too small, nor when a file is damaged.
  CodecOptions.PictureThreads = 1;
  EXPECT_NE(LoadJpegPair(SLOT_LEFT, left.c_str(), SLOT_RIGHT, right.c_str()), IMG_OK);
  CodecOptions.PictureThreads = 6;
  // Only the right file is cut; the left one is still whole, yet the pair must not be reported as
  // loaded.
  Bytes cut = testsupport::ReadFileBytes(right);
  cut.resize(cut.size() / 2);
  testsupport::WriteFileBytes(right, cut);
  EXPECT_NE(LoadJpegPair(SLOT_LEFT, left.c_str(), SLOT_RIGHT, right.c_str()), IMG_OK);
}

}  // namespace
