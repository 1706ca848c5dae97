// PNG files deflated in bands: libpng and ImageMagick read back the very pixels, from one band
// to many with a short last one, RGB and palette alike, and the bytes are the same on one thread
// as on all of them.
#include "codecs/png_bands.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/picture_codec.h"
#include "image/image.h"
#include "image/work_pool.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Smooth runs, steps and noise, so that every filter is the best one somewhere.
std::uint8_t Sample(std::uint32_t x, std::uint32_t y, int channel) {
  std::uint32_t noise = (x * 2654435761u) ^ (y * 40503u) ^ static_cast<std::uint32_t>(channel * 97);
  noise ^= noise >> 13;
  switch ((x / 64 + y / 32) % 4) {
    case 0:
      return static_cast<std::uint8_t>(x + channel * 40);
    case 1:
      return static_cast<std::uint8_t>(y * 3 + channel);
    case 2:
      return static_cast<std::uint8_t>((x + y) / 2 + (noise & 7));
    default:
      return static_cast<std::uint8_t>(noise);
  }
}

struct Written {
  Bytes File;
  Bytes Rgb;  // what was written, top row first
};

Written Write(const testsupport::TempDir& dir, std::uint16_t width, std::uint16_t height,
              int bits) {
  Result<Image> made = Image::Make(width, height);
  EXPECT_TRUE(made);
  Image& image = made.Value();
  IndexedColours colours;
  for (int i = 0; i < 256; ++i) {
    colours.Palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 7)};
  }
  colours.Indices.resize(std::size_t{width} * height);
  Written w;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.Row(y) + 3 * x;
      for (int c = 0; c < 3; ++c) p[c] = Sample(x, y, c);
      const std::uint8_t index = Sample(x, y, 1);
      colours.Indices[std::size_t{y} * width + x] = index;
      const PaletteEntry& e = colours.Palette[index];
      if (bits == 8) {
        w.Rgb.insert(w.Rgb.end(), {e.Red, e.Green, e.Blue});
      } else {
        w.Rgb.insert(w.Rgb.end(), {p[2], p[1], p[0]});
      }
    }
  }
  ImageDescriptor descriptor{};
  descriptor.Width = width;
  descriptor.Height = height;
  descriptor.BitsPerPixel = static_cast<std::uint16_t>(bits);
  std::memcpy(descriptor.Palette, colours.Palette, sizeof descriptor.Palette);
  picture_internal::ImageFeed feed(image, bits == 8 ? &colours : nullptr);
  const std::string path = dir.Path("banded.png");
  OutputFile* out = CreateOutput(path.c_str());
  EXPECT_NE(out, nullptr);
  std::string problem;
  EXPECT_EQ(WritePngBanded(out, descriptor, nullptr, feed, problem), IMG_OK) << problem;
  EXPECT_TRUE(FinishOutput(out));
  w.File = testsupport::ReadFileBytes(path);
  return w;
}

// libpng's own reading, every chunk's CRC and the stream's Adler-32 checked.
Bytes LibpngRgb(const Bytes& file, std::uint32_t& width, std::uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  width = image.width;
  height = image.height;
  return rgb;
}

TEST(PngBands, OthersReadThePixelsAndThreadsChangeNoByte) {
  struct Case {
    std::uint16_t width, height;
    int bits;
  };
  const Case cases[] = {
      {1, 1, 24},      {3, 2, 24},
      {5000, 700, 24},  // 69 rows a band: ten whole bands and a short one
      {4096, 300, 8},   // 255 rows a band: two
      {17, 1000, 8},
  };
  testsupport::TempDir dir;
  const bool magick = !testsupport::FindTool("convert").empty();
  for (const Case& c : cases) {
    const std::string name =
        std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits);
    SetWorkThreads(1);
    const Written one = Write(dir, c.width, c.height, c.bits);
    SetWorkThreads(0);
    const Written all = Write(dir, c.width, c.height, c.bits);
    EXPECT_EQ(one.File, all.File) << name;
    std::uint32_t width = 0, height = 0;
    EXPECT_EQ(LibpngRgb(all.File, width, height), all.Rgb) << name;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    ASSERT_GE(all.File.size(), 26u);
    EXPECT_EQ(all.File[25], c.bits == 8 ? 3 : 2) << name;  // IHDR's colour type
    if (magick) {
      const std::string rgb = dir.Path("magick.rgb");
      ASSERT_TRUE(testsupport::Shell("convert " + testsupport::Quote(dir.Path("banded.png")) +
                                     " -depth 8 rgb:" + testsupport::Quote(rgb)));
      EXPECT_EQ(testsupport::ReadFileBytes(rgb), all.Rgb) << name;
    }
  }
}

TEST(PngBands, BandsFollowTheWidthOnly) {
  EXPECT_EQ(PngBandRows(4000, 24), 87u);  // 1 MiB / 12001 bytes a row
  EXPECT_EQ(PngBandRows(4000, 8), 262u);
  EXPECT_EQ(PngBandRows(1, 24), 262144u);
  EXPECT_EQ(PngBandRows(65535, 24), 5u);
}

}  // namespace
