#include "video/video_alignment.h"

#include <cstdlib>

#include "anaglyph/align.h"

std::string FilmAlignment::Text() const {
  if (Warp) return Warp->Text();
  if (Shift == 0) return "right eye not moved";
  const int rows = std::abs(Shift);
  return "right eye moved " + std::to_string(rows) + (rows == 1 ? " row " : " rows ") +
         (Shift < 0 ? "up" : "down");
}

namespace {

// Alignment's grey, as the picture path computes it.
GreyPlane Grey(const BgrPlane& plane) {
  GreyPlane grey;
  grey.Width = plane.Width;
  grey.Height = plane.Height;
  grey.Values.resize(std::size_t{plane.Width} * plane.Height);
  for (std::uint32_t y = 0; y < plane.Height; ++y) {
    const std::uint8_t* p = plane.Row(y);
    std::uint8_t* out = &grey.Values[std::size_t{y} * plane.Width];
    for (std::uint32_t x = 0; x < plane.Width; ++x, p += 3) {
      out[x] = static_cast<std::uint8_t>((p[0] * 11u + p[1] * 59u + p[2] * 30u) / 100u);
    }
  }
  return grey;
}

class RowAlignmentEstimator final : public AlignmentEstimator {
 public:
  std::optional<FilmAlignment> Estimate(const BgrPlane& left, const BgrPlane& right) override {
    const AlignmentResult found = FindAlignment(Grey(left), Grey(right));
    if (!found.Found) return std::nullopt;
    return FilmAlignment{-found.Rows, nullptr};
  }
};

// Mean absolute difference of the thumbnails, 0..255, above which a frame starts a shot: a fade
// or a pan stays well below, a hard cut between unrelated pictures well above.
constexpr unsigned CUT_DIFFERENCE = 30;

}  // namespace

std::unique_ptr<AlignmentEstimator> MakeRowAlignmentEstimator() {
  return std::make_unique<RowAlignmentEstimator>();
}

bool ShotDetector::NewShot(std::vector<std::uint8_t> thumb) {
  bool cut = previous_.size() != thumb.size();
  if (!cut) {
    unsigned long sum = 0;
    for (std::size_t i = 0; i < thumb.size(); ++i) {
      sum += static_cast<unsigned>(std::abs(int{thumb[i]} - int{previous_[i]}));
    }
    cut = sum > CUT_DIFFERENCE * thumb.size();
  }
  previous_ = std::move(thumb);
  return cut;
}
