/*
 * Reduces 24-bit pixels to a palette by median cut. Quantize counts pixels in a 16 x 16 x 16
 * histogram, links the used cells into one box, has SplitBoxesOn cut boxes until enough exist and
 * averages each into a palette entry. QuantizeImage pulls rows through a callback into a buffer
 * and cuts on the shared SplitAxis; QuantizePicture reads the picture's rows in place and keeps
 * the axis local.
 */
#include "display/quantize.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "image/memory.h"
#include "image/result.h"

int SplitAxis = 0;

namespace {

// The axis travels as an argument, so that pictures reduced side by side never share it; the
// declared forms below run on SplitAxis.
inline std::uint8_t Key(const ColorEntry* e, int axis) {
  return axis == 0 ? e->Red : axis == 1 ? e->Green : e->Blue;
}

// Rounds n up to a multiple of a: 10 with a = 8 gives 17 / 8 * 8 = 16.
constexpr std::size_t AlignUp(std::size_t n, std::size_t a) {
  return (n + a - 1) / a * a;
}

// One zero-filled block holds the histogram, the box table, the row buffer and the references.
struct WorkLayout {
  std::size_t boxes, row, refs, total;
};

WorkLayout MakeLayout(std::size_t rowBytes) {
  WorkLayout l{};
  l.boxes = AlignUp(sizeof(ColorEntry) * HISTOGRAM_CELLS, alignof(ColorBox));
  l.row = l.boxes + sizeof(ColorBox) * MAX_BOXES;
  l.refs = AlignUp(l.row + rowBytes, alignof(ColorEntry*));
  l.total = l.refs + sizeof(ColorEntry*) * HISTOGRAM_CELLS;
  return l;
}

void InsertionSortOn(ColorEntry** refs, int n, int axis) {
  for (int i = 1; i < n; ++i) {
    ColorEntry* moving = refs[i];
    const std::uint8_t key = Key(moving, axis);
    int k = i;
    // Equal keys are shifted too; a plain > could change which equal cells land on each side of a
    // cut, and so the palette.
    while (k > 0 && Key(refs[k - 1], axis) >= key) {
      refs[k] = refs[k - 1];
      --k;
    }
    refs[k] = moving;
  }
}

void SortOn(ColorEntry** refs, int n, int axis) {
  // The longer run is handled by the loop, the shorter by recursion, to bound the depth.
  while (n >= 8) {
    const std::uint8_t pivot = Key(refs[n / 2], axis);
    int i = -1;
    int j = n;
    // Both scans stop on keys equal to the pivot, so the pivot and later the swapped entries keep
    // them inside the run. When they meet, entries before i are at most the pivot and those from i
    // on at least the pivot, with neither part empty.
    for (;;) {
      do ++i;
      while (Key(refs[i], axis) < pivot);
      do --j;
      while (Key(refs[j], axis) > pivot);
      if (i >= j) break;
      std::swap(refs[i], refs[j]);
    }
    if (i <= n - i) {
      SortOn(refs, i, axis);
      refs += i;
      n -= i;
    } else {
      SortOn(refs + i, n - i, axis);
      n = i;
    }
  }
  InsertionSortOn(refs, n, axis);
}

void SplitBoxesOn(ColorBox* boxes, int target, int& boxCount, ColorEntry** refs, int& axisOut) {
  while (boxCount < target) {
    int chosen = -1;
    // Starting below 0 lets a box of extent 0 still be cut; the strict comparison below gives ties
    // to the earlier box, then to the lower axis.
    int best = -1;
    for (int b = 0; b < boxCount; ++b) {
      if (boxes[b].EntryCount <= 1) continue;
      for (int axis = 0; axis < 3; ++axis) {
        if (boxes[b].Extent[axis] > best) {
          best = boxes[b].Extent[axis];
          chosen = b;
          axisOut = axis;
        }
      }
    }
    if (chosen < 0) return;
    ColorBox& box = boxes[chosen];

    int n = 0;
    for (ColorEntry* e = box.Head; e != nullptr && n < box.EntryCount; e = e->Next) refs[n++] = e;
    SortOn(refs, n, axisOut);
    for (int k = 0; k + 1 < n; ++k) refs[k]->Next = refs[k + 1];
    refs[n - 1]->Next = nullptr;
    box.Head = refs[0];

    // Median walk: the lower part keeps at least one entry and leaves at least one.
    const std::uint32_t half = box.PixelTotal / 2;
    // Cell counts 2, 1, 4, 1 total 8, so half is 4: the walk takes 2 + 1 = 3, stops before 7, and
    // the lower box gets two cells with 3 pixels, the upper two with 5.
    int lower = 1;
    std::uint32_t sum = refs[0]->Count;
    while (lower + 1 < n && sum + refs[lower]->Count <= half) {
      sum += refs[lower]->Count;
      ++lower;
    }

    ColorBox& added = boxes[boxCount];
    added.Head = refs[lower];
    refs[lower - 1]->Next = nullptr;
    added.EntryCount = static_cast<std::uint16_t>(box.EntryCount - lower);
    added.PixelTotal = box.PixelTotal - sum;
    box.EntryCount = static_cast<std::uint16_t>(lower);
    box.PixelTotal = sum;

    for (int axis = 0; axis < 3; ++axis) {
      added.Low[axis] = box.Low[axis];
      added.Extent[axis] = box.Extent[axis];
    }
    const int a = axisOut;
    const std::uint8_t vL = Key(refs[lower - 1], a);
    const std::uint8_t vU = Key(refs[lower], a);
    added.Low[a] = static_cast<std::uint8_t>(16 * vU);
    // Reads box.Extent before the next line replaces it. Cutting 0 to 255 between keys 6 and 9
    // starts the upper box at 144 with extent 111 and leaves the lower at 0 with extent 96; the
    // gap belongs to neither.
    added.Extent[a] = static_cast<std::uint8_t>(box.Low[a] + box.Extent[a] - 16 * vU);
    box.Extent[a] = static_cast<std::uint8_t>(16 * vL - box.Low[a]);
    ++boxCount;
  }
}

// rowAt(r, buffer) answers row r's pixels (in buffer or elsewhere), nullptr to stop.
template <class RowAt>
std::int16_t Quantize(std::uint32_t width, std::uint32_t height, std::size_t rowBytes,
                      std::int16_t& colors, PaletteEntry* palette, RowAt rowAt, int& axis) {
  const WorkLayout layout = MakeLayout(rowBytes);
  MemHandle block = MemAlloc(static_cast<std::uint32_t>(layout.total));
  if (block == nullptr) return IMG_ERR_NOMEM;
  std::uint8_t* base = MemLock(block);
  if (base == nullptr) {
    MemFree(block);
    return IMG_ERR_NOMEM;
  }
  auto* entries = reinterpret_cast<ColorEntry*>(base);
  auto* boxes = reinterpret_cast<ColorBox*>(base + layout.boxes);
  std::uint8_t* row = base + layout.row;
  auto* refs = reinterpret_cast<ColorEntry**>(base + layout.refs);

  for (int i = 0; i < HISTOGRAM_CELLS; ++i) {
    entries[i] =
        ColorEntry{static_cast<std::uint8_t>(i / 256), static_cast<std::uint8_t>((i / 16) % 16),
                   static_cast<std::uint8_t>(i % 16), 0, nullptr};
  }
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint8_t* pixels = rowAt(r, row);
    if (pixels == nullptr) {
      MemUnlock(block);
      MemFree(block);
      return IMG_ABORTED;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = pixels + 3 * x;
      // Bytes run blue, green, red, and their high halves pick the cell: 0x20, 0x35, 0xF1 gives 15
      // * 256 + 3 * 16 + 2 = 3890, the entry set up above as red 15, green 3, blue 2.
      ++entries[(p[2] >> 4) * 256 + (p[1] >> 4) * 16 + (p[0] >> 4)].Count;
    }
  }

  ColorBox& first = boxes[0];
  ColorEntry** tail = &first.Head;
  for (int i = 0; i < HISTOGRAM_CELLS; ++i) {
    if (entries[i].Count == 0) continue;
    *tail = &entries[i];
    tail = &entries[i].Next;
    ++first.EntryCount;
  }
  // The 16-bit sides of QuantizeImage multiply to 4294836225 at most, which still fits 32 bits.
  first.PixelTotal = width * height;
  for (int b = 0; b < MAX_BOXES; ++b) {
    for (int axis = 0; axis < 3; ++axis) {
      boxes[b].Low[axis] = 0;
      boxes[b].Extent[axis] = 255;
    }
  }

  const int target = std::min<int>(colors, MAX_BOXES);
  int boxCount = 1;
  SplitBoxesOn(boxes, target, boxCount, refs, axis);

  for (int q = boxCount; q < target; ++q) palette[q] = PaletteEntry{0, 0, 0};
  for (int q = 0; q < boxCount; ++q) {
    const std::uint32_t n = boxes[q].EntryCount;
    if (n == 0) continue;
    std::uint32_t red = 0, green = 0, blue = 0;
    std::uint32_t seen = 0;
    for (ColorEntry* e = boxes[q].Head; e != nullptr && seen < n; e = e->Next, ++seen) {
      red += e->Red;
      green += e->Green;
      blue += e->Blue;
    }
    // A plain mean of the cells, not weighted by their pixel counts. Multiplying before dividing
    // keeps the fraction: reds 4 and 7 give 16 * 11 / 2 = 88, not 80.
    palette[q] = PaletteEntry{static_cast<std::uint8_t>(16 * red / n),
                              static_cast<std::uint8_t>(16 * green / n),
                              static_cast<std::uint8_t>(16 * blue / n)};
  }

  MemUnlock(block);
  MemFree(block);
  colors = static_cast<std::int16_t>(boxCount);
  return IMG_OK;
}

}  // namespace

void InsertionSortEntries(ColorEntry** refs, int n) {
  InsertionSortOn(refs, n, SplitAxis);
}

void SortEntries(ColorEntry** refs, int n) {
  SortOn(refs, n, SplitAxis);
}

void SplitBoxes(ColorBox* boxes, int target, int& boxCount, ColorEntry** refs) {
  SplitBoxesOn(boxes, target, boxCount, refs, SplitAxis);
}

std::int16_t QuantizeImage(std::uint16_t width, std::uint16_t height, std::int16_t& colors,
                           PaletteEntry* palette, RowSource rowSource) {
  // The row source fills one slot stride; never less than width pixels are read back.
  const std::size_t rowBytes =
      std::max<std::size_t>(ImageSlots[CurrentSlot].Stride, SlotStride(width));
  // A non-zero answer from the row source becomes nullptr, which Quantize turns into IMG_ABORTED
  // before it writes palette or colors.
  auto rowAt = [rowSource](std::uint32_t r, std::uint8_t* buffer) -> const std::uint8_t* {
    return rowSource(buffer, static_cast<std::uint16_t>(r)) == 0 ? buffer : nullptr;
  };
  return Quantize(width, height, rowBytes, colors, palette, rowAt, SplitAxis);
}

std::int16_t QuantizePicture(const Image& picture, std::int16_t& colors, PaletteEntry* palette) {
  // A block holds at most 4 GiB, so the pixel count fits the cells' 32-bit counts.
  int axis = 0;
  auto rowAt = [&picture](std::uint32_t r, std::uint8_t*) { return picture.Row(r); };
  // The buffer size is 0 because the rows come straight from the picture and the buffer argument
  // goes unused.
  return Quantize(picture.Width(), picture.Height(), 0, colors, palette, rowAt, axis);
}
