// Ghost compensation: real filters let each eye see a little of the other eye's picture. The
// leak of each eye is predicted in linear light and subtracted from that eye's channels, with the
// black level lifted just enough to keep every value in range. A step on the finished anaglyph:
// it only needs its pixels and the two eyes' channel sets, so it follows every mode alike.
//
// The model, per pixel t with the eyes' channel sets L and R and leaks kL, kR:
//   lin(v): the sRGB curve of a value 0..255; T_e = mean of lin(t_c) over the channels of eye e;
//   m = max(kL, kR); T'_e = m + (1 - m) T_e (the wanted sights);
//   a_L = (T'_L - kL T'_R) / (1 - kL kR), a_R = (T'_R - kR T'_L) / (1 - kL kR);
//   lin(o_c) = m + (1 - m) lin(t_c) + (a_e - T'_e) for each channel c of eye e, clipped to 0..1
//   and encoded to the nearest value. An eye then sees mean_e lin(o) + k_e mean_other lin(o) =
//   T'_e.
// Channels of neither eye stay as they are; a channel of both eyes takes the mean of the two
// corrections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct Conversion;

// Leaks are given in percent of the other eye's light.
inline constexpr double GHOST_LEAK_LIMIT = 50.0;

// The sRGB curve: a value 0..255 as light 0..1, and light (clipped to 0..1) back to the nearest
// value (exactly: the value whose interval of light holds it, ties to the brighter value).
float LinearLight(std::uint8_t value);
std::uint8_t EncodeLight(float light);
// EncodeLight of n lights by the vector code that compensation uses, for tests.
void EncodeLightRow(const float* light, std::uint8_t* values, std::size_t n);

// The model reduced to one affine map in linear light (it is affine up to the clipping):
// lin(o) = Matrix * lin(t) + Offset, channels in pixel byte order (blue, green, red).
struct GhostRule {
  float Matrix[3][3];
  float Offset[3];
  std::uint8_t LeftChannels, RightChannels;
  bool Active;  // false: the rule leaves every pixel as it is
};

// The rule for leaks in percent and the eyes' channel sets (CHANNEL_ bits). False, and an inactive
// rule, when a leak is outside 0..GHOST_LEAK_LIMIT (or not a number). The rule is inactive when
// both leaks are 0 or an eye has no channel (nothing to compensate).
bool MakeGhostRule(double leftLeak, double rightLeak, std::uint8_t leftChannels,
                   std::uint8_t rightChannels, GhostRule& rule);

// Compensates width pixels (blue, green, red) of row in place.
void CompensateGhostRow(const GhostRule& rule, std::uint8_t* row, std::uint32_t width);

// A rule made ready for the rows of a picture of `pixels` pixels: large pictures look pixels whose
// channels of each eye are alike up in a table of all pairs of the eyes' values, computed by the
// row kernel itself (so the bytes are CompensateGhostRow's) and shared by pictures of one rule.
// Rows may be compensated on any number of threads at once.
struct GhostPairs;
class GhostRows {
 public:
  GhostRows(const GhostRule& rule, std::uint64_t pixels);
  void Compensate(std::uint8_t* row, std::uint32_t width) const;
  bool Active() const { return rule_.Active; }

 private:
  GhostRule rule_;
  std::shared_ptr<const GhostPairs> pairs_;  // nullptr: every pixel computed
};

// The eyes' channel sets of glasses (GLASSES_...): red-blue R / B, red-green R / G, red-cyan
// R / G,B, green-magenta G / R,B, amber-blue R,G / B.
void GlassesChannels(std::uint8_t glasses, std::uint8_t& left, std::uint8_t& right);
// The eyes' channel sets of the anaglyph that a conversion's mode and masks make: the glasses' for
// a named mode or code, and for the grey rule when its masks are those of the glasses; the masks
// for the grey rule otherwise; for a matrix of one's own, each output channel belongs to the eye
// whose matrix row weighs more in it (the left eye when they weigh the same, neither when both
// rows are zero).
struct EyeChannelSets {
  std::uint8_t Left = 0, Right = 0;  // CHANNEL_ bits
};
EyeChannelSets GhostChannels(const Conversion& conversion);
