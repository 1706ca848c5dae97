/*
 * Draws a chart from which a viewer reads how much of one eye's picture leaks into the other, and
 * maps a point on it back to a band. Both public makers mask the channel sets, check them with
 * Drawable and hand over to Render, which paints into a Canvas at positions from MakeLayout; one
 * returns the raw pixels, the other copies them into an Image. ChartBandAt calls the same
 * MakeLayout, so a click finds the band that was drawn there. No state is kept between calls: the
 * layout depends on width and height alone.
 */
#include "anaglyph/ghost_chart.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "anaglyph/conversion.h"
#include "anaglyph/ghost.h"
#include "image/result.h"

namespace {

// A 5 x 7 font for the chart's text: each row's five bits, the leftmost pixel highest.
struct Glyph {
  char Letter;
  std::uint8_t Rows[7];
};
// Holds only the capitals, digits and punctuation listed, and FindGlyph searches it linearly, so
// the order is free. A new character in the chart's text needs a row here, or it comes out as a
// blank cell.
constexpr Glyph FONT[] = {
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

// Null for a character without a glyph, the space among them; Text relies on that to leave a gap.
const Glyph* FindGlyph(char c) {
  for (const Glyph& g : FONT) {
    if (g.Letter == c) return &g;
  }
  return nullptr;
}

// One line a step.
constexpr const char* STEPS[] = {
    "1. WEAR THE GLASSES, VIEW THIS CHART FULL SCREEN.",
    "2. CLOSE YOUR RIGHT EYE, WATCH THE LEFT COLUMN.",
    "3. THE BAND WHERE ITS SQUARES VANISH: LEFT LEAK.",
    "4. CLOSE YOUR LEFT EYE: RIGHT COLUMN, RIGHT LEAK.",
    "5. CONVERT WITH --GHOST LEFT,RIGHT",
};
// The last step where the chart is shown by the program.
constexpr const char* CLICK_STEP = "5. CLICK THAT BAND IN EACH COLUMN (ESC: CANCEL)";
constexpr int STEP_COUNT = static_cast<int>(std::size(STEPS));
constexpr const char* HEADS[2] = {"LEFT EYE", "RIGHT EYE"};

// A glyph cell is 6 x 10 font pixels: the glyph and the space after and below it.
constexpr int CELL_WIDTH = 6;
constexpr int CELL_HEIGHT = 10;

// Positions and sizes in pixels of the finished chart, shared by drawing and hit testing. Index 0
// of columnLeft is the left eye's column.
struct Layout {
  int margin;
  int textScale;  // screen pixels a font pixel
  int textTop;
  int headTop;
  int bandsTop;
  int bandHeight;
  int columnWidth;
  int columnLeft[2];
  int squareSize;  // also the gap between squares and the band's margin above and below
  int labelScale;
  int labelWidth;
};

// Integer divisions round down, so a few rows may stay empty below the last band. For 320 x 240:
// margin 6, textScale 1, headTop 61, bandsTop 71, bandHeight (240 - 6 - 71) / 16 = 10, columnWidth
// 151, columns at 6 and 163, squareSize 5.
Layout MakeLayout(int width, int height) {
  Layout l{};
  l.margin = std::max(4, std::min(width, height) / 40);
  // CLICK_STEP is not measured here. It fits because its 47 characters are fewer than the 49 of
  // the longest step; a longer one would have to join this maximum.
  std::size_t longest = 0;
  for (const char* step : STEPS) longest = std::max(longest, std::strlen(step));
  // The text takes at most a quarter of the height.
  l.textScale =
      std::max(1, std::min((width - 2 * l.margin) / static_cast<int>(longest * CELL_WIDTH),
                           height / 4 / ((STEP_COUNT + 1) * CELL_HEIGHT)));
  const int line = CELL_HEIGHT * l.textScale;
  l.textTop = l.margin;
  l.headTop = l.textTop + STEP_COUNT * line + line / 2;
  l.bandsTop = l.headTop + line;
  l.bandHeight = (height - l.margin - l.bandsTop) / CHART_BANDS;
  l.columnWidth = (width - 3 * l.margin) / 2;
  l.columnLeft[0] = l.margin;
  l.columnLeft[1] = 2 * l.margin + l.columnWidth;
  // Squares fill the band's middle half; the label's digits are as tall.
  l.squareSize = std::max(2, l.bandHeight / 2);
  // A glyph is 7 font pixels tall, hence the division; below 7 pixels of square the scale stays at
  // 1.
  l.labelScale = std::max(1, l.squareSize / 7);
  // Three cells hold the two digits of the largest label, 30, its small indent and a gap before
  // the first square.
  l.labelWidth = 3 * CELL_WIDTH * l.labelScale;
  return l;
}

struct Canvas {
  int width, height;
  std::vector<std::uint8_t> pixels;  // blue, green, red, top row first

  // Clips the rectangle to the canvas, so one partly or wholly outside draws only what is inside,
  // perhaps nothing.
  void Fill(int x0, int y0, int w, int h, const std::uint8_t (&bgr)[3]) {
    const int x1 = std::min(width, x0 + w), y1 = std::min(height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y) {
      for (int x = std::max(0, x0); x < x1; ++x) {
        std::memcpy(&pixels[3 * (static_cast<std::size_t>(y) * width + x)], bgr, 3);
      }
    }
  }
  void Text(int x, int y, int scale, const char* text, const std::uint8_t (&bgr)[3]) {
    // The advance sits in the loop header so that the continue for a missing glyph still moves on
    // by one cell.
    for (; *text != '\0'; ++text, x += CELL_WIDTH * scale) {
      const Glyph* g = FindGlyph(*text);
      if (g == nullptr) continue;
      for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
          // Column 0 tests bit 4 and column 4 tests bit 0; each set bit becomes a block of scale x
          // scale pixels.
          if ((g->Rows[row] >> (4 - column)) & 1) {
            Fill(x + column * scale, y + row * scale, scale, scale, bgr);
          }
        }
      }
    }
  }
};

// The channel bit of each pixel byte, in the canvas's byte order.
constexpr std::uint8_t BYTE_CHANNEL[3] = {CHANNEL_BLUE, CHANNEL_GREEN, CHANNEL_RED};

}  // namespace

std::uint8_t ChartCompensatedValue(int band) {
  // With leak k, the eye receives own + k * other. On the ground that is ground + k * ground, in a
  // square own + k * square; setting them equal gives own = ground - k * (square - ground). This
  // holds for amounts of light, so the values are decoded before and encoded after. Band 5 gives k
  // = 0.10.
  const float ground = LinearLight(CHART_GROUND);
  const float square = LinearLight(CHART_SQUARE);
  const auto leak = static_cast<float>(ChartBandLeak(band) / 100);
  return EncodeLight(ground - leak * (square - ground));
}

namespace {

// Expects masks already cut down to the three colour bits: a stray bit would otherwise count as a
// channel. The sets need not cover all three colours.
bool Drawable(std::uint16_t width, std::uint16_t height, std::uint8_t left, std::uint8_t right) {
  return width >= CHART_MIN_WIDTH && height >= CHART_MIN_HEIGHT && left != 0 && right != 0 &&
         (left & right) == 0;
}

// Expects arguments that passed Drawable. The caller's vector is replaced only at the end, when
// the drawing is complete.
void Render(std::uint16_t width, std::uint16_t height, std::uint8_t leftChannels,
            std::uint8_t rightChannels, bool clicks, const int (&marked)[2],
            std::vector<std::uint8_t>& pixels) {
  const Layout l = MakeLayout(width, height);
  Canvas canvas{width, height, {}};
  canvas.pixels.assign(3u * width * height, CHART_GROUND);
  constexpr std::uint8_t INK[3] = {0, 0, 0};

  const int line = CELL_HEIGHT * l.textScale;
  for (int i = 0; i < STEP_COUNT; ++i) {
    const char* text = clicks && i == STEP_COUNT - 1 ? CLICK_STEP : STEPS[i];
    canvas.Text(l.margin, l.textTop + i * line, l.textScale, text, INK);
  }
  for (int eye = 0; eye < 2; ++eye) {
    canvas.Text(l.columnLeft[eye] + l.labelWidth, l.headTop, l.textScale, HEADS[eye], INK);
    // The squares of this column light the other eye's channels and lower this eye's.
    const std::uint8_t own = eye == 0 ? leftChannels : rightChannels;
    const std::uint8_t other = eye == 0 ? rightChannels : leftChannels;
    for (int band = 0; band < CHART_BANDS; ++band) {
      const int top = l.bandsTop + band * l.bandHeight;
      // A mark of -1 equals no band and so draws no frame.
      if (band == marked[eye]) {
        // A frame in the band's margin, clear of its squares.
        const int x = l.columnLeft[eye], w = l.columnWidth, h = l.bandHeight;
        canvas.Fill(x, top, w, 1, INK);
        canvas.Fill(x, top + h - 1, w, 1, INK);
        canvas.Fill(x, top, 1, h, INK);
        canvas.Fill(x + w - 1, top, 1, h, INK);
      }
      // The cast drops decimals, so labels are exact only while CHART_LEAK_STEP is a whole number.
      const std::string label = std::to_string(static_cast<int>(ChartBandLeak(band)));
      canvas.Text(l.columnLeft[eye] + std::max(1, l.labelScale),
                  top + (l.bandHeight - 7 * l.labelScale) / 2, l.labelScale, label.c_str(), INK);
      std::uint8_t square[3];
      const std::uint8_t lowered = ChartCompensatedValue(band);
      // With red for the left eye and green and blue for the right, a left column square is 255,
      // 255, lowered in byte order, and a right column one lowered, lowered, 255. A channel that
      // neither eye has keeps the ground's value.
      for (int c = 0; c < 3; ++c) {
        square[c] = (other & BYTE_CHANNEL[c]) != 0 ? CHART_SQUARE
                    : (own & BYTE_CHANNEL[c]) != 0 ? lowered
                                                   : CHART_GROUND;
      }
      const int first = l.columnLeft[eye] + l.labelWidth;
      const int squareTop = top + (l.bandHeight - l.squareSize) / 2;
      // The strict comparison keeps the squares off the column's last pixel, where the frame runs.
      // At 320 x 240 the left column starts at 24 and steps by 10 while x + 5 < 157, giving 13
      // squares, the last at 144. The step is nonzero because squareSize is at least 2.
      for (int x = first; x + l.squareSize < l.columnLeft[eye] + l.columnWidth;
           x += 2 * l.squareSize) {
        canvas.Fill(x, squareTop, l.squareSize, l.squareSize, square);
      }
    }
  }
  pixels = std::move(canvas.pixels);
}

}  // namespace

// On false, pixels is left as it was.
bool RenderCalibrationChart(std::uint16_t width, std::uint16_t height, std::uint8_t leftChannels,
                            std::uint8_t rightChannels, const int (&marked)[2],
                            std::vector<std::uint8_t>& pixels) {
  leftChannels &= CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE;
  rightChannels &= CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE;
  if (!Drawable(width, height, leftChannels, rightChannels)) return false;
  Render(width, height, leftChannels, rightChannels, true, marked, pixels);
  return true;
}

Result<Image> MakeCalibrationChart(std::uint16_t width, std::uint16_t height,
                                   std::uint8_t leftChannels, std::uint8_t rightChannels) {
  leftChannels &= CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE;
  rightChannels &= CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE;
  if (!Drawable(width, height, leftChannels, rightChannels)) {
    return MakeError(IMG_ERR_FORMAT, {},
                     "the chart needs at least " + std::to_string(CHART_MIN_WIDTH) + "x" +
                         std::to_string(CHART_MIN_HEIGHT) +
                         " pixels and two eyes with channels of their own");
  }
  std::vector<std::uint8_t> pixels;
  Render(width, height, leftChannels, rightChannels, false, {-1, -1}, pixels);
  Result<Image> chart = Image::Make(width, height);
  if (!chart) return chart;
  // Copied row by row through Row, so the picture's rows need not lie back to back as the canvas's
  // do.
  for (std::uint16_t y = 0; y < height; ++y) {
    std::copy_n(&pixels[3u * width * y], 3u * width, chart.Value().Row(y));
  }
  return chart;
}

// The label area counts as part of its band, while the margin between the columns belongs to
// neither. At 320 x 240 the point 100, 95 gives eye 0 and band (95 - 71) / 10 = 2, the 4 percent
// band. On false, eye and band are not written.
bool ChartBandAt(std::uint16_t width, std::uint16_t height, int x, int y, int& eye, int& band) {
  if (width < CHART_MIN_WIDTH || height < CHART_MIN_HEIGHT) return false;
  const Layout l = MakeLayout(width, height);
  if (y < l.bandsTop || y >= l.bandsTop + CHART_BANDS * l.bandHeight) return false;
  for (int e = 0; e < 2; ++e) {
    if (x >= l.columnLeft[e] && x < l.columnLeft[e] + l.columnWidth) {
      eye = e;
      band = (y - l.bandsTop) / l.bandHeight;
      return true;
    }
  }
  return false;
}
