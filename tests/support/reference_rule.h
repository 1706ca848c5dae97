// The anaglyph pixel rule written out plainly, one pixel at a time, as the yardstick for the
// fast generation code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/engine/anaglyph_settings.h"

// Builds one output row from a left and a right row of blue, green, red bytes. Each eye's source
// pixel becomes a weighted grey, is scaled by that eye's intensity and goes to the channels in its
// mask; the two eyes are then added. The weights must not sum to zero, since grey is divided by
// their sum.
inline std::vector<std::uint8_t> ReferenceRow(const ConversionSettingsRecord& s,
                                              const std::uint8_t* left, const std::uint8_t* right,
                                              int width) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * 3);
  const int h = s.ImageOffset / 2;
  const int leftShift = h;
  // The shifts always differ by ImageOffset, odd or negative: 7 gives 3 and -4, while -7 gives -3
  // and 4.
  const int rightShift = h - s.ImageOffset;
  const unsigned weightSum = unsigned{s.RedScale} + s.GreenScale + s.BlueScale;
  for (int x = 0; x < width; ++x) {
    unsigned contribution[2][3] = {};  // [eye][blue, green, red]
    const struct {
      const std::uint8_t* row;
      int column;
      unsigned intensity;
      unsigned mask;
    } eyes[2] = {{left, x + leftShift, s.LeftIntensity, s.LeftMask},
                 {right, x + rightShift, s.RightIntensity, s.RightMask}};
    for (int e = 0; e < 2; ++e) {
      // An eye shifted past the row's edge adds nothing, leaving only the other eye's channels.
      if (eyes[e].column < 0 || eyes[e].column >= width) continue;
      const std::uint8_t* p = eyes[e].row + 3 * eyes[e].column;
      const unsigned grey = (p[0] * unsigned{s.BlueScale} + p[1] * unsigned{s.GreenScale} +
                             p[2] * unsigned{s.RedScale}) /
                            weightSum;
      // Percent, rounded down: grey 200 at 120 gives 240, and 250 gives 300, held at 255.
      const unsigned v = std::min(255u, grey * eyes[e].intensity / 100);
      if (eyes[e].mask & CHANNEL_RED) contribution[e][2] = v;
      if (eyes[e].mask & CHANNEL_GREEN) contribution[e][1] = v;
      if (eyes[e].mask & CHANNEL_BLUE) contribution[e][0] = v;
    }
    // Masks may overlap, so a shared channel is summed and capped before narrowing to a byte.
    for (int c = 0; c < 3; ++c) {
      out[3 * x + c] =
          static_cast<std::uint8_t>(std::min(255u, contribution[0][c] + contribution[1][c]));
    }
  }
  return out;
}
