#include "anaglyph/framing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "anaglyph/generate.h"
#include "anaglyph/settings.h"
#include "image/result.h"

FramingSettingsRecord FramingSettings = {0, FIT_TOP_LEFT, 0, 0};
FramingOutcome LastFraming;

void ResetFramingSettings() {
  FramingSettings = {0, FIT_TOP_LEFT, 0, 0};
}

bool FramingIsDefault(const FramingSettingsRecord& s) {
  return s.VerticalShift == 0 && s.Fit == FIT_TOP_LEFT && s.Crop == 0 && s.Align == 0;
}

FrameArea CommonArea(std::uint32_t width, std::uint32_t height, int offset, int shift) {
  // The same shifts as generation: the left eye reads column x + h, the right x + h - offset.
  const long long h = offset / 2;
  const long long leftShift = h, rightShift = h - offset;
  const long long w = width, ht = height;
  const long long x0 = std::max({0LL, -leftShift, -rightShift});
  const long long x1 = std::min({w, w - leftShift, w - rightShift});
  const long long y0 = std::max(0LL, static_cast<long long>(shift));
  const long long y1 = std::min(ht, ht + shift);
  FrameArea area;
  if (x1 <= x0 || y1 <= y0) return area;
  area.Left = static_cast<std::uint32_t>(x0);
  area.Top = static_cast<std::uint32_t>(y0);
  area.Width = static_cast<std::uint32_t>(x1 - x0);
  area.Height = static_cast<std::uint32_t>(y1 - y0);
  return area;
}

std::string FramingProblem(std::uint16_t leftWidth, std::uint16_t leftHeight,
                           std::uint16_t rightWidth, std::uint16_t rightHeight) {
  Conversion conversion;
  conversion.Offset = ConversionSettings.ImageOffset;
  conversion.Frame = {FramingSettings.VerticalShift, FramingSettings.Fit, FramingSettings.Crop != 0,
                      FramingSettings.Align != 0};
  return FramingProblem(conversion, leftWidth, leftHeight, rightWidth, rightHeight);
}

std::string FramingProblem(const Conversion& conversion, std::uint32_t leftWidth,
                           std::uint32_t leftHeight, std::uint32_t rightWidth,
                           std::uint32_t rightHeight) {
  const Framing& s = conversion.Frame;
  const long long width = std::min(leftWidth, rightWidth);
  const long long height = std::min(leftHeight, rightHeight);
  if (!s.Align && s.VerticalShift != 0 && std::llabs(s.VerticalShift) >= height) {
    return "the vertical shift of " + std::to_string(s.VerticalShift) +
           " rows is not smaller than the picture height " + std::to_string(height);
  }
  const long long offset = conversion.Offset;
  if (s.Crop && (std::llabs(offset) >= width || height == 0)) {
    return "cropping keeps nothing: the offset of " + std::to_string(offset) +
           " columns is not smaller than the picture width " + std::to_string(width);
  }
  return {};
}

GreyPlane ImageGrey(const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                    std::uint32_t height) {
  GreyPlane plane;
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

namespace {

// Row r (0 = top) of a bottom-up block.
template <typename Byte>
Byte* StoredRow(Byte* block, std::uint32_t height, std::uint32_t stride, std::uint32_t r) {
  return block + static_cast<std::size_t>(height - 1 - r) * stride;
}

// A slot's picture stand-in: width x height pixels of the eye from column x0 and row y0, moved
// down by shift rows within that height, black where the eye has no row.
struct FramedEye {
  MemHandle Pixels = nullptr;
  ImageDescriptor Descriptor{};
  std::uint16_t Height = 0, Stride = 0;

  ~FramedEye() { MemFree(Pixels); }

  bool Build(const ImageSlot& eye, std::uint32_t x0, std::uint32_t y0, std::uint16_t width,
             std::uint16_t height, int shift) {
    Descriptor = eye.Descriptor;
    Descriptor.Width = width;
    Descriptor.Height = height;
    Height = height;
    Stride = SlotStride(width);
    Pixels = MemAlloc((static_cast<std::uint32_t>(height) + 1) * Stride);
    if (Pixels == nullptr) return false;
    std::uint8_t* out = MemLock(Pixels);
    const std::uint8_t* in = MemLock(eye.Pixels);
    const bool ok = out != nullptr && in != nullptr;
    if (ok) {
      for (long long i = 0; i < height; ++i) {
        const long long source = i - shift;
        if (source < 0 || source >= height) continue;  // stays black
        std::memcpy(
            StoredRow(out, height, Stride, static_cast<std::uint32_t>(i)),
            StoredRow(in, eye.Height, eye.Stride, y0 + static_cast<std::uint32_t>(source)) + 3 * x0,
            static_cast<std::size_t>(width) * 3);
      }
    }
    MemUnlock(eye.Pixels);
    MemUnlock(Pixels);
    return ok;
  }
};

// Puts a stand-in into a slot and the slot's own picture back when it goes.
struct SlotSwap {
  ImageSlot& slot;
  FramedEye& eye;
  SlotSwap(ImageSlot& s, FramedEye& e) : slot(s), eye(e) { Exchange(); }
  ~SlotSwap() { Exchange(); }
  void Exchange() {
    std::swap(slot.Descriptor, eye.Descriptor);
    std::swap(slot.Pixels, eye.Pixels);
    std::swap(slot.Height, eye.Height);
    std::swap(slot.Stride, eye.Stride);
  }
};

// Cuts the anaglyph slot down to area.
std::int16_t CropAnaglyph(const FrameArea& area) {
  ImageSlot& slot = ImageSlots[SLOT_ANAGLYPH];
  const auto width = static_cast<std::uint16_t>(area.Width);
  const auto height = static_cast<std::uint16_t>(area.Height);
  const std::uint16_t stride = SlotStride(width);
  MemHandle cut = MemAlloc((static_cast<std::uint32_t>(height) + 1) * stride);
  if (cut == nullptr) return IMG_ERR_NOMEM;
  std::uint8_t* out = MemLock(cut);
  const std::uint8_t* in = MemLock(slot.Pixels);
  if (out == nullptr || in == nullptr) {
    MemUnlock(slot.Pixels);
    MemUnlock(cut);
    MemFree(cut);
    return IMG_ERR_NOMEM;
  }
  for (std::uint32_t i = 0; i < height; ++i) {
    std::memcpy(StoredRow(out, height, stride, i),
                StoredRow(in, slot.Height, slot.Stride, area.Top + i) + 3 * area.Left,
                static_cast<std::size_t>(width) * 3);
  }
  MemUnlock(slot.Pixels);
  MemUnlock(cut);
  MemFree(slot.Pixels);
  slot.Pixels = cut;
  slot.Height = height;
  slot.Stride = stride;
  slot.Descriptor.Width = width;
  slot.Descriptor.Height = height;
  return IMG_OK;
}

// The slot's descriptor with its sizes cut to what its block holds.
ImageDescriptor BlockSized(const ImageSlot& slot) {
  ImageDescriptor d = slot.Descriptor;
  d.Width = std::min<std::uint16_t>(d.Width, static_cast<std::uint16_t>(slot.Stride / 3));
  d.Height = std::min(d.Height, slot.Height);
  return d;
}

}  // namespace

GreyPlane SlotGrey(const ImageSlot& slot, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                   std::uint32_t height) {
  GreyPlane plane;
  const std::uint8_t* block = MemLock(slot.Pixels);
  if (block == nullptr) return plane;
  plane.Width = width;
  plane.Height = height;
  plane.Values.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t i = 0; i < height; ++i) {
    const std::uint8_t* p = StoredRow(block, slot.Height, slot.Stride, y0 + i) + 3 * x0;
    std::uint8_t* out = &plane.Values[static_cast<std::size_t>(i) * width];
    for (std::uint32_t x = 0; x < width; ++x, p += 3) {
      out[x] = static_cast<std::uint8_t>((p[0] * 11u + p[1] * 59u + p[2] * 30u) / 100u);
    }
  }
  MemUnlock(slot.Pixels);
  return plane;
}

std::int16_t GenerateFramedAnaglyph() {
  LastFraming = FramingOutcome{};
  const FramingSettingsRecord s = FramingSettings;
  if (FramingIsDefault(s)) return GenerateAnaglyph();

  ImageSlot& left = ImageSlots[SLOT_LEFT];
  ImageSlot& right = ImageSlots[SLOT_RIGHT];
  // Missing pictures and unusable weights: generation's own refusal.
  if (left.Pixels == nullptr || right.Pixels == nullptr) return GenerateAnaglyph();
  // No larger than the eyes' pixel blocks hold, whatever their descriptors say.
  const ImageDescriptor l = BlockSized(left);
  const ImageDescriptor r = BlockSized(right);
  if (!FramingProblem(l.Width, l.Height, r.Width, r.Height).empty()) {
    CurrentSlot = SLOT_ANAGLYPH;
    return IMG_ERR_FORMAT;
  }

  const std::uint16_t width = std::min(l.Width, r.Width);
  const std::uint16_t height = std::min(l.Height, r.Height);
  const bool center = s.Fit == FIT_CENTER;
  const std::uint32_t lx = center ? (l.Width - width) / 2u : 0,
                      ly = center ? (l.Height - height) / 2u : 0;
  const std::uint32_t rx = center ? (r.Width - width) / 2u : 0,
                      ry = center ? (r.Height - height) / 2u : 0;

  int shift = s.VerticalShift;
  if (s.Align != 0) {
    // The grey pictures and their pyramids are ordinary memory: without it, no anaglyph.
    try {
      LastFraming.Alignment = FindAlignment(SlotGrey(left, lx, ly, width, height),
                                            SlotGrey(right, rx, ry, width, height));
    } catch (const std::bad_alloc&) {
      CurrentSlot = SLOT_ANAGLYPH;
      return IMG_ERR_NOMEM;
    }
    LastFraming.Aligned = true;
    shift = -LastFraming.Alignment.Rows;
  }
  LastFraming.Shift = shift;

  // Only an eye whose picture changes gets a stand-in; the other is read as it is.
  FramedEye leftEye, rightEye;
  const bool moveLeft = lx != 0 || ly != 0;
  const bool moveRight = rx != 0 || ry != 0 || shift != 0;
  if (moveLeft && !leftEye.Build(left, lx, ly, width, height, 0)) return IMG_ERR_NOMEM;
  if (moveRight && !rightEye.Build(right, rx, ry, width, height, shift)) return IMG_ERR_NOMEM;

  std::int16_t result;
  {
    std::optional<SlotSwap> leftSwap, rightSwap;
    if (moveLeft) leftSwap.emplace(left, leftEye);
    if (moveRight) rightSwap.emplace(right, rightEye);
    result = GenerateAnaglyph();
  }
  CurrentSlot = SLOT_ANAGLYPH;
  if (result != IMG_OK || s.Crop == 0) return result;
  const ImageDescriptor& a = ImageSlots[SLOT_ANAGLYPH].Descriptor;
  return CropAnaglyph(CommonArea(a.Width, a.Height, ConversionSettings.ImageOffset, shift));
}
