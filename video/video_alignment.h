// Alignment over a film: one model of how the right eye sits against the left, estimated on a
// few frames and held (for the film, or for a shot), so that the picture does not wobble from
// frame to frame. The model is rows only today; a fuller model (rotation, scale, keystone) comes
// in through the same interface: an estimator that answers a model for a pair of eye pictures,
// and a model that says what it moves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video/frame_anaglyph.h"  // BgrPlane

// A model that moves more than whole rows (rotation, scale, keystone) warps the right eye's
// picture itself; it is applied to every frame it holds for, on any thread at once.
class EyeWarp {
 public:
  virtual ~EyeWarp() = default;
  // to (the size of from) gets from moved by the model; uncovered pixels black.
  virtual void Apply(const BgrPlane& from, const BgrPlane& to) const = 0;
  // What the model does, for the user.
  virtual std::string Text() const = 0;
};

struct FilmAlignment {
  int Shift = 0;                        // rows the right eye moves down (negative: up)
  std::shared_ptr<const EyeWarp> Warp;  // applied before the shift; nullptr: rows only
  // "right eye moved 7 rows up", "right eye not moved", or the warp's own words.
  std::string Text() const;
};

class AlignmentEstimator {
 public:
  virtual ~AlignmentEstimator() = default;
  // The model for this pair of eye pictures (same size), or nullopt when they show too little
  // detail to decide (a black frame, a flat sky): the caller tries another frame.
  virtual std::optional<FilmAlignment> Estimate(const BgrPlane& left, const BgrPlane& right) = 0;
};
// The picture path's search for whole rows (FindAlignment).
std::unique_ptr<AlignmentEstimator> MakeRowAlignmentEstimator();

// Scene changes from a small grey thumbnail of each frame: a cut when the mean difference to
// the previous frame's thumbnail is large.
class ShotDetector {
 public:
  static constexpr std::uint32_t THUMB_WIDTH = 64, THUMB_HEIGHT = 36;
  // True for the first frame and for each frame that starts a new shot. thumb: THUMB_WIDTH x
  // THUMB_HEIGHT grey values, rows top first.
  bool NewShot(std::vector<std::uint8_t> thumb);

 private:
  std::vector<std::uint8_t> previous_;
};
