/*
 * Frames two eyes into views of one size and arranges those views as one stereo picture.
 * FrameEyeViews finds the area the eyes share, copies it from both with the offset and vertical
 * shift applied, and cuts away the uncovered edges when asked. ComposeLayout takes two such views,
 * gets the size of the result from LayoutSize and fills it, mostly through Put, which can leave
 * gaps for the other eye's rows or columns. WigglePalette reuses the above-below layout to reduce
 * both views to one set of colours. Failures come back as a Result, not as exceptions.
 */
#include "convert/output_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anaglyph/framing.h"  // ImageGrey
#include "display/quantize.h"
#include "image/resample.h"
#include "image/result.h"

namespace {

struct LayoutName {
  const char* Name;
  OutputLayout Layout;
};

// The one table behind parsing, naming and listing, so a new layout needs its row here to be known
// by name. The order of the rows is the order OutputLayoutNames lists them in.
const LayoutName LAYOUT_NAMES[] = {
    {"anaglyph", OutputLayout::Anaglyph},
    {"sbsl", OutputLayout::SideBySideLeft},
    {"sbsr", OutputLayout::SideBySideRight},
    {"sbs2l", OutputLayout::HalfSideBySideLeft},
    {"sbs2r", OutputLayout::HalfSideBySideRight},
    {"abl", OutputLayout::AboveBelowLeft},
    {"abr", OutputLayout::AboveBelowRight},
    {"ab2l", OutputLayout::HalfAboveBelowLeft},
    {"ab2r", OutputLayout::HalfAboveBelowRight},
    {"irl", OutputLayout::RowsLeft},
    {"irr", OutputLayout::RowsRight},
    {"icl", OutputLayout::ColumnsLeft},
    {"icr", OutputLayout::ColumnsRight},
    {"chl", OutputLayout::CheckerLeft},
    {"chr", OutputLayout::CheckerRight},
    {"ml", OutputLayout::MonoLeft},
    {"mr", OutputLayout::MonoRight},
    {"wiggle", OutputLayout::Wiggle},
};

// out(x, y) = eye(x0 + x + dx, y0 + y - dy) inside the eye's width x height area from (x0, y0),
// black elsewhere.
void PlaceView(const Image& eye, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
               std::uint32_t height, long long dx, long long dy, Image& out) {
  // Columns first .. last - 1 are those whose source lies inside the area. With a width of 100, dx
  // = 10 fills 0 .. 89 from 10 .. 99, and dx = -10 fills 10 .. 99 from 0 .. 89. A dx of the width
  // or more makes both ends equal, and nothing is copied.
  const long long first = std::clamp<long long>(-dx, 0, width);
  const long long last = std::clamp<long long>(static_cast<long long>(width) - dx, first, width);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.Row(y);
    // A positive dy moves the picture down: with dy = 4, row 4 shows the area's first row and rows
    // 0 .. 3 stay black.
    const long long source = static_cast<long long>(y) - dy;
    if (source < 0 || source >= height || last <= first) continue;  // the block starts black
    std::memcpy(row + 3 * first,
                eye.Row(y0 + static_cast<std::uint32_t>(source)) + 3 * (x0 + first + dx),
                static_cast<std::size_t>(last - first) * 3);
  }
}

// The rectangle must lie inside view; it is not checked here. Rows are copied one at a time
// because the two pictures' rows differ in length.
Result<Image> Cut(const Image& view, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                  std::uint32_t height) {
  Result<Image> made = Image::Make(width, height);
  if (!made) return made;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(made.Value().Row(y), view.Row(y0 + y) + 3 * std::size_t{x0},
                std::size_t{width} * 3);
  }
  return made;
}

// A side of 5 gives 2, and a side of 1 stays 1, so that a squeezed view is never empty.
std::uint32_t Half(std::uint32_t side) {
  return std::max<std::uint32_t>(1, side / 2);
}

// Copies the view's rows into out from column x and row y on, every step-th row and column.
void Put(const Image& view, Image& out, std::uint32_t x, std::uint32_t y, std::uint32_t columnStep,
         std::uint32_t rowStep) {
  for (std::uint32_t r = 0; r < view.Height(); ++r) {
    const std::uint8_t* in = view.Row(r);
    // out must have room for the last row at y + (view height - 1) * rowStep, and for the columns
    // likewise. Rows and columns stepped over are left as they are, for a second call with the
    // other eye.
    std::uint8_t* o = out.Row(y + r * rowStep) + 3 * std::size_t{x};
    if (columnStep == 1) {
      std::memcpy(o, in, std::size_t{view.Width()} * 3);
      continue;
    }
    for (std::uint32_t c = 0; c < view.Width(); ++c, in += 3, o += 3 * columnStep) {
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
    }
  }
}

}  // namespace

// layout keeps its value when the text is unknown.
bool ParseOutputLayout(const std::string& text, OutputLayout& layout) {
  for (const LayoutName& row : LAYOUT_NAMES) {
    if (text == row.Name) {
      layout = row.Layout;
      return true;
    }
  }
  return false;
}

const char* OutputLayoutName(OutputLayout layout) {
  for (const LayoutName& row : LAYOUT_NAMES) {
    if (row.Layout == layout) return row.Name;
  }
  return "";
}

std::string OutputLayoutNames() {
  std::string names;
  for (const LayoutName& row : LAYOUT_NAMES) {
    if (!names.empty()) names += ", ";
    names += row.Name;
  }
  return names;
}

Result<EyeViews> FrameEyeViews(const Image& left, const Image& right,
                               const Conversion& conversion) {
  const Framing& frame = conversion.Frame;
  if (left.Empty() || right.Empty()) return MakeError(IMG_ERR_FORMAT, {}, "an eye has no picture");
  const std::uint32_t width = std::min(left.Width(), right.Width());
  const std::uint32_t height = std::min(left.Height(), right.Height());
  // Widened before use, so that negating it or adding it to a width cannot overflow an int.
  const long long offset = conversion.Offset;
  // A given shift is checked only without Align, since alignment replaces it with the one it
  // finds.
  if (!frame.Align && frame.VerticalShift != 0 &&
      std::llabs(frame.VerticalShift) >= static_cast<long long>(height)) {
    return MakeError(IMG_ERR_FORMAT, {},
                     "the vertical shift of " + std::to_string(frame.VerticalShift) +
                         " rows is not smaller than the picture height " + std::to_string(height));
  }
  // Without Crop an offset this large is let through; columns without a source are then black.
  if (frame.Crop && std::llabs(offset) >= static_cast<long long>(width)) {
    return MakeError(IMG_ERR_FORMAT, {},
                     "cropping keeps nothing: the offset of " + std::to_string(offset) +
                         " columns is not smaller than the picture width " + std::to_string(width));
  }
  // Any other Fit leaves both areas at the eyes' top-left corners. Centred, an odd surplus is
  // rounded down: an eye 5 columns wider than the other starts at column 2.
  const bool center = frame.Fit == FIT_CENTER;
  const std::uint32_t lx = center ? (left.Width() - width) / 2 : 0;
  const std::uint32_t ly = center ? (left.Height() - height) / 2 : 0;
  const std::uint32_t rx = center ? (right.Width() - width) / 2 : 0;
  const std::uint32_t ry = center ? (right.Height() - height) / 2 : 0;

  EyeViews views;
  int shift = frame.VerticalShift;
  if (frame.Align) {
    // Running out of memory arrives as an exception here and is turned into the Result callers
    // expect.
    try {
      views.Alignment = FindAlignment(ImageGrey(left, lx, ly, width, height),
                                      ImageGrey(right, rx, ry, width, height));
    } catch (const std::bad_alloc&) {
      return MakeError(IMG_ERR_NOMEM, {}, "not enough memory to align the eyes");
    }
    views.Aligned = true;
    // Shift counts rows down for the right eye, the opposite sign to the alignment's Rows.
    shift = -views.Alignment.Rows;
  }
  views.Shift = shift;

  // The shifts of generation: the left eye reads column x + h, the right x + h - offset.
  const long long h = offset / 2;
  // Halving rounds toward zero, but the eyes still end up offset columns apart: an offset of 5
  // gives h = 2, so the left view reads x + 2 and the right x - 3.
  Result<Image> l = Image::Make(width, height);
  if (!l) return l.Failure();
  Result<Image> r = Image::Make(width, height);
  if (!r) return r.Failure();
  // Only the right eye takes the vertical shift; the left stays at its rows.
  PlaceView(left, lx, ly, width, height, h, 0, l.Value());
  PlaceView(right, rx, ry, width, height, h - offset, shift, r.Value());
  views.Left = std::move(l.Value());
  views.Right = std::move(r.Value());
  if (!frame.Crop) return views;

  // What both eyes cover, as the anaglyph's crop keeps it.
  const long long x0 = std::max({0LL, -h, offset - h});
  // Each eye covers the columns its reading keeps inside 0 .. w - 1, and the crop is where they
  // overlap. With w = 100 and an offset of 10, h is 5: the left covers 0 .. 94 and the right 5 ..
  // 99, so x0 = 5 and x1 = 95, which leaves 90 columns.
  const long long w = width, ht = height;
  const long long x1 = std::min({w, w - h, w - h + offset});
  // Only the right eye moved, so its rows alone set the limits: a shift of 4 loses the top 4 rows,
  // a shift of -4 the bottom 4.
  const long long y0 = std::max(0LL, static_cast<long long>(shift));
  const long long y1 = std::min(ht, ht + shift);
  // The offset and a given shift were checked above, but a found shift was not, and it could leave
  // no rows.
  if (x1 <= x0 || y1 <= y0) return MakeError(IMG_ERR_FORMAT, {}, "cropping keeps nothing");
  const auto cx = static_cast<std::uint32_t>(x0), cy = static_cast<std::uint32_t>(y0);
  const auto cw = static_cast<std::uint32_t>(x1 - x0), ch = static_cast<std::uint32_t>(y1 - y0);
  Result<Image> cl = Cut(views.Left, cx, cy, cw, ch);
  if (!cl) return cl.Failure();
  Result<Image> cr = Cut(views.Right, cx, cy, cw, ch);
  if (!cr) return cr.Failure();
  views.Left = std::move(cl.Value());
  views.Right = std::move(cr.Value());
  return views;
}

// Interleaved layouts keep every pixel of both views, so they double a side just as the views set
// next to each other do.
void LayoutSize(OutputLayout layout, std::uint32_t width, std::uint32_t height,
                std::uint32_t& outWidth, std::uint32_t& outHeight) {
  outWidth = width;
  outHeight = height;
  switch (layout) {
    case OutputLayout::SideBySideLeft:
    case OutputLayout::SideBySideRight:
    case OutputLayout::ColumnsLeft:
    case OutputLayout::ColumnsRight:
    case OutputLayout::CheckerLeft:
    case OutputLayout::CheckerRight:
      outWidth = 2 * width;
      break;
    case OutputLayout::AboveBelowLeft:
    case OutputLayout::AboveBelowRight:
    case OutputLayout::RowsLeft:
    case OutputLayout::RowsRight:
      outHeight = 2 * height;
      break;
    case OutputLayout::HalfSideBySideLeft:
    case OutputLayout::HalfSideBySideRight:
      // Twice the rounded half, not the width itself: 5 columns give 4 and 1 column gives 2, so
      // both views get equal room.
      outWidth = 2 * Half(width);
      break;
    case OutputLayout::HalfAboveBelowLeft:
    case OutputLayout::HalfAboveBelowRight:
      outHeight = 2 * Half(height);
      break;
    case OutputLayout::MonoLeft:
    case OutputLayout::MonoRight:
      break;
    case OutputLayout::Anaglyph:
    case OutputLayout::Wiggle:
      // ComposeLayout takes a width of 0 as the sign that the layout is not one picture.
      outWidth = outHeight = 0;
      break;
  }
}

Result<Image> ComposeLayout(const Image& left, const Image& right, OutputLayout layout) {
  // The copies below use the left view's size for both, so a right view of another size would be
  // read or placed wrongly.
  if (left.Empty() || right.Empty() || left.Width() != right.Width() ||
      left.Height() != right.Height()) {
    return MakeError(IMG_ERR_FORMAT, {}, "the two views are not of one size");
  }
  const std::uint32_t width = left.Width(), height = left.Height();
  std::uint32_t outWidth = 0, outHeight = 0;
  LayoutSize(layout, width, height, outWidth, outHeight);
  if (outWidth == 0) {
    return MakeError(IMG_ERR_FORMAT, {},
                     std::string(OutputLayoutName(layout)) + " is no layout of one picture");
  }
  // One view alone needs no arranging, so these two return a copy before the output picture is
  // made.
  if (layout == OutputLayout::MonoLeft) return left.Clone();
  if (layout == OutputLayout::MonoRight) return right.Clone();
  Result<Image> made = Image::Make(outWidth, outHeight);
  if (!made) return made;
  Image& out = made.Value();
  switch (layout) {
    case OutputLayout::SideBySideLeft:
      Put(left, out, 0, 0, 1, 1);
      Put(right, out, width, 0, 1, 1);
      break;
    case OutputLayout::SideBySideRight:
      Put(right, out, 0, 0, 1, 1);
      Put(left, out, width, 0, 1, 1);
      break;
    case OutputLayout::AboveBelowLeft:
      Put(left, out, 0, 0, 1, 1);
      Put(right, out, 0, height, 1, 1);
      break;
    case OutputLayout::AboveBelowRight:
      Put(right, out, 0, 0, 1, 1);
      Put(left, out, 0, height, 1, 1);
      break;
    // Row r of the first eye goes to row 2r and that of the second to 2r + 1, so the two calls
    // together fill the doubled height.
    case OutputLayout::RowsLeft:
      Put(left, out, 0, 0, 1, 2);
      Put(right, out, 0, 1, 1, 2);
      break;
    case OutputLayout::RowsRight:
      Put(right, out, 0, 0, 1, 2);
      Put(left, out, 0, 1, 1, 2);
      break;
    // Likewise by columns: column c of the first eye goes to 2c, that of the second to 2c + 1.
    case OutputLayout::ColumnsLeft:
      Put(left, out, 0, 0, 2, 1);
      Put(right, out, 1, 0, 2, 1);
      break;
    case OutputLayout::ColumnsRight:
      Put(right, out, 0, 0, 2, 1);
      Put(left, out, 1, 0, 2, 1);
      break;
    case OutputLayout::CheckerLeft:
    case OutputLayout::CheckerRight: {
      // Each pixel pair of a row holds both eyes' pixels; the first eye alternates by row.
      const bool leftFirst = layout == OutputLayout::CheckerLeft;
      for (std::uint32_t y = 0; y < height; ++y) {
        // True on even rows for CheckerLeft and on odd rows for CheckerRight. With CheckerLeft,
        // row 0 runs L0 R0 L1 R1 and row 1 runs R0 L0 R1 L1.
        const bool leftHere = leftFirst == (y % 2 == 0);
        const std::uint8_t* a = (leftHere ? left : right).Row(y);
        const std::uint8_t* b = (leftHere ? right : left).Row(y);
        std::uint8_t* o = out.Row(y);
        for (std::uint32_t x = 0; x < width; ++x, a += 3, b += 3, o += 6) {
          std::memcpy(o, a, 3);
          std::memcpy(o + 3, b, 3);
        }
      }
      break;
    }
    case OutputLayout::HalfSideBySideLeft:
    case OutputLayout::HalfSideBySideRight:
    case OutputLayout::HalfAboveBelowLeft:
    case OutputLayout::HalfAboveBelowRight: {
      const bool sideBySide =
          layout == OutputLayout::HalfSideBySideLeft || layout == OutputLayout::HalfSideBySideRight;
      const bool leftFirst =
          layout == OutputLayout::HalfSideBySideLeft || layout == OutputLayout::HalfAboveBelowLeft;
      // outWidth and outHeight were made as twice a half, so these divisions are exact and the two
      // views fill the picture without a gap.
      const std::uint32_t viewWidth = sideBySide ? outWidth / 2 : width;
      const std::uint32_t viewHeight = sideBySide ? height : outHeight / 2;
      // Both views are squeezed before either is placed; a failure of the resampler is returned as
      // it is.
      Result<Image> first = ResampleImage(leftFirst ? left : right, viewWidth, viewHeight);
      if (!first) return first;
      Result<Image> second = ResampleImage(leftFirst ? right : left, viewWidth, viewHeight);
      if (!second) return second;
      Put(first.Value(), out, 0, 0, 1, 1);
      Put(second.Value(), out, sideBySide ? viewWidth : 0, sideBySide ? 0 : viewHeight, 1, 1);
      break;
    }
    // The single views and the layouts of size 0 have returned before this switch.
    default:
      break;
  }
  return made;
}

Result<int> WigglePalette(const Image& left, const Image& right, PaletteEntry* palette) {
  // One palette for both: the median cut of the views one above the other.
  Result<Image> both = ComposeLayout(left, right, OutputLayout::AboveBelowLeft);
  if (!both) return both.Failure();
  // Goes in as the number of colours wanted and is read afterwards as the number in use, so
  // palette needs room for 256 entries.
  std::int16_t colours = 256;
  const std::int16_t result = QuantizePicture(both.Value(), colours, palette);
  if (result != IMG_OK) return MakeError(result, {}, "the colours cannot be reduced");
  return int{colours};
}
