#include "app/engine/slot_generation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "anaglyph/ghost_chart.h"
#include "app/engine/slot_images.h"
#include "image/caption.h"
#include "image/result.h"
#include "image/work_pool.h"

namespace {

// The three slots' blocks locked for computing straight in them; Locked false (and nothing held)
// when one cannot be.
struct LockedBlocks {
  const ImageSlot* Slots[3] = {&ImageSlots[SLOT_LEFT], &ImageSlots[SLOT_RIGHT],
                               &ImageSlots[SLOT_ANAGLYPH]};
  std::uint8_t* Blocks[3] = {};
  bool Locked = true;
  LockedBlocks() {
    for (int i = 0; i < 3; ++i) {
      Blocks[i] = MemLock(Slots[i]->Pixels);
      Locked = Locked && Blocks[i] != nullptr;
    }
    if (!Locked) Unlock();
  }
  ~LockedBlocks() { Unlock(); }
  LockedBlocks(const LockedBlocks&) = delete;
  LockedBlocks& operator=(const LockedBlocks&) = delete;

 private:
  void Unlock() {
    for (int i = 0; i < 3; ++i) {
      if (Blocks[i] != nullptr) MemUnlock(Slots[i]->Pixels);
      Blocks[i] = nullptr;
    }
  }
};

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

// Rows first to last of the anaglyph, read and written in the locked blocks (bottom-up rows).
void ComputeBand(const AnaglyphRowRule& rule, const ImageSlot* const slots[3],
                 std::uint8_t* const blocks[3], std::uint32_t first, std::uint32_t last,
                 std::uint16_t width) {
  for (std::uint32_t r = first; r < last; ++r) {
    std::uint8_t* rows[3];
    for (int i = 0; i < 3; ++i) {
      rows[i] = blocks[i] + static_cast<std::uint32_t>(slots[i]->Height - r - 1) * slots[i]->Stride;
    }
    ComputeAnaglyphRowBy(rule, rows[0], rows[1], rows[2], width);
  }
}

// The road of the pool: bands of rows whose size comes from the width only; false when a block
// cannot be locked (the caller then takes the row road).
bool ComputeInBands(const AnaglyphRowRule& rule, std::uint16_t width, std::uint16_t height) {
  const LockedBlocks locked;
  if (!locked.Locked) return false;
  const std::uint32_t bandRows = AnaglyphBandRows(width);
  const std::size_t bands = (std::size_t{height} + bandRows - 1) / bandRows;
  ParallelFor(
      bands,
      [&](std::size_t band) {
        const auto first = static_cast<std::uint32_t>(band * bandRows);
        ComputeBand(rule, locked.Slots, locked.Blocks, first,
                    std::min<std::uint32_t>(height, first + bandRows), width);
      },
      GenerationThreads);
  return true;
}

// The road of one thread: straight in the locked blocks, with the row road's caption every 20
// rows; false, with nothing computed, when a block cannot be locked (the caller then takes the
// row road).
bool ComputeInBlocks(const AnaglyphRowRule& rule, std::uint16_t width, std::uint16_t height) {
  const LockedBlocks locked;
  if (!locked.Locked) return false;
  for (std::uint32_t i = 0; i < height; i += 20) {
    ShowGenerationProgress(ProgressPercent(i, height));
    ComputeBand(rule, locked.Slots, locked.Blocks, i, std::min<std::uint32_t>(i + 20, height),
                width);
  }
  return true;
}

// The checks of generation, its rule, and the anaglyph slot's block for the eyes' common size.
std::int16_t PrepareAnaglyphSlot(AnaglyphRowRule& rule) {
  ImageSlot& left = ImageSlots[SLOT_LEFT];
  ImageSlot& right = ImageSlots[SLOT_RIGHT];
  ImageSlot& anaglyph = ImageSlots[SLOT_ANAGLYPH];
  CurrentSlot = SLOT_ANAGLYPH;

  // Without both pictures, with no grey weight for the grey rule, or with a mode that has no
  // matrix for its glasses there is nothing defined to compute.
  if (left.Pixels == nullptr || right.Pixels == nullptr || !CurrentAnaglyphRowRule(rule)) {
    return IMG_ERR_FORMAT;
  }

  // No larger than the eyes' pixel blocks hold, whatever their descriptors say.
  anaglyph.Descriptor = right.Descriptor;
  anaglyph.Descriptor.Width = std::min({left.Descriptor.Width, right.Descriptor.Width,
                                        static_cast<std::uint16_t>(left.Stride / 3),
                                        static_cast<std::uint16_t>(right.Stride / 3)});
  anaglyph.Descriptor.Height =
      std::min({left.Descriptor.Height, right.Descriptor.Height, left.Height, right.Height});
  if (anaglyph.Pixels != nullptr) {
    MemFree(anaglyph.Pixels);
    anaglyph.Pixels = nullptr;
  }
  if (!AllocSlotPixels(anaglyph.Descriptor)) return IMG_ERR_NOMEM;
  return IMG_OK;
}

}  // namespace

struct AnaglyphRowJob {
  AnaglyphRowRule Rule;
  LockedBlocks Blocks;
  std::uint16_t Width = 0, Height = 0;
};

AnaglyphRowJob* BeginAnaglyphRows(std::int16_t& result) {
  AnaglyphRowRule rule{};
  result = PrepareAnaglyphSlot(rule);
  if (result != IMG_OK) return nullptr;
  auto job = std::make_unique<AnaglyphRowJob>();
  if (!job->Blocks.Locked) {
    result = IMG_ERR_NOMEM;
    return nullptr;
  }
  job->Rule = rule;
  job->Width = ImageSlots[SLOT_ANAGLYPH].Descriptor.Width;
  job->Height = ImageSlots[SLOT_ANAGLYPH].Descriptor.Height;
  ShowGenerationProgress(0);
  return job.release();
}

void ComputeAnaglyphRows(const AnaglyphRowJob& job, std::uint32_t first, std::uint32_t last) {
  ComputeBand(job.Rule, job.Blocks.Slots, job.Blocks.Blocks, first,
              std::min<std::uint32_t>(last, job.Height), job.Width);
}

void EndAnaglyphRows(AnaglyphRowJob* job) {
  if (job == nullptr) return;
  ShowGenerationProgress(100);
  delete job;  // and the blocks with it
}

std::int16_t GenerateAnaglyph() {
  AnaglyphRowRule rowRule{};
  const std::int16_t prepared = PrepareAnaglyphSlot(rowRule);
  if (prepared != IMG_OK) return prepared;
  ImageSlot& left = ImageSlots[SLOT_LEFT];
  ImageSlot& right = ImageSlots[SLOT_RIGHT];
  ImageSlot& anaglyph = ImageSlots[SLOT_ANAGLYPH];

  RowBuffers buffers;
  if (!buffers.Obtain({left.Stride, right.Stride, anaglyph.Stride})) return IMG_ERR_NOMEM;

  const std::uint16_t width = anaglyph.Descriptor.Width;
  const std::uint16_t height = anaglyph.Descriptor.Height;
  if (GenerationThreads > 1 &&
      static_cast<std::uint32_t>(width) * height >= GENERATION_THREAD_PIXELS) {
    ShowGenerationProgress(0);
    if (ComputeInBands(rowRule, width, height)) {
      ShowGenerationProgress(100);
      return IMG_OK;
    }
  }
  if (ComputeInBlocks(rowRule, width, height)) {
    ShowGenerationProgress(100);
    return IMG_OK;
  }
  for (std::uint32_t i = 0; i < height; ++i) {
    if (i % 20 == 0) ShowGenerationProgress(ProgressPercent(i, height));
    const auto row = static_cast<std::uint16_t>(i);
    CurrentSlot = SLOT_LEFT;
    const std::int16_t leftAnswer = GetRow(buffers.data[0], row);
    CurrentSlot = SLOT_RIGHT;
    const std::int16_t rightAnswer = GetRow(buffers.data[1], row);
    CurrentSlot = SLOT_ANAGLYPH;
    if (leftAnswer != 0 || rightAnswer != 0) return IMG_ABORTED;
    ComputeAnaglyphRowBy(rowRule, buffers.data[0], buffers.data[1], buffers.data[2], width);
    PutRow(buffers.data[2], row);
  }
  ShowGenerationProgress(100);
  return IMG_OK;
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

FramingOutcome LastFraming;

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

std::int16_t CompensateGhost(const GhostRule& rule) {
  CurrentSlot = SLOT_ANAGLYPH;
  if (!rule.Active) return IMG_OK;
  const ImageSlot& slot = ImageSlots[SLOT_ANAGLYPH];
  const MemHandle handle = MemAlloc(slot.Stride);
  std::uint8_t* buffer = handle == nullptr ? nullptr : MemLock(handle);
  std::int16_t result = buffer == nullptr ? IMG_ERR_NOMEM : IMG_OK;
  const std::uint16_t width = slot.Descriptor.Width;
  std::uint16_t height = slot.Pixels == nullptr ? 0 : slot.Height;
  const GhostRows rows(rule, result == IMG_OK ? std::uint64_t{width} * height : 0);

  // Pictures that generation splits into bands are compensated in bands too, straight in the
  // pixel block.
  if (result == IMG_OK && GenerationThreads > 1 &&
      std::uint32_t{width} * height >= GENERATION_THREAD_PIXELS) {
    if (std::uint8_t* block = MemLock(slot.Pixels)) {
      const std::uint32_t bandRows = AnaglyphBandRows(width);
      const std::size_t bands = (height + bandRows - 1) / bandRows;
      ParallelFor(
          bands,
          [&](std::size_t b) {
            const std::uint32_t first = static_cast<std::uint32_t>(b) * bandRows;
            const std::uint32_t last = std::min<std::uint32_t>(height, first + bandRows);
            for (std::uint32_t r = first; r < last; ++r) {
              // Rows are stored bottom-up.
              rows.Compensate(block + static_cast<std::size_t>(slot.Height - r - 1) * slot.Stride,
                              width);
            }
          },
          GenerationThreads);
      MemUnlock(slot.Pixels);
      height = 0;
    }
  }
  for (std::uint16_t row = 0; result == IMG_OK && row < height; ++row) {
    if (GetRow(buffer, row) != 0) {
      result = IMG_ABORTED;
      break;
    }
    rows.Compensate(buffer, width);
    PutRow(buffer, row);
  }
  MemUnlock(handle);
  MemFree(handle);
  return result;
}

std::int16_t CompensateAnaglyphGhost() {
  CurrentSlot = SLOT_ANAGLYPH;
  if (GhostSettings.LeftLeak == 0 && GhostSettings.RightLeak == 0) return IMG_OK;
  std::uint8_t left, right;
  GhostChannels(left, right);
  GhostRule rule;
  if (!MakeGhostRule(GhostSettings.LeftLeak, GhostSettings.RightLeak, left, right, rule)) {
    return IMG_ERR_FORMAT;
  }
  return CompensateGhost(rule);
}

std::int16_t DrawCalibrationChart(std::uint16_t width, std::uint16_t height,
                                  std::uint8_t leftChannels, std::uint8_t rightChannels) {
  CurrentSlot = SLOT_ANAGLYPH;
  Result<Image> chart = MakeCalibrationChart(width, height, leftChannels, rightChannels);
  if (!chart) {
    // Without memory the slot's old picture is gone, as when its block cannot be had.
    if (chart.Code() == IMG_ERR_NOMEM) FreeSlot();
    return chart.Code();
  }
  if (!AdoptIntoSlot(SLOT_ANAGLYPH, std::move(chart).Value())) return IMG_ERR_NOMEM;
  ImageSlot& slot = ImageSlots[SLOT_ANAGLYPH];
  std::strncpy(slot.Descriptor.Description, "Ghost calibration chart",
               sizeof slot.Descriptor.Description - 1);
  slot.Loaded = true;
  return IMG_OK;
}
