#include "anaglyph/generate.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "anaglyph/eye_values.h"
#include "anaglyph/matrix_rows.h"
#include "anaglyph/modes.h"
#include "anaglyph/settings.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

constexpr std::uint8_t Feeds(std::uint8_t mask, std::uint8_t channel) {
  return (mask & channel) != 0 ? 0xFF : 0;
}

// Callers guarantee a weight sum above 0.
GreyRowRule GreyRuleOf(const GreyRule& s, std::uint8_t leftIntensity, std::uint8_t rightIntensity,
                       int offset) {
  const int h = offset / 2;  // truncates toward zero
  return {MakeEyeArithmetic(s.RedScale, s.GreenScale, s.BlueScale, leftIntensity),
          MakeEyeArithmetic(s.RedScale, s.GreenScale, s.BlueScale, rightIntensity),
          {Feeds(s.LeftMask, CHANNEL_BLUE), Feeds(s.LeftMask, CHANNEL_GREEN),
           Feeds(s.LeftMask, CHANNEL_RED), Feeds(s.RightMask, CHANNEL_BLUE),
           Feeds(s.RightMask, CHANNEL_GREEN), Feeds(s.RightMask, CHANNEL_RED)},
          h,
          h - offset};
}

GreyRowRule CurrentRule() {
  const ConversionSettingsRecord& s = ConversionSettings;
  return GreyRuleOf({s.LeftMask, s.RightMask, s.RedScale, s.GreenScale, s.BlueScale},
                    s.LeftIntensity, s.RightIntensity, s.ImageOffset);
}

// Pixels handled at a time: the eye values of a chunk live on the stack.
constexpr std::uint32_t CHUNK = 512;

// values[i] for anaglyph columns from + i, i < count: the eye's value of source column
// x + shift, or 0 where that column lies outside [0, width).
void EyeChunk(const EyeArithmetic& eye, int shift, const std::uint8_t* row, std::uint32_t width,
              std::uint32_t from, std::uint32_t count, std::uint8_t* values) {
  const long long first = std::clamp<long long>(-static_cast<long long>(shift), from, from + count);
  const long long last =
      std::clamp<long long>(static_cast<long long>(width) - shift, first, from + count);
  const auto lead = static_cast<std::size_t>(first - from);
  const auto inside = static_cast<std::size_t>(last - first);
  std::fill_n(values, lead, std::uint8_t{0});
  if (inside > 0) ComputeEyeValues(row + 3 * (first + shift), values + lead, inside, eye);
  std::fill_n(values + lead + inside, count - lead - inside, std::uint8_t{0});
}

void ComputeRow(const GreyRowRule& rule, const std::uint8_t* left, const std::uint8_t* right,
                std::uint8_t* out, std::uint32_t width) {
  std::uint8_t leftValues[CHUNK], rightValues[CHUNK];
  for (std::uint32_t from = 0; from < width; from += CHUNK) {
    const std::uint32_t count = std::min(CHUNK, width - from);
    EyeChunk(rule.Left, rule.LeftShift, left, width, from, count, leftValues);
    EyeChunk(rule.Right, rule.RightShift, right, width, from, count, rightValues);
    CombineEyeValues(leftValues, rightValues, out + 3 * static_cast<std::size_t>(from), count,
                     rule.Channels);
  }
}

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
// matrix: the rule of a matrix mode, nullptr for the grey rule.
void ComputeBand(const GreyRowRule& rule, const MatrixRowRule* matrix,
                 const ImageSlot* const slots[3], std::uint8_t* const blocks[3],
                 std::uint32_t first, std::uint32_t last, std::uint16_t width) {
  for (std::uint32_t r = first; r < last; ++r) {
    std::uint8_t* rows[3];
    for (int i = 0; i < 3; ++i) {
      rows[i] = blocks[i] + static_cast<std::uint32_t>(slots[i]->Height - r - 1) * slots[i]->Stride;
    }
    if (matrix != nullptr) {
      ComputeMatrixRow(*matrix, rows[0], rows[1], rows[2], width);
    } else {
      ComputeRow(rule, rows[0], rows[1], rows[2], width);
    }
  }
}

// The threaded road; false when a block cannot be locked or no thread can be had (the caller
// then takes the row road).
bool ComputeInBands(const GreyRowRule& rule, const MatrixRowRule* matrix, std::uint16_t width,
                    std::uint16_t height) {
  const LockedBlocks locked;
  const ImageSlot* const* slots = locked.Slots;
  std::uint8_t* const* blocks = locked.Blocks;
  bool done = false;
  if (locked.Locked) {
    const unsigned count = std::min<unsigned>(GenerationThreads, height);
    std::vector<std::thread> workers;
    try {
      for (unsigned t = 1; t < count; ++t) {
        workers.emplace_back(ComputeBand, std::cref(rule), matrix, slots, blocks,
                             static_cast<std::uint32_t>(height * t / count),
                             static_cast<std::uint32_t>(height * (t + 1) / count), width);
      }
      ComputeBand(rule, matrix, slots, blocks, 0, height / count, width);
      done = true;
    } catch (const std::system_error&) {
      // Fewer threads than asked: the bands started finish, then the rows are done again.
    }
    for (std::thread& w : workers) w.join();
  }
  return done;
}

// The road of one thread: straight in the locked blocks, with the row road's caption every 20
// rows; false, with nothing computed, when a block cannot be locked (the caller then takes the
// row road).
bool ComputeInBlocks(const GreyRowRule& rule, const MatrixRowRule* matrix, std::uint16_t width,
                     std::uint16_t height) {
  const LockedBlocks locked;
  if (!locked.Locked) return false;
  for (std::uint32_t i = 0; i < height; i += 20) {
    ShowGenerationProgress(ProgressPercent(i, height));
    ComputeBand(rule, matrix, locked.Slots, locked.Blocks, i,
                std::min<std::uint32_t>(i + 20, height), width);
  }
  return true;
}

}  // namespace

unsigned GenerationThreads = 1;

void ShowGenerationProgress(int percent) {
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s - Generating Glyph: %d%%", PROGRAM_NAME, percent);
  SetCaption(caption);
}

bool MakeGreyRowRule(const Conversion& conversion, GreyRowRule& rule) {
  const GreyRule& g = conversion.Grey;
  if (g.RedScale + g.GreenScale + g.BlueScale == 0) return false;
  rule = GreyRuleOf(g, conversion.LeftIntensity, conversion.RightIntensity, conversion.Offset);
  return true;
}

bool CurrentAnaglyphRowRule(AnaglyphRowRule& rule) {
  const ConversionSettingsRecord& s = ConversionSettings;
  rule = AnaglyphRowRule{};
  rule.MatrixMode = ModeSettings.Mode != MODE_GRAY;
  if (rule.MatrixMode) return CurrentMatrixRowRule(rule.Matrix);
  if (s.RedScale + s.GreenScale + s.BlueScale == 0) return false;
  rule.Grey = CurrentRule();
  return true;
}

void ComputeAnaglyphRowBy(const AnaglyphRowRule& rule, const std::uint8_t* left,
                          const std::uint8_t* right, std::uint8_t* out, std::uint32_t width) {
  if (rule.MatrixMode) {
    ComputeMatrixRow(rule.Matrix, left, right, out, width);
  } else {
    ComputeRow(rule.Grey, left, right, out, width);
  }
}

void ComputeAnaglyphRow(const std::uint8_t* left, const std::uint8_t* right, std::uint8_t* out,
                        std::uint32_t width) {
  ComputeRow(CurrentRule(), left, right, out, width);
}

namespace {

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
  ComputeBand(job.Rule.Grey, job.Rule.MatrixMode ? &job.Rule.Matrix : nullptr, job.Blocks.Slots,
              job.Blocks.Blocks, first, std::min<std::uint32_t>(last, job.Height), job.Width);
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
  const GreyRowRule& rule = rowRule.Grey;
  const MatrixRowRule* matrix = rowRule.MatrixMode ? &rowRule.Matrix : nullptr;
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
    if (ComputeInBands(rule, matrix, width, height)) {
      ShowGenerationProgress(100);
      return IMG_OK;
    }
  }
  if (ComputeInBlocks(rule, matrix, width, height)) {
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
