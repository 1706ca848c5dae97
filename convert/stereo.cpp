/*
 * Cuts one picture that holds both eyes' views, side by side or one above the other, into two
 * separate 24-bit pictures. A single table drives everything: the text lookup, the list of names
 * and the geometry of the split all read its rows. The split works out where each view lies,
 * allocates both eyes, then copies the pixels, or stretches them when the layout stores views at
 * half size. The source is only read, and no state is kept between calls.
 */
#include "convert/stereo.h"

#include <stb_image_resize.h>

#include <cstring>
#include <iterator>
#include <utility>

#include "image/result.h"

namespace {

struct LayoutRow {
  const char* Name;
  StereoLayout Layout;
  bool SideBySide;
  bool LeftFirst;  // the left eye's view on the left half, or above
  // The view is squeezed to half along the split axis, so the eye is made twice as long on that
  // axis.
  bool Half;
};

// Row order matters: StereoLayoutNames lists the names in it, and RowOf falls back to the first
// row.
const LayoutRow LAYOUTS[] = {
    {"sbsl", StereoLayout::SideBySideLeft, true, true, false},
    {"sbsr", StereoLayout::SideBySideRight, true, false, false},
    {"sbs2l", StereoLayout::HalfSideBySideLeft, true, true, true},
    {"sbs2r", StereoLayout::HalfSideBySideRight, true, false, true},
    {"abl", StereoLayout::AboveBelowLeft, false, true, false},
    {"abr", StereoLayout::AboveBelowRight, false, false, false},
    {"ab2l", StereoLayout::HalfAboveBelowLeft, false, true, true},
    {"ab2r", StereoLayout::HalfAboveBelowRight, false, false, true},
};

const LayoutRow& RowOf(StereoLayout layout) {
  for (const LayoutRow& row : LAYOUTS) {
    if (row.Layout == layout) return row;
  }
  // A value with no row is treated as sbsl, so the reference is always valid.
  return LAYOUTS[0];
}

// The view of width x height at (x, y) into eye, stretched when eye's size differs.
bool CopyViewInto(const Image& whole, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                  std::uint32_t height, Image& eye) {
  if (eye.Width() == width && eye.Height() == height) {
    for (std::uint32_t r = 0; r < height; ++r) {
      std::memcpy(eye.Row(r), whole.Row(y + r) + std::size_t{x} * 3, std::size_t{width} * 3);
    }
    return true;
  }
  // Both blocks bottom-up, as the slots' stretch has them: each starts at its bottom row.
  const std::uint8_t* bottom = whole.Row(y + height - 1) + std::size_t{x} * 3;
  // Returns 0 on failure, which the caller reports as IMG_ERR_NOMEM. The linear colour space
  // setting filters the bytes as they are, with no gamma conversion.
  return stbir_resize(bottom, static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(whole.Stride()), eye.Row(eye.Height() - 1),
                      static_cast<int>(eye.Width()), static_cast<int>(eye.Height()),
                      static_cast<int>(eye.Stride()), STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE,
                      0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                      STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

}  // namespace

// The match is exact, case included; on false, layout keeps its old value.
bool ParseStereoLayout(const std::string& text, StereoLayout& layout) {
  for (const LayoutRow& row : LAYOUTS) {
    if (text == row.Name) {
      layout = row.Layout;
      return true;
    }
  }
  return false;
}

std::string StereoLayoutNames() {
  std::string names;
  for (const LayoutRow& row : LAYOUTS) {
    if (!names.empty()) names += ", ";
    names += row.Name;
  }
  return names;
}

Result<EyePictures> SplitStereoPicture(const Image& whole, StereoLayout layout) {
  const LayoutRow& row = RowOf(layout);
  const std::uint32_t width = whole.Width(), height = whole.Height();
  const std::uint32_t viewWidth = row.SideBySide ? width / 2 : width;
  const std::uint32_t viewHeight = row.SideBySide ? height : height / 2;
  // A side-by-side picture one pixel wide halves to 0 and ends here, before any allocation.
  if (whole.Empty() || viewWidth == 0 || viewHeight == 0) return MakeError(IMG_ERR_FORMAT, {});
  // The second view starts at width / 2 (height / 2); an odd last column or row is no view's.
  const std::uint32_t secondX = row.SideBySide ? viewWidth : 0;
  const std::uint32_t secondY = row.SideBySide ? 0 : viewHeight;
  const std::uint32_t leftX = row.LeftFirst ? 0 : secondX, leftY = row.LeftFirst ? 0 : secondY;
  const std::uint32_t rightX = row.LeftFirst ? secondX : 0, rightY = row.LeftFirst ? secondY : 0;
  // For 1921 x 1080 as sbs2r, the views are 960 wide, the left eye's starts at x = 960, column
  // 1920 is dropped and each eye becomes 1920 x 1080. Doubling a halved size cannot overflow.
  const std::uint32_t eyeWidth = row.Half && row.SideBySide ? viewWidth * 2 : viewWidth;
  const std::uint32_t eyeHeight = row.Half && !row.SideBySide ? viewHeight * 2 : viewHeight;
  Result<Image> left = Image::Make(eyeWidth, eyeHeight);
  if (!left) return left.Failure();
  Result<Image> right = Image::Make(eyeWidth, eyeHeight);
  if (!right) return right.Failure();
  if (!CopyViewInto(whole, leftX, leftY, viewWidth, viewHeight, left.Value()) ||
      !CopyViewInto(whole, rightX, rightY, viewWidth, viewHeight, right.Value())) {
    return MakeError(IMG_ERR_NOMEM, {});
  }
  return EyePictures{std::move(left).Value(), std::move(right).Value()};
}
