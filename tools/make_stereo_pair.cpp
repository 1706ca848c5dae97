// Renders a small synthetic stereo pair: a textured backdrop and three textured shapes that
// float in front of it at different depths, written as left and right 24-bit Targa files.
//
//   make_stereo_pair LEFT.tga RIGHT.tga [WIDTH HEIGHT]     (default 640 x 480)
//
// Each shape is drawn shifted by half its disparity to the right in the left view and to the left
// in the right view; its texture moves with it, so every depth shows as a horizontal shift.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Color {
  std::uint8_t r, g, b;
};

std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

std::uint8_t Clamp(int v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The backdrop: a soft diagonal gradient with a fine grain and large tiles.
Color Backdrop(int x, int y, int width, int height) {
  const int grain = static_cast<int>(Hash(x, y) & 31) - 16;
  const bool tile = ((x / 48) + (y / 48)) % 2 == 0;
  const int base = 60 + 100 * (x + y) / (width + height) + (tile ? 25 : 0);
  return {Clamp(base + grain), Clamp(base + 20 + grain), Clamp(150 - base / 2 + grain)};
}

enum class Shape { Rectangle, Disc, Diamond };

struct Solid {
  Shape shape;
  int centerX, centerY, radius;  // in pixels
  int disparity;                 // pixels between the two views; larger is nearer
};

bool Inside(const Solid& s, int u, int v) {
  switch (s.shape) {
    case Shape::Rectangle:
      return std::abs(u) <= s.radius && std::abs(v) <= s.radius * 2 / 3;
    case Shape::Disc:
      return u * u + v * v <= s.radius * s.radius;
    case Shape::Diamond:
      return std::abs(u) + std::abs(v) <= s.radius;
  }
  return false;
}

// Texture in the shape's own coordinates, so that it moves with the shape.
Color Texture(const Solid& s, int u, int v) {
  const int grain = static_cast<int>(Hash(u + 5000, v + 9000) & 15);
  switch (s.shape) {
    case Shape::Rectangle: {
      const bool stripe = ((u + 4096) / 10) % 2 == 0;
      return {Clamp((stripe ? 220 : 120) + grain), Clamp(90 + grain), Clamp(40 + grain)};
    }
    case Shape::Disc: {
      const int ring = (u * u + v * v) / (s.radius * 3 + 1) % 2;
      return {Clamp(40 + grain), Clamp((ring ? 200 : 110) + grain), Clamp(90 + grain)};
    }
    case Shape::Diamond: {
      const bool check = (((u + 4096) / 8) + ((v + 4096) / 8)) % 2 == 0;
      return {Clamp((check ? 240 : 60) + grain), Clamp((check ? 230 : 60) + grain),
              Clamp((check ? 90 : 200) + grain)};
    }
  }
  return {0, 0, 0};
}

bool WriteView(const char* path, int width, int height, const std::vector<Solid>& solids,
               int side) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  std::uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  header[12] = static_cast<std::uint8_t>(width);
  header[13] = static_cast<std::uint8_t>(width >> 8);
  header[14] = static_cast<std::uint8_t>(height);
  header[15] = static_cast<std::uint8_t>(height >> 8);
  header[16] = 24;
  header[17] = 0x20;  // top row first
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height && ok; ++y) {
    for (int x = 0; x < width; ++x) {
      Color c = Backdrop(x, y, width, height);
      for (const Solid& s : solids) {  // far to near
        const int u = x - s.centerX - side * s.disparity / 2;
        const int v = y - s.centerY;
        if (Inside(s, u, v)) c = Texture(s, u, v);
      }
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::remove(path);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s LEFT.tga RIGHT.tga [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  int width = 640, height = 480;
  if (argc == 5) {
    width = std::atoi(argv[3]);
    height = std::atoi(argv[4]);
    if (width < 1 || width > 65535 || height < 1 || height > 65535) {
      std::fprintf(stderr, "%s: width and height must be 1 to 65535\n", argv[0]);
      return 2;
    }
  }
  const int unit = width < height ? width : height;
  const std::vector<Solid> solids = {
      {Shape::Rectangle, width * 3 / 10, height * 6 / 10, unit / 5, width / 80},
      {Shape::Disc, width * 6 / 10, height * 4 / 10, unit / 6, width / 40},
      {Shape::Diamond, width * 45 / 100, height * 65 / 100, unit / 8, width / 25},
  };
  for (int side : {1, -1}) {
    const char* path = side == 1 ? argv[1] : argv[2];
    if (!WriteView(path, width, height, solids, side)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path);
      return 1;
    }
  }
  return 0;
}
