/*
 * Builds repeatable test pictures and carries pictures to and from binary PNM files. In memory a
 * 24-bit pixel is blue, green, red, while PNM stores red first, so the reader and the writer both
 * swap. The grid functions split an index byte into two nibbles, blue for the high one and red for
 * the low one, with green at 0.
 */
#include "support/pictures.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>

#include "support/temp_dir.h"

namespace testsupport {

Picture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  Picture p;
  p.Width = width;
  p.Height = height;
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes with any
  // library.
  std::mt19937 rng(seed);
  p.Rows.resize(height);
  for (auto& row : p.Rows) {
    row.resize(static_cast<std::size_t>(width) * 3);
    for (auto& b : row) b = static_cast<std::uint8_t>(rng());
  }
  return p;
}

Picture MakeGridPicture(std::uint32_t width, std::uint32_t height) {
  Picture p;
  p.Width = width;
  p.Height = height;
  p.Rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto& row = p.Rows[y];
    row.resize(static_cast<std::size_t>(width) * 3);
    for (std::uint32_t x = 0; x < width; ++x) {
      // The 8 puts each value in the middle of its band of 16. Pixel (1, 1) gets blue 16 * 4 + 8 =
      // 72 and red 16 * 8 + 8 = 136, whose high nibbles form index 0x48.
      row[3 * x] = static_cast<std::uint8_t>(16 * ((x + 3 * y) % 16) + 8);  // blue: right eye
      row[3 * x + 1] = 0;
      row[3 * x + 2] = static_cast<std::uint8_t>(16 * ((x * 7 + y) % 16) + 8);  // red: left eye
    }
  }
  return p;
}

void GridPixel(std::uint8_t index, std::uint8_t* pixel) {
  pixel[0] = static_cast<std::uint8_t>(index & 0xF0);  // blue: right eye, high nibble
  pixel[1] = 0;
  pixel[2] = static_cast<std::uint8_t>((index & 0x0F) << 4);  // red: left eye, low nibble
}

// The input holds one index byte per pixel, not three.
Picture GridPictureOf(const Picture& indices) {
  Picture picture;
  picture.Width = indices.Width;
  picture.Height = indices.Height;
  for (const Bytes& row : indices.Rows) {
    Bytes pixels(row.size() * 3);
    for (std::size_t x = 0; x < row.size(); ++x) GridPixel(row[x], &pixels[3 * x]);
    picture.Rows.push_back(pixels);
  }
  return picture;
}

// Reads a binary PPM (P6) or PGM (P5) of maxval 255 into 24-bit rows; false when it is neither.
bool ReadPnm(const std::string& path, Picture& picture) {
  const Bytes bytes = ReadFileBytes(path);
  std::size_t pos = 0;
  auto token = [&]() {
    std::string t;
    // Stops at the whitespace after a token without consuming it. At the end of the data the token
    // is empty, atoi makes it 0 and the size check refuses it.
    while (pos < bytes.size()) {
      const char c = static_cast<char>(bytes[pos]);
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  const std::string magic = token();
  if (magic != "P6" && magic != "P5") return false;
  const int width = std::atoi(token().c_str());
  const int height = std::atoi(token().c_str());
  const int maxval = std::atoi(token().c_str());
  ++pos;  // the one whitespace byte after maxval
  if (maxval <= 0 || maxval > 255 || width <= 0 || height <= 0) return false;
  // tgatoppm answers 5-bit components with maxval 31: widen them to 255.
  auto widen = [maxval](std::uint8_t v) {
    // Rounded to nearest: with maxval 31, 16 becomes (4080 + 15) / 31 = 132 and 31 becomes 255;
    // with maxval 255 nothing changes.
    return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  };
  const int channels = magic == "P6" ? 3 : 1;
  // Checked before the first write to picture, so a file that is refused leaves the caller's
  // picture as it was.
  if (bytes.size() < pos + static_cast<std::size_t>(width) * height * channels) return false;
  picture.Width = static_cast<std::uint32_t>(width);
  picture.Height = static_cast<std::uint32_t>(height);
  picture.Rows.assign(height, Bytes(static_cast<std::size_t>(width) * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &bytes[pos + (static_cast<std::size_t>(y) * width + x) * channels];
      Bytes& row = picture.Rows[y];
      row[3 * x] = widen(channels == 3 ? p[2] : p[0]);
      row[3 * x + 1] = widen(channels == 3 ? p[1] : p[0]);
      row[3 * x + 2] = widen(p[0]);
    }
  }
  return true;
}

void WritePnm(const std::string& path, const Picture& picture, bool grey) {
  std::ofstream f(path, std::ios::binary);
  f << (grey ? "P5\n" : "P6\n") << picture.Width << " " << picture.Height << "\n255\n";
  for (const Bytes& row : picture.Rows) {
    for (std::uint32_t x = 0; x < picture.Width; ++x) {
      if (grey) {
        // Only the blue byte is written, so a grey picture is expected to hold the same value in
        // all three channels.
        f.put(static_cast<char>(row[3 * x]));
      } else {
        f.put(static_cast<char>(row[3 * x + 2]));
        f.put(static_cast<char>(row[3 * x + 1]));
        f.put(static_cast<char>(row[3 * x]));
      }
    }
  }
}

}  // namespace testsupport
