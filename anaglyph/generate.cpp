#include "anaglyph/generate.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "anaglyph/settings.h"
#include "codecs/result.h"
#include "image/caption.h"
#include "image/image_store.h"

namespace {

// Exact integer quotient n / d for n < 2^17 and d <= 300 by one multiply: with m = ceil(2^32 / d)
// the error term n * (m * d - 2^32) stays below 2^32, so the floor never moves.
struct Divider {
  std::uint64_t m;
  explicit Divider(std::uint32_t d) : m((0xFFFFFFFFull / d) + 1) {}
  std::uint32_t operator()(std::uint32_t n) const {
    return static_cast<std::uint32_t>((n * m) >> 32);
  }
};

struct EyeRule {
  std::uint32_t intensity;
  // 0xFF for each pixel byte (blue, green, red) the eye feeds, else 0.
  std::uint32_t blue, green, red;
};

EyeRule MakeEyeRule(std::uint8_t mask, std::uint8_t intensity) {
  return {intensity, (mask & CHANNEL_BLUE) ? 0xFFu : 0u, (mask & CHANNEL_GREEN) ? 0xFFu : 0u,
          (mask & CHANNEL_RED) ? 0xFFu : 0u};
}

struct RowRule {
  std::uint32_t wb, wg, wr;
  Divider bySum;
  Divider by100;
  EyeRule left, right;
  int leftShift, rightShift;
};

RowRule CurrentRule() {
  const ConversionSettingsRecord& s = ConversionSettings;
  const std::uint32_t sum = std::uint32_t{s.RedScale} + s.GreenScale + s.BlueScale;
  const int h = s.ImageOffset / 2;  // truncates toward zero
  return {s.BlueScale,
          s.GreenScale,
          s.RedScale,
          Divider(sum == 0 ? 1 : sum),
          Divider(100),
          MakeEyeRule(s.LeftMask, s.LeftIntensity),
          MakeEyeRule(s.RightMask, s.RightIntensity),
          h,
          h - s.ImageOffset};
}

inline std::uint32_t EyeValue(const RowRule& rule, const EyeRule& eye, const std::uint8_t* p) {
  const std::uint32_t grey = rule.bySum(p[0] * rule.wb + p[1] * rule.wg + p[2] * rule.wr);
  return std::min<std::uint32_t>(255, rule.by100(grey * eye.intensity));
}

// Columns x in [from, to) whose source column x + shift lies inside [0, width).
void ValidRange(int shift, std::uint32_t width, std::uint32_t& from, std::uint32_t& to) {
  const long long w = width;
  from = static_cast<std::uint32_t>(std::clamp<long long>(-static_cast<long long>(shift), 0, w));
  to = static_cast<std::uint32_t>(std::clamp<long long>(w - shift, 0, w));
  if (to < from) to = from;
}

template <bool LeftIn, bool RightIn>
void ComputeSegment(const RowRule& rule, const std::uint8_t* left, const std::uint8_t* right,
                    std::uint8_t* out, std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t x = from; x < to; ++x) {
    std::uint32_t vl = 0, vr = 0;
    if constexpr (LeftIn) vl = EyeValue(rule, rule.left, left + 3 * (x + rule.leftShift));
    if constexpr (RightIn) vr = EyeValue(rule, rule.right, right + 3 * (x + rule.rightShift));
    std::uint8_t* o = out + 3 * x;
    o[0] =
        static_cast<std::uint8_t>(std::min(255u, (vl & rule.left.blue) + (vr & rule.right.blue)));
    o[1] =
        static_cast<std::uint8_t>(std::min(255u, (vl & rule.left.green) + (vr & rule.right.green)));
    o[2] = static_cast<std::uint8_t>(std::min(255u, (vl & rule.left.red) + (vr & rule.right.red)));
  }
}

// Splits the row where either eye's source column enters or leaves the picture, so that each
// segment runs without per-pixel bounds tests.
void ComputeRow(const RowRule& rule, const std::uint8_t* left, const std::uint8_t* right,
                std::uint8_t* out, std::uint32_t width) {
  std::uint32_t lFrom, lTo, rFrom, rTo;
  ValidRange(rule.leftShift, width, lFrom, lTo);
  ValidRange(rule.rightShift, width, rFrom, rTo);
  std::uint32_t cuts[6] = {0, lFrom, lTo, rFrom, rTo, width};
  std::sort(std::begin(cuts), std::end(cuts));
  for (int k = 0; k < 5; ++k) {
    const std::uint32_t a = cuts[k], b = cuts[k + 1];
    if (a == b) continue;
    const bool lIn = a >= lFrom && a < lTo;
    const bool rIn = a >= rFrom && a < rTo;
    if (lIn && rIn) {
      ComputeSegment<true, true>(rule, left, right, out, a, b);
    } else if (lIn) {
      ComputeSegment<true, false>(rule, left, right, out, a, b);
    } else if (rIn) {
      ComputeSegment<false, true>(rule, left, right, out, a, b);
    } else {
      ComputeSegment<false, false>(rule, left, right, out, a, b);
    }
  }
}

void ShowGenerating(int percent) {
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s - Generating Glyph: %d%%", PROGRAM_NAME, percent);
  SetCaption(caption);
}

struct RowBuffers {
  MemHandle handle[3] = {};
  std::uint8_t* data[3] = {};
  ~RowBuffers() {
    for (MemHandle h : handle) {
      MemUnlock(h);
      MemFree(h);
    }
  }
  bool Obtain(const std::uint16_t (&sizes)[3]) {
    for (int i = 0; i < 3; ++i) {
      handle[i] = MemAlloc(sizes[i]);
      if (handle[i] == nullptr) return false;
      data[i] = MemLock(handle[i]);
      if (data[i] == nullptr) return false;
    }
    return true;
  }
};

}  // namespace

void ComputeAnaglyphRow(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                        std::uint32_t width) {
  ComputeRow(CurrentRule(), left, right, out, width);
}

std::int16_t GenerateAnaglyph() {
  ImageSlot& left = ImageSlots[SLOT_LEFT];
  ImageSlot& right = ImageSlots[SLOT_RIGHT];
  ImageSlot& anaglyph = ImageSlots[SLOT_ANAGLYPH];
  CurrentSlot = SLOT_ANAGLYPH;

  // Without both pictures or with no grey weight there is nothing defined to compute.
  const ConversionSettingsRecord& s = ConversionSettings;
  if (left.Pixels == nullptr || right.Pixels == nullptr ||
      s.RedScale + s.GreenScale + s.BlueScale == 0) {
    return IMG_ERR_FORMAT;
  }

  anaglyph.Descriptor = right.Descriptor;
  anaglyph.Descriptor.Width = std::min(left.Descriptor.Width, right.Descriptor.Width);
  anaglyph.Descriptor.Height = std::min(left.Descriptor.Height, right.Descriptor.Height);
  if (anaglyph.Pixels != nullptr) {
    MemFree(anaglyph.Pixels);
    anaglyph.Pixels = nullptr;
  }
  if (!AllocSlotPixels(anaglyph.Descriptor)) return IMG_ERR_NOMEM;

  RowBuffers buffers;
  if (!buffers.Obtain({left.Stride, right.Stride, anaglyph.Stride})) return IMG_ERR_NOMEM;

  const RowRule rule = CurrentRule();
  const std::uint16_t width = anaglyph.Descriptor.Width;
  const std::uint16_t height = anaglyph.Descriptor.Height;
  for (std::uint32_t i = 0; i < height; ++i) {
    if (i % 20 == 0) ShowGenerating(ProgressPercent(i, height));
    const auto row = static_cast<std::uint16_t>(i);
    CurrentSlot = SLOT_LEFT;
    const std::int16_t leftAnswer = GetRow(buffers.data[0], row);
    CurrentSlot = SLOT_RIGHT;
    const std::int16_t rightAnswer = GetRow(buffers.data[1], row);
    CurrentSlot = SLOT_ANAGLYPH;
    if (leftAnswer != 0 || rightAnswer != 0) return IMG_ABORTED;
    ComputeRow(rule, buffers.data[0], buffers.data[1], buffers.data[2], width);
    PutRow(buffers.data[2], row);
  }
  ShowGenerating(100);
  return IMG_OK;
}
