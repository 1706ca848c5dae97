// The icon "TELK": a pair of red/blue glasses, drawn once at first use with 4 x 4 samples per
// pixel so that the rims come out smooth.
#include <cmath>

#include "platform/resources.h"

namespace {

constexpr int kSize = 48;
std::uint32_t gPixels[kSize * kSize];
bool gDrawn = false;

struct Colour {
  double r, g, b, a;
};

// Lens ellipses, in icon coordinates.
constexpr double kLensY = 26.0, kLensRx = 9.5, kLensRy = 8.0, kRim = 2.2;
constexpr double kLeftX = 13.0, kRightX = 35.0;

double EllipseValue(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy;
}

Colour Sample(double x, double y) {
  const Colour frame{0.12, 0.12, 0.14, 1.0};
  const Colour red{0.88, 0.12, 0.12, 0.92};
  const Colour blue{0.12, 0.28, 0.90, 0.92};
  for (int side = 0; side < 2; ++side) {
    const double cx = side == 0 ? kLeftX : kRightX;
    if (EllipseValue(x, y, cx, kLensY, kLensRx - kRim, kLensRy - kRim) <= 1.0) {
      return side == 0 ? red : blue;
    }
    if (EllipseValue(x, y, cx, kLensY, kLensRx, kLensRy) <= 1.0) return frame;
  }
  // Bridge: an arch over the nose between the lenses.
  const double bridge = std::hypot(x - 24.0, (y - 25.0) * 1.4);
  if (y <= 24.0 && bridge >= 2.6 && bridge <= 4.8) return frame;
  // Temples: short bars from the outer rims towards the ears.
  if (y >= 19.0 && y <= 21.2 && ((x >= 0.8 && x <= 5.0) || (x >= 43.0 && x <= 47.2))) {
    return frame;
  }
  return {0, 0, 0, 0};
}

void Draw() {
  constexpr int kSub = 4;
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const Colour c = Sample(px + (sx + 0.5) / kSub, py + (sy + 0.5) / kSub);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      const double n = kSub * kSub;
      std::uint32_t value = 0;
      if (a > 0) {
        const auto channel = [](double v) {
          return static_cast<std::uint32_t>(std::lround(std::fmin(v, 1.0) * 255.0));
        };
        value = channel(a / n) << 24 | channel(r / a) << 16 | channel(g / a) << 8 | channel(b / a);
      }
      gPixels[py * kSize + px] = value;
    }
  }
  gDrawn = true;
}

}  // namespace

const IconImage* TelkIcon() {
  static const IconImage icon = [] {
    if (!gDrawn) Draw();
    return IconImage{"TELK", kSize, kSize, gPixels};
  }();
  return &icon;
}
