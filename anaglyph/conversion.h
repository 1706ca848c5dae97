// All the settings of one conversion in one record, handed by const reference to every step:
// the grey rule, the mode and its matrices, framing, ghost compensation, the output depth and
// what the codecs are asked for. Nothing of the engine keeps settings of its own, so
// conversions with different records run side by side in one process.
#pragma once

#include <cstdint>

#include "anaglyph/modes.h"  // MODE_..., GLASSES_..., AnaglyphMatrix (types and constants only)

inline constexpr std::uint8_t CHANNEL_RED = 1;
inline constexpr std::uint8_t CHANNEL_GREEN = 2;
inline constexpr std::uint8_t CHANNEL_BLUE = 4;

inline constexpr std::uint8_t FIT_TOP_LEFT = 0;  // eyes meet at their top-left corners
inline constexpr std::uint8_t FIT_CENTER = 1;    // the larger eye loses half the difference
                                                 // (rounded down) at its left and at its top

struct GreyRule {
  std::uint8_t LeftMask = CHANNEL_RED;  // CHANNEL_ bits each eye feeds
  std::uint8_t RightMask = CHANNEL_BLUE;
  std::uint8_t RedScale = 30;  // grey weights, 0..100 each, not all 0
  std::uint8_t GreenScale = 59;
  std::uint8_t BlueScale = 11;
};

struct ModeChoice {
  std::uint8_t Mode = MODE_GRAY;            // MODE_...
  std::uint8_t Glasses = GLASSES_RED_BLUE;  // GLASSES_..., for the named modes
  AnaglyphMatrix Matrix{};                  // for MODE_MATRIX
};

struct Framing {
  std::int32_t VerticalShift = 0;  // rows the right eye moves down (negative: up)
  std::uint8_t Fit = FIT_TOP_LEFT;
  bool Crop = false;   // keep only the columns and rows both eyes cover
  bool Align = false;  // the shift is found by alignment; VerticalShift unused
};

struct GhostLeaks {
  double LeftLeak = 0;   // percent of the right eye's picture the left eye sees, 0..50
  double RightLeak = 0;  // percent of the left eye's picture the right eye sees
};

struct EyeAlignment;  // align/alignment.h

struct Conversion {
  GreyRule Grey;
  std::uint8_t LeftIntensity = 100;  // percent, 0..200 (the desktop's bars: 0..255)
  std::uint8_t RightIntensity = 100;
  std::int32_t Offset = 0;  // horizontal offset between the eyes, in pixels
  bool TrueColor = true;    // 24-bit output; false: 8 bits with the palette of the mode
  ModeChoice Mode;
  Framing Frame;
  GhostLeaks Ghost;
  // What the readers and writers are asked for.
  int Quality = 0;                // JPEG/WebP quality 1..100; 0: the format's default
  std::uint32_t ResizeWidth = 0;  // both 0: no resizing; one 0: that side keeps the aspect ratio
  std::uint32_t ResizeHeight = 0;
  unsigned Threads = 0;  // threads one picture may use; 0: WorkThreads()
  // Bytes the conversion may plan for; 0: the default.
  std::uint64_t MemoryLimit = 0;
  // Geometric alignment of the eyes before generation, owned by the caller; nullptr: none.
  const EyeAlignment* Alignment = nullptr;
};
