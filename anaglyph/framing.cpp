/*
 * Works out the geometry around generation without changing any picture: which rectangle both
 * shifted eyes cover, why a conversion cannot be framed, the grey plane of an area, and the
 * sentence that reports what alignment did. The functions share no state and do not call one
 * another. CommonArea has to split the offset exactly as the row rule does, or a crop would keep
 * columns that one eye leaves black.
 */
#include "anaglyph/framing.h"

#include <algorithm>
#include <cstdlib>

FrameArea CommonArea(std::uint32_t width, std::uint32_t height, int offset, int shift) {
  // The same shifts as generation: the left eye reads column x + h, the right x + h - offset.
  const long long h = offset / 2;
  // With width 100 and offset 5, h is 2 and the shifts are 2 and -3, so x0 is 3, x1 is 98 and 95
  // columns remain.
  const long long leftShift = h, rightShift = h - offset;
  const long long w = width, ht = height;
  const long long x0 = std::max({0LL, -leftShift, -rightShift});
  const long long x1 = std::min({w, w - leftShift, w - rightShift});
  const long long y0 = std::max(0LL, static_cast<long long>(shift));
  const long long y1 = std::min(ht, ht + shift);
  FrameArea area;
  // Tested before the casts below, where a negative difference would wrap to a huge unsigned size.
  if (x1 <= x0 || y1 <= y0) return area;
  area.Left = static_cast<std::uint32_t>(x0);
  area.Top = static_cast<std::uint32_t>(y0);
  area.Width = static_cast<std::uint32_t>(x1 - x0);
  area.Height = static_cast<std::uint32_t>(y1 - y0);
  return area;
}

std::string FramingProblem(const Conversion& conversion, std::uint32_t leftWidth,
                           std::uint32_t leftHeight, std::uint32_t rightWidth,
                           std::uint32_t rightHeight) {
  const Framing& s = conversion.Frame;
  const long long width = std::min(leftWidth, rightWidth);
  const long long height = std::min(leftHeight, rightHeight);
  // A given shift counts only without alignment, which finds its own.
  if (!s.Align && s.VerticalShift != 0 && std::llabs(s.VerticalShift) >= height) {
    return "the vertical shift of " + std::to_string(s.VerticalShift) +
           " rows is not smaller than the picture height " + std::to_string(height);
  }
  const long long offset = conversion.Offset;
  // The eyes share width - |offset| columns, so an offset as large as the width leaves none.
  if (s.Crop && (std::llabs(offset) >= width || height == 0)) {
    return "cropping keeps nothing: the offset of " + std::to_string(offset) +
           " columns is not smaller than the picture width " + std::to_string(width);
  }
  return {};
}

GreyPlane ImageGrey(const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                    std::uint32_t height) {
  GreyPlane plane;
  // Summed in 64 bits, so a large x0 or y0 cannot wrap around and pass.
  if (image.Empty() || std::uint64_t{x0} + width > image.Width() ||
      std::uint64_t{y0} + height > image.Height()) {
    return plane;
  }
  plane.Width = width;
  plane.Height = height;
  plane.Values.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t i = 0; i < height; ++i) {
    const std::uint8_t* p = image.Row(y0 + i) + 3 * std::size_t{x0};
    std::uint8_t* out = &plane.Values[static_cast<std::size_t>(i) * width];
    for (std::uint32_t x = 0; x < width; ++x, p += 3) {
      // The weights add up to 100, so white stays 255 and the byte cannot overflow.
      out[x] = static_cast<std::uint8_t>((p[0] * 11u + p[1] * 59u + p[2] * 30u) / 100u);
    }
  }
  return plane;
}

std::string AlignmentText(const FramingDone& outcome) {
  if (!outcome.Aligned) return {};
  if (!outcome.Alignment.Found) return "right eye not moved: too little detail to line it up";
  const int rows = std::abs(outcome.Shift);
  if (rows == 0) return "right eye not moved: already lined up";
  return "right eye moved " + std::to_string(rows) + (rows == 1 ? " row " : " rows ") +
         (outcome.Shift < 0 ? "up" : "down");
}
