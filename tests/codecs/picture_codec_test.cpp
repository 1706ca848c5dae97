// The value codecs: readers decode files made by Pillow to Pillow's pixels (EXIF orientations
// included), whether read whole or a few rows at a time, and read each file once; Pillow reads
// what the savers write, 24-bit and 8-bit from the indices handed in; a large JPEG's bytes do not
// depend on the threads; failures name the file and the cause.
#include "codecs/picture_codec.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codecs/file_io.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace {

using testsupport::Bytes;
using testsupport::Quote;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Built from the source folder's path, so the tests find the script whatever the working directory
// is. It is called in two ways: "make" writes a test picture and "decode" turns a picture into raw
// pixels.
const std::string SCRIPT = std::string(ORVANEL_SOURCE_DIR) + "/tests/codecs/pillow_pictures.py";

// The static keeps the answer, so Python is started once per test process and not once per test.
// It asks the same interpreter that the helpers below run.
bool HavePillow() {
  static const bool have = testsupport::Shell("/usr/bin/python3 -c 'import PIL' 2>/dev/null");
  return have;
}
// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would go on.
#define REQUIRE_PILLOW() \
  if (!HavePillow()) GTEST_SKIP() << "no Pillow for /usr/bin/python3"

// Width, height and the pixels as red, green, blue.
struct Rgb {
  // The defaults double as the sign of a failed decoding: PillowDecode then answers no size and no
  // pixels, and its callers check for empty Pixels before they compare.
  std::uint32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;
};

// Pillow's decoding of path ("path#1": its second picture).
Rgb PillowDecode(const std::string& path) {
  // One folder for the whole process, apart from the tests' own folders, so that listings of those
  // are not disturbed. Each call overwrites the raw file, which is read in full before returning.
  static const TempDir scratch;
  const std::string raw = scratch.Path("pillow.raw");
  Rgb rgb;
  if (!testsupport::Shell("/usr/bin/python3 " + Quote(SCRIPT) + " decode " + Quote(path) + " " +
                          Quote(raw))) {
    return rgb;
  }
  std::ifstream in(raw, std::ios::binary);
  in >> rgb.Width >> rgb.Height;
  // Skips the single separator after the height, which the formatted read leaves in place. Without
  // it the pixels would start one byte early and every channel would be shifted.
  in.get();
  // Widened before multiplying, so that the product is not computed in 32 bits.
  rgb.Pixels.resize(std::size_t{rgb.Width} * rgb.Height * 3);
  in.read(reinterpret_cast<char*>(rgb.Pixels.data()),
          static_cast<std::streamsize>(rgb.Pixels.size()));
  return rgb;
}

// Returns nothing because ASSERT_TRUE requires it. A failure leaves only this helper and the
// calling test goes on, so the tests also check what they then decode. The kind is passed unquoted
// and must be a plain word.
void PillowMake(const std::string& kind, int width, int height, int seed, const std::string& path) {
  ASSERT_TRUE(testsupport::Shell("/usr/bin/python3 " + Quote(SCRIPT) + " make " + kind + " " +
                                 std::to_string(width) + " " + std::to_string(height) + " " +
                                 std::to_string(seed) + " " + Quote(path)))
      << kind;
}

// An Image row holds blue, green, red, and the order is turned round here to match Pillow's. Going
// through Row(y) gives the rows top first, however they lie in memory.
Rgb RgbOf(const Image& image) {
  Rgb rgb{image.Width(), image.Height(), {}};
  for (std::uint32_t y = 0; y < image.Height(); ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < image.Width(); ++x) {
      rgb.Pixels.push_back(row[3 * x + 2]);
      rgb.Pixels.push_back(row[3 * x + 1]);
      rgb.Pixels.push_back(row[3 * x]);
    }
  }
  return rgb;
}

// The largest difference of one channel; 999 when the sizes differ.
int MaxDifference(const Rgb& a, const Rgb& b) {
  // A channel can differ by 255 at most, so 999 exceeds every tolerance in use. Two empty pictures
  // compare as equal, which is why callers first make sure that Pillow's has pixels.
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size()) return 999;
  int most = 0;
  for (std::size_t i = 0; i < a.Pixels.size(); ++i) {
    most = std::max(most, std::abs(a.Pixels[i] - b.Pixels[i]));
  }
  return most;
}

// A picture with edges and gradients in every channel.
Image Pattern(std::uint32_t width, std::uint32_t height, int seed) {
  // Blue climbs by 23 every 3 columns and every 5 rows, green changes smoothly, and red gains 90
  // in every other band of 8 rows. Sums above 255 wrap round, which adds hard edges. The seed
  // shifts blue and green only.
  Image image = Image::Make(width, height).Value();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>((x / 3 + y / 5) * 23 + seed);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 3 + x + seed * 7);
      row[3 * x + 2] = static_cast<std::uint8_t>(x * 5 + ((y / 8) % 2) * 90);
    }
  }
  return image;
}

// Goes by the text after the last dot, in lower case only; anything not listed counts as JPEG. The
// name must contain a dot, since substr throws when rfind finds none.
const PictureCodec* CodecForName(const std::string& file) {
  const std::string ext = file.substr(file.rfind('.'));
  if (ext == ".tga") return &TARGA_CODEC;
  if (ext == ".bmp") return &BITMAP_CODEC;
  if (ext == ".gif") return &GIF_CODEC;
  if (ext == ".pcx") return &PCX_CODEC;
  if (ext == ".png") return &PNG_CODEC;
  if (ext == ".webp") return &WEBP_CODEC;
  if (ext == ".mpo") return &MPO_CODEC;
  return &JPEG_CODEC;
}

TEST(PictureCodecs, ReadersDecodePillowFilesToPillowsPixels) {
  REQUIRE_PILLOW();
  TempDir dir;
  struct Case {
    const char* Kind;
    const char* File;
    // Lossless formats must match exactly. JPEG gets 3 steps per channel, because two decoders may
    // round the same data differently.
    int Tolerance;
  };
  const Case cases[] = {
      {"tga", "a.tga", 0},
      {"tgarle", "b.tga", 0},
      {"tgapalette", "c.tga", 0},
      {"bmp", "d.bmp", 0},
      {"bmppalette", "e.bmp", 0},
      {"gif", "f.gif", 0},
      {"gifinterlaced", "g.gif", 0},
      {"pcx", "h.pcx", 0},
      {"pcxpalette", "i.pcx", 0},
      {"pngrgb", "j.png", 0},
      {"pnginterlaced", "k.png", 0},
      {"pngpalette", "l.png", 0},
      {"webplossless", "m.webp", 0},
      {"webpanimated", "n.webp", 0},
      {"jpeg420", "o.jpg", 3},
      {"jpegorientation2", "o2.jpg", 3},
      {"jpegorientation3", "o3.jpg", 3},
      {"jpegorientation4", "o4.jpg", 3},
      {"jpegorientation5", "o5.jpg", 3},
      {"jpegorientation6", "o6.jpg", 3},
      {"jpegorientation7", "o7.jpg", 3},
      {"jpegorientation8", "o8.jpg", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    const std::string path = dir.Path(c.File);
    // Odd sizes: rows not a multiple of 4 bytes, partial chroma blocks, turned pictures not square.
    PillowMake(c.Kind, 37, 23, 5, path);
    const Rgb pillow = PillowDecode(path);
    ASSERT_FALSE(pillow.Pixels.empty());
    const PictureCodec& codec = *CodecForName(c.File);
    // Whole, straight into an Image.
    Result<Image> whole = LoadPicture(codec, Source{path}, LoadOptions{});
    ASSERT_TRUE(whole.Ok()) << whole.Failure().Text();
    EXPECT_LE(MaxDifference(RgbOf(whole.Value()), pillow), c.Tolerance) << "whole";
    // A few rows at a time, in order.
    auto reader = OpenPicture(codec, Source{path}, LoadOptions{});
    ASSERT_TRUE(reader.Ok()) << reader.Failure().Text();
    PictureReader& r = *reader.Value();
    Image rows = Image::Make(r.Info().Width, r.Info().Height).Value();
    for (std::uint32_t y = 0; y < rows.Height(); y += 7) {
      // The last block is shorter: 23 rows come as 7, 7, 7 and 2.
      const std::uint32_t count = std::min<std::uint32_t>(7, rows.Height() - y);
      // The stride is negative because an Image keeps its bottom row first in memory: the row
      // below y in the picture lies one stride before it. The reader keeps its own position, so
      // the calls must go from top to bottom.
      Result<void> read =
          r.ReadRows({rows.Row(y), -static_cast<std::ptrdiff_t>(rows.Stride())}, count);
      ASSERT_TRUE(read.Ok()) << read.Failure().Text();
    }
    EXPECT_LE(MaxDifference(RgbOf(rows), pillow), c.Tolerance) << "in chunks";
  }
}

// Upright single-scan JPEG files stream their rows (at the library's scale too); progressive ones
// are decoded whole: either way the rows are those of one whole decode, byte for byte.
TEST(PictureCodecs, JpegRowsAFewAtATimeAreTheWholeDecodesRows) {
  REQUIRE_PILLOW();
  TempDir dir;
  const char* kinds[] = {"jpeg420", "jpeg444", "jpeggrey", "jpegprogressive"};
  for (const char* kind : kinds) {
    const std::string path = dir.Path(std::string(kind) + ".jpg");
    PillowMake(kind, 203, 151, 2, path);
    // Each kind is read at its own size and then with a requested width of 60, so that streaming
    // is compared with the whole decode when the picture is scaled too.
    for (std::uint32_t resize : {0u, 60u}) {
      SCOPED_TRACE(std::string(kind) + " resize " + std::to_string(resize));
      LoadOptions options;
      options.ResizeWidth = resize;
      Result<Image> whole = LoadPicture(JPEG_CODEC, Source{path}, options);
      ASSERT_TRUE(whole.Ok()) << whole.Failure().Text();
      auto reader = OpenPicture(JPEG_CODEC, Source{path}, options);
      ASSERT_TRUE(reader.Ok());
      // Sized from the whole decode and not from the file, since a resize changes both dimensions.
      Image rows = Image::Make(whole.Value().Width(), whole.Value().Height()).Value();
      for (std::uint32_t y = 0; y < rows.Height(); y += 7) {
        const std::uint32_t count = std::min<std::uint32_t>(7, rows.Height() - y);
        ASSERT_TRUE(
            reader.Value()
                ->ReadRows({rows.Row(y), -static_cast<std::ptrdiff_t>(rows.Stride())}, count)
                .Ok());
      }
      // No tolerance here: both sides come from the same codec, so even a difference of one step
      // means that streaming took another path to the pixels.
      EXPECT_EQ(MaxDifference(RgbOf(rows), RgbOf(whole.Value())), 0);
    }
  }
}

// Tiny pictures in every orientation, and a 1 x 1 file whose blocks hold more than their mean
// (once streamed at the library's 1/8 scale): the rows read two at a time, the whole read and
// Pillow's upright decoding agree.
TEST(PictureCodecs, TinyJpegPicturesReadAlikeInEveryOrientation) {
  REQUIRE_PILLOW();
  TempDir dir;
  // The stored file comes first, and 8 orientations in 4 sizes add 32 made ones. Sizes such as 1 x
  // 3 and 3 x 1 reveal swapped width and height at once.
  std::vector<std::string> paths = {
      std::string(ORVANEL_SOURCE_DIR) +
      "/tests/regressions/files/jpeg-1x1-rows-streamed-at-one-eighth.jpg"};
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 3}, {3, 1}, {5, 7}};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (const auto& [width, height] : sizes) {
      paths.push_back(dir.Path("o" + std::to_string(orientation) + "-" + std::to_string(width) +
                               "x" + std::to_string(height) + ".jpg"));
      PillowMake("jpegorientation" + std::to_string(orientation), width, height, 3, paths.back());
    }
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Rgb pillow = PillowDecode(path);
    ASSERT_FALSE(pillow.Pixels.empty());
    Result<Image> whole = LoadPicture(JPEG_CODEC, Source{path}, LoadOptions{});
    ASSERT_TRUE(whole.Ok()) << whole.Failure().Text();
    EXPECT_LE(MaxDifference(RgbOf(whole.Value()), pillow), 3) << "whole";
    auto reader = OpenPicture(JPEG_CODEC, Source{path}, LoadOptions{});
    ASSERT_TRUE(reader.Ok()) << reader.Failure().Text();
    // The size is taken from the reader, as orientations 5 to 8 turn the picture on its side: a
    // stored 5 x 7 is delivered as 7 x 5.
    Image rows = Image::Make(reader.Value()->Info().Width, reader.Value()->Info().Height).Value();
    for (std::uint32_t y = 0; y < rows.Height(); y += 2) {
      const std::uint32_t count = std::min<std::uint32_t>(2, rows.Height() - y);
      Result<void> read = reader.Value()->ReadRows(
          {rows.Row(y), -static_cast<std::ptrdiff_t>(rows.Stride())}, count);
      ASSERT_TRUE(read.Ok()) << read.Failure().Text();
    }
    EXPECT_LE(MaxDifference(RgbOf(rows), pillow), 3) << "in chunks";
    // Stricter than the comparison with Pillow: the two ways of reading must agree exactly with
    // each other.
    EXPECT_EQ(MaxDifference(RgbOf(rows), RgbOf(whole.Value())), 0) << "in chunks";
  }
}

TEST(PictureCodecs, MpoPicturesComeFromOneReadOfTheFile) {
  REQUIRE_PILLOW();
  TempDir dir;
  const std::string path = dir.Path("pair.mpo");
  PillowMake("mpo", 48, 32, 2, path);
  const Bytes file = ReadFileBytes(path);
  // The source carries a pointer to the bytes along with the path, so the vector must stay alive
  // and unchanged while the source is in use.
  const Source source{path, file.data(), file.size()};
  for (unsigned picture : {0u, 1u}) {
    SCOPED_TRACE(picture);
    LoadOptions options;
    options.Picture = picture;
    // The counter only grows, so the difference is what this one load has read. The 4096 bytes of
    // leeway allow for small reads that have nothing to do with the picture.
    const std::uint64_t before = testsupport::BytesReadSoFar();
    Result<Image> image = LoadPicture(MPO_CODEC, source, options);
    EXPECT_LE(testsupport::BytesReadSoFar() - before, 4096u)
        << "the bytes in memory are not read again";
    ASSERT_TRUE(image.Ok()) << image.Failure().Text();
    // Both sides count from 0 here: "#0" and Picture 0 are the first picture.
    const Rgb pillow = PillowDecode(path + "#" + std::to_string(picture));
    EXPECT_LE(MaxDifference(RgbOf(image.Value()), pillow), 3);
  }
  LoadOptions third;
  // Index 2 asks for a third picture. The message counts from one, so it speaks of picture 3.
  third.Picture = 2;
  Result<Image> none = LoadPicture(MPO_CODEC, source, third);
  ASSERT_FALSE(none.Ok());
  EXPECT_EQ(none.Code(), IMG_ERR_FORMAT);
  EXPECT_EQ(none.Failure().Cause, "the file holds 2 pictures, not a picture 3");
}

// The header and the rows come from one open: the file's bytes are read about once, also for a
// bottom-up run-length Targa read top first and a turned JPEG.
TEST(PictureCodecs, EachFileIsReadOnce) {
  REQUIRE_PILLOW();
  TempDir dir;
  const std::pair<const char*, const char*> files[] = {
      {"tgarle", "a.tga"}, {"bmp", "b.bmp"}, {"jpegorientation6", "c.jpg"}, {"pngrgb", "d.png"},
      {"gif", "e.gif"},    {"pcx", "f.pcx"}, {"webplossless", "g.webp"},    {"mpo", "h.mpo"},
  };
  for (const auto& [kind, name] : files) {
    SCOPED_TRACE(kind);
    const std::string path = dir.Path(name);
    PillowMake(kind, 700, 500, 3, path);
    // Taken before the counter is noted, because ReadFileBytes reads the file as well and would
    // otherwise be counted as the codec's work.
    const std::uint64_t size = ReadFileBytes(path).size();
    const std::uint64_t before = testsupport::BytesReadSoFar();
    auto reader = OpenPicture(*CodecForName(name), Source{path}, LoadOptions{});
    ASSERT_TRUE(reader.Ok()) << reader.Failure().Text();
    Image image = Image::Make(reader.Value()->Info().Width, reader.Value()->Info().Height).Value();
    ASSERT_TRUE(reader.Value()->ReadRows(RowsOf(image), image.Height()).Ok());
    // Allows a tenth more and one 64 KB block. The 24-bit bitmap has 700 x 500 x 3 = 1050000 bytes
    // of pixels, so about 1.2 million may be read, while going through it twice would take 2.1
    // million.
    EXPECT_LE(testsupport::BytesReadSoFar() - before, size + size / 10 + 65536);
  }
}

TEST(PictureCodecs, PillowReadsWhatTheSaversWrite) {
  REQUIRE_PILLOW();
  TempDir dir;
  const Image picture = Pattern(45, 31, 4);
  // The 8-bit form: a palette of 64 entries, indices from the picture's own values.
  IndexedColours colours;
  // Only the first 64 entries belong to the palette. The loop below fills all 256, but the indices
  // are taken modulo 64 and so stay within Count.
  colours.Count = 64;
  for (int i = 0; i < 256; ++i) {
    colours.Palette[i] = {static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(255 - i * 3),
                          static_cast<std::uint8_t>((i * 37) % 256)};
  }
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    for (std::uint32_t x = 0; x < picture.Width(); ++x) {
      // One byte per pixel, top row first and without padding, so pixel (x, y) is found at y *
      // width + x.
      colours.Indices.push_back(static_cast<std::uint8_t>((picture.Row(y)[3 * x] + x) % 64));
    }
  }
  // What a file saved from the indices should show: each index replaced by its palette colour. It
  // differs from the picture, so a saver that ignored the indices would be caught.
  Image indexedPicture = Image::Make(picture.Width(), picture.Height()).Value();
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    for (std::uint32_t x = 0; x < picture.Width(); ++x) {
      const PaletteEntry& c = colours.Palette[colours.Indices[y * picture.Width() + x]];
      std::uint8_t* p = indexedPicture.Row(y) + 3 * x;
      p[0] = c.Blue;
      p[1] = c.Green;
      p[2] = c.Red;
    }
  }
  struct Case {
    const char* File;
    bool Indexed;
    int Tolerance;
  };
  const Case cases[] = {
      {"a.tga", false, 0}, {"b.tga", true, 0},   {"c.bmp", false, 0}, {"d.bmp", true, 0},
      {"e.gif", true, 0},  {"f.pcx", false, 0},  {"g.pcx", true, 0},  {"h.png", false, 0},
      {"i.png", true, 0},  {"j.webp", false, 0}, {"k.webp", true, 0}, {"l.jpg", false, 40},
      {"m.jpg", true, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    SaveOptions options;
    // The savers receive the same picture either way. With Colours set, the file must show the
    // palette colours of the indices and not the picture's own pixels. The option holds only a
    // pointer, so colours must outlive the call.
    if (c.Indexed) options.Colours = &colours;
    const std::string path = dir.Path(c.File);
    Result<void> saved = SavePicture(*CodecForName(c.File), picture, options, Target{path});
    ASSERT_TRUE(saved.Ok()) << saved.Failure().Text();
    const Rgb expected = RgbOf(c.Indexed ? indexedPicture : picture);
    EXPECT_LE(MaxDifference(PillowDecode(path), expected), c.Tolerance);
  }
  // One file per case and nothing else. Pillow's raw output does not count, since it goes to a
  // folder of its own.
  EXPECT_EQ(dir.Files().size(), std::size(cases)) << "no temporary is left";
}

// Stripes and restart intervals follow the picture's size only.
TEST(PictureCodecs, LargeJpegBytesAndPixelsDoNotDependOnThreads) {
  TempDir dir;
  const Image picture = Pattern(2560, 1640, 9);  // 4.2 Mpx
  Bytes first;
  for (unsigned threads : {1u, 2u, 5u}) {
    SCOPED_TRACE(threads);
    SaveOptions options;
    options.Threads = threads;
    const std::string path = dir.Path("t" + std::to_string(threads) + ".jpg");
    ASSERT_TRUE(SavePicture(JPEG_CODEC, picture, options, Target{path}).Ok());
    const Bytes bytes = ReadFileBytes(path);
    // The file made with one thread becomes the reference for the other two, so 1 must stay first
    // in the list.
    if (first.empty()) {
      first = bytes;
      int markers = 0;
      for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        // Restart markers are 0xFF followed by 0xD0 to 0xD7. In coded JPEG data a plain 0xFF is
        // followed by 0x00, so such a pair marks the start of a new interval. Finding none would
        // mean that the picture was not large enough to be split, and the comparison would prove
        // nothing.
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7) ++markers;
      }
      EXPECT_GT(markers, 0) << "encoded in stripes";
    } else {
      EXPECT_TRUE(bytes == first) << "the file differs from the one of 1 thread";
    }
  }
  Rgb decoded[2];
  for (int i = 0; i < 2; ++i) {
    LoadOptions options;
    // The same file is decoded with one thread and with five; any seam between parts decoded
    // separately would show as a difference.
    options.Threads = i == 0 ? 1 : 5;
    options.WidthLimit = 16383;
    Result<Image> image = LoadPicture(JPEG_CODEC, Source{dir.Path("t1.jpg")}, options);
    ASSERT_TRUE(image.Ok()) << image.Failure().Text();
    decoded[i] = RgbOf(image.Value());
  }
  EXPECT_EQ(MaxDifference(decoded[0], decoded[1]), 0) << "bands decode as one";
  EXPECT_LE(MaxDifference(decoded[0], RgbOf(picture)), 40);
}

TEST(PictureCodecs, StreamedWritersWriteTheSaversFiles) {
  TempDir dir;
  const Image picture = Pattern(33, 17, 2);
  for (const PictureCodec* codec : {&TARGA_CODEC, &BITMAP_CODEC}) {
    SCOPED_TRACE(codec->Name);
    const std::string whole = dir.Path("whole"), streamed = dir.Path("streamed");
    ASSERT_TRUE(SavePicture(*codec, picture, {}, Target{whole}).Ok());
    auto writer = codec->CreateWriter(picture.Width(), picture.Height(), {}, Target{streamed});
    ASSERT_TRUE(writer.Ok()) << writer.Failure().Text();
    PictureWriter& w = *writer.Value();
    for (std::uint32_t k = 0; k < picture.Height(); ++k) {
      // The writer decides the order of its rows. When it wants the bottom first, the 17 rows are
      // handed over as 16, 15 and so on down to 0.
      const std::uint32_t y = w.BottomFirst() ? picture.Height() - 1 - k : k;
      // A stride of 0 is enough for one row, as there is no next row to step to. The cast is
      // needed because the block of rows holds a pointer to bytes that may be changed.
      ASSERT_TRUE(w.WriteRows({const_cast<std::uint8_t*>(picture.Row(y)), 0}, 1).Ok());
    }
    ASSERT_TRUE(w.Finish().Ok());
    EXPECT_EQ(ReadFileBytes(streamed), ReadFileBytes(whole));
    // Rows by position read back what was written.
    auto reader = OpenPicture(*codec, Source{streamed}, {});
    ASSERT_TRUE(reader.Ok());
    ASSERT_TRUE(reader.Value()->RandomAccess());
    Image rows = Image::Make(picture.Width(), 3).Value();
    // Positions count from the top of the picture, even when the file stores its bottom row first.
    // Rows 9 to 11 are asked for without reading those before them.
    ASSERT_TRUE(reader.Value()->ReadRowsAt(9, RowsOf(rows), 3).Ok());
    for (std::uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(std::memcmp(rows.Row(i), picture.Row(9 + i), picture.Width() * 3), 0) << i;
    }
    // Into rows top first, packed: the file's order and padding are not the block's.
    std::vector<std::uint8_t> packed(picture.Width() * 3 * 5);
    ASSERT_TRUE(
        reader.Value()
            ->ReadRowsAt(12, {packed.data(), static_cast<std::ptrdiff_t>(picture.Width() * 3)}, 5)
            .Ok());
    for (std::uint32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(std::memcmp(packed.data() + i * picture.Width() * 3, picture.Row(12 + i),
                            picture.Width() * 3),
                0)
          << i;
    }
    // A writer dropped before its end leaves the old file and no temporary.
    UseUnnamedTemporaries(false);
    {
      auto dropped = codec->CreateWriter(picture.Width(), picture.Height(), {}, Target{whole});
      ASSERT_TRUE(dropped.Ok());
      ASSERT_TRUE(
          dropped.Value()->WriteRows({const_cast<std::uint8_t*>(picture.Row(0)), 0}, 1).Ok());
    }
    UseUnnamedTemporaries(true);
    EXPECT_EQ(ReadFileBytes(whole), ReadFileBytes(streamed));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"streamed", "whole"}));
    // Both names are used again for the next codec, which should start with an empty folder.
    std::remove(whole.c_str());
    std::remove(streamed.c_str());
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

// The header of a picture under 8 bits is told, so that a program can say what it refuses; its
// rows are not read.
TEST(PictureCodecs, DepthsUnder8BitsAreToldButNotRead) {
  REQUIRE_PILLOW();
  TempDir dir;
  PillowMake("bmpbilevel", 20, 10, 1, dir.Path("one.bmp"));
  // A grey Targa of 4 bits a pixel.
  WriteFileBytes(dir.Path("four.tga"), Bytes{0, 0, 3, 0, 0,    0, 0, 0, 0, 0, 0, 0, 8,
                                             0, 2, 0, 4, 0x20, 1, 2, 3, 4, 5, 6, 7, 8});
  const std::tuple<const char*, const PictureCodec*, int, const char*> cases[] = {
      {"one.bmp", &BITMAP_CODEC, 1, "bitmap files of 1 bits per pixel are not read"},
      {"four.tga", &TARGA_CODEC, 4, "Targa files of 4 bits per pixel are not read"}};
  for (const auto& [file, codec, bits, cause] : cases) {
    SCOPED_TRACE(file);
    // Opening must succeed and tell the true depth; only the request for pixels fails. A caller
    // can thus name the depth in its own message.
    auto reader = OpenPicture(*codec, Source{dir.Path(file)}, {});
    ASSERT_TRUE(reader.Ok()) << reader.Failure().Text();
    EXPECT_EQ(reader.Value()->Info().BitsPerPixel, bits);
    Result<Image> image = reader.Value()->ReadImage();
    ASSERT_FALSE(image.Ok());
    EXPECT_EQ(image.Code(), IMG_ERR_FORMAT);
    EXPECT_EQ(image.Failure().Cause, cause);
  }
}

TEST(PictureCodecs, FailuresNameTheFileAndTheCause) {
  TempDir dir;
  // A Targa header claiming 21844 x 2 pixels of 24 bits, and one cut short.
  Bytes wide = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x54, 0x55, 2, 0, 24, 0x20};
  WriteFileBytes(dir.Path("wide.tga"), wide);
  // The header promises 4 x 4 x 3 = 48 bytes of pixels and 6 are there. The header itself is
  // sound, so the error is one of reading and not of format.
  Bytes cut = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0x20, 1, 2, 3, 4, 5, 6};
  WriteFileBytes(dir.Path("cut.tga"), cut);
  WriteFileBytes(dir.Path("text.jpg"), Bytes{'h', 'e', 'l', 'l', 'o'});
  LoadOptions limited;
  limited.WidthLimit = 16383;
  struct Case {
    const char* File;
    const PictureCodec* Codec;
    std::int16_t Code;
    const char* Cause;  // nullptr: any, not empty
  };
  // The caller picks the codec, not the file name: text.jpg is given to the JPEG and the PNG
  // reader in turn, and each has to reject its five bytes.
  const Case cases[] = {
      {"missing.tga", &TARGA_CODEC, IMG_ERR_OPEN, nullptr},
      {"wide.tga", &TARGA_CODEC, IMG_ERR_NOMEM,
       "the picture is 21844 pixels wide; at most 16383 are read"},
      {"cut.tga", &TARGA_CODEC, IMG_ERR_READ, nullptr},
      {"text.jpg", &JPEG_CODEC, IMG_ERR_FORMAT, nullptr},
      {"text.jpg", &PNG_CODEC, IMG_ERR_FORMAT, "not a PNG file (no PNG signature)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    Result<Image> image = LoadPicture(*c.Codec, Source{dir.Path(c.File)}, limited);
    ASSERT_FALSE(image.Ok());
    EXPECT_EQ(image.Code(), c.Code);
    EXPECT_EQ(image.Failure().Path, dir.Path(c.File));
    if (c.Cause != nullptr) {
      EXPECT_EQ(image.Failure().Cause, c.Cause);
    } else {
      EXPECT_FALSE(image.Failure().Text().empty());
    }
  }
  // Without Colours there are no indices to write, and the saver refuses the picture instead of
  // reducing it to 256 colours. It must do so without leaving a file behind.
  Result<void> gif = SavePicture(GIF_CODEC, Pattern(4, 4, 1), {}, Target{dir.Path("out.gif")});
  EXPECT_EQ(gif.Code(), IMG_ERR_FORMAT);
  EXPECT_EQ(gif.Failure().Cause, "GIF files hold 256 colours only");
  EXPECT_FALSE(testsupport::FileExists(dir.Path("out.gif")));
  EXPECT_EQ(OpenFileCount(), 0);
}

}  // namespace
