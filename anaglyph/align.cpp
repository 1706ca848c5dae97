#include "anaglyph/align.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace {

constexpr double NO_SCORE = -std::numeric_limits<double>::infinity();
// Below this the best match says too little to move a picture.
constexpr double LEAST_SCORE = 0.25;
// The coarsest pyramid level keeps at least this many rows and columns.
constexpr std::uint32_t COARSEST = 24;
// Coarse matches followed down to full size: a periodic pattern can make the best coarse
// match a wrong one, so a few runners-up are refined as well.
constexpr int REFINED = 8;

GreyPlane Half(const GreyPlane& p) {
  GreyPlane h;
  h.Width = p.Width / 2;
  h.Height = p.Height / 2;
  h.Values.resize(static_cast<std::size_t>(h.Width) * h.Height);
  for (std::uint32_t y = 0; y < h.Height; ++y) {
    const std::uint8_t* a = &p.Values[static_cast<std::size_t>(2 * y) * p.Width];
    const std::uint8_t* b = a + p.Width;
    std::uint8_t* out = &h.Values[static_cast<std::size_t>(y) * h.Width];
    for (std::uint32_t x = 0; x < h.Width; ++x) {
      out[x] =
          static_cast<std::uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
    }
  }
  return h;
}

// How well right(i, x) matches left(i - dy, x - dx) over the rows and columns both have: 1 for
// equal pictures, 0 for unrelated ones of the same brightness, below for worse.
double Score(const GreyPlane& left, const GreyPlane& right, int dy, int dx) {
  const long long h = left.Height, w = left.Width;
  const long long top = std::max<long long>(0, dy), bottom = std::min<long long>(h, h + dy);
  const long long first = std::max<long long>(0, dx), last = std::min<long long>(w, w + dx);
  if (bottom <= top || last <= first) return NO_SCORE;
  std::uint64_t sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (long long i = top; i < bottom; ++i) {
    const std::uint8_t* a = &left.Values[static_cast<std::size_t>((i - dy) * w - dx)];
    const std::uint8_t* b = &right.Values[static_cast<std::size_t>(i * w)];
    std::uint32_t ra = 0, rb = 0;
    std::uint64_t raa = 0, rbb = 0, rab = 0;
    for (long long x = first; x < last; ++x) {
      const std::uint32_t va = a[x], vb = b[x];
      ra += va;
      rb += vb;
      raa += va * va;
      rbb += vb * vb;
      rab += va * vb;
    }
    sa += ra;
    sb += rb;
    saa += raa;
    sbb += rbb;
    sab += rab;
  }
  const double n = static_cast<double>((bottom - top) * (last - first));
  const double va =
      static_cast<double>(saa) - static_cast<double>(sa) * static_cast<double>(sa) / n;
  const double vb =
      static_cast<double>(sbb) - static_cast<double>(sb) * static_cast<double>(sb) / n;
  // A flat area matches anything and says nothing.
  if (va <= 0.5 || vb <= 0.5) return NO_SCORE;
  // 1 - squared difference / (spread of a + spread of b): about the correlation when both have
  // the same brightness, and it still tells a shifted ramp from a brighter one.
  const double difference =
      static_cast<double>(saa) + static_cast<double>(sbb) - 2.0 * static_cast<double>(sab);
  return 1.0 - difference / (va + vb);
}

struct Match {
  int dy = 0, dx = 0;
  double score = NO_SCORE;
};

// Scores that differ by rounding only count as equal (a repeating pattern matches in several
// places); the least parallax, then the smaller shift wins then.
bool Better(const Match& a, const Match& b) {
  if (a.score > b.score + 1e-9) return true;
  if (a.score < b.score - 1e-9) return false;
  if (std::abs(a.dx) != std::abs(b.dx)) return std::abs(a.dx) < std::abs(b.dx);
  return std::abs(a.dy) < std::abs(b.dy);
}

int Scaled(int range, int level) {
  return (range + (1 << level) - 1) >> level;
}

}  // namespace

AlignmentResult FindAlignment(const GreyPlane& left, const GreyPlane& right) {
  AlignmentResult result;
  if (left.Width != right.Width || left.Height != right.Height || left.Height < 2 ||
      left.Width < 2) {
    return result;
  }
  const int height = static_cast<int>(left.Height), width = static_cast<int>(left.Width);
  // Rows: up to a quarter of the height (64 at least), while a quarter stays in common.
  const int rowRange =
      std::max(0, std::min(std::max(64, height / 4), height - std::max(height / 4, 8)));
  const int columnRange = width / 8;

  std::vector<GreyPlane> lefts{left}, rights{right};
  while (lefts.back().Height / 2 >= COARSEST && lefts.back().Width / 2 >= COARSEST) {
    lefts.push_back(Half(lefts.back()));
    rights.push_back(Half(rights.back()));
  }
  const int coarsest = static_cast<int>(lefts.size()) - 1;

  // Every move at the coarsest level; its local best ones go on.
  const int ry = Scaled(rowRange, coarsest), rx = Scaled(columnRange, coarsest);
  const int rows = 2 * ry + 1, cols = 2 * rx + 1;
  std::vector<double> grid(static_cast<std::size_t>(rows) * cols);
  for (int dy = -ry; dy <= ry; ++dy) {
    for (int dx = -rx; dx <= rx; ++dx) {
      grid[static_cast<std::size_t>(dy + ry) * cols + (dx + rx)] =
          Score(lefts[coarsest], rights[coarsest], dy, dx);
    }
  }
  std::vector<Match> peaks;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const double s = grid[static_cast<std::size_t>(y) * cols + x];
      if (s == NO_SCORE) continue;
      bool peak = true;
      for (int ny = std::max(0, y - 1); peak && ny <= std::min(rows - 1, y + 1); ++ny) {
        for (int nx = std::max(0, x - 1); nx <= std::min(cols - 1, x + 1); ++nx) {
          if (grid[static_cast<std::size_t>(ny) * cols + nx] > s) {
            peak = false;
            break;
          }
        }
      }
      if (peak) peaks.push_back({y - ry, x - rx, s});
    }
  }
  std::sort(peaks.begin(), peaks.end(), Better);
  if (peaks.size() > REFINED) peaks.resize(REFINED);

  // Level by level, so that matches which meet share their scores and go on as one.
  for (int level = coarsest - 1; level >= 0; --level) {
    const int lry = Scaled(rowRange, level), lrx = Scaled(columnRange, level);
    std::map<std::pair<int, int>, double> scored;
    std::vector<Match> next;
    for (const Match& m : peaks) {
      const int cy = 2 * m.dy, cx = 2 * m.dx;
      // Two finer rows a coarse one, and room for a coarse answer one off; at full size the
      // half-size answer is near enough for one row each way.
      const int reach = level > 0 ? 2 : 1;
      Match found;
      for (int dy = std::max(-lry, cy - reach); dy <= std::min(lry, cy + reach); ++dy) {
        for (int dx = std::max(-lrx, cx - 1); dx <= std::min(lrx, cx + 1); ++dx) {
          const auto [at, fresh] = scored.try_emplace({dy, dx}, 0.0);
          if (fresh) at->second = Score(lefts[level], rights[level], dy, dx);
          const Match c{dy, dx, at->second};
          if (Better(c, found)) found = c;
        }
      }
      const bool known = std::any_of(next.begin(), next.end(), [&](const Match& n) {
        return n.dy == found.dy && n.dx == found.dx;
      });
      if (!known) next.push_back(found);
    }
    peaks = std::move(next);
  }
  Match best;
  for (const Match& m : peaks) {
    if (Better(m, best)) best = m;
  }
  if (best.score == NO_SCORE || best.score < LEAST_SCORE) return result;
  result.Found = true;
  result.Rows = best.dy;
  result.Columns = best.dx;
  result.Score = best.score;
  return result;
}
