// The calibration chart of ghost compensation: for each eye a column of bands, one for each leak
// k = 0, 2, 4, ..., 30 percent. A band of the left eye's column holds squares of the right eye's
// channels only, on a ground that both eyes see alike, with the left eye's channels lowered by
// exactly what a leak of k lets through: looking with the left eye alone, the squares vanish in
// the band whose k is that eye's leak. The right eye's column is the same with the eyes swapped.
// Text at the top says what to do, one line a step; each band is labelled with its k.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"
#include "image/outcome.h"

inline constexpr int CHART_BANDS = 16;
inline constexpr double CHART_LEAK_STEP = 2.0;  // percent from one band to the next
// The smallest chart whose text and bands stay legible.
inline constexpr std::uint16_t CHART_MIN_WIDTH = 320;
inline constexpr std::uint16_t CHART_MIN_HEIGHT = 240;
// The ground's value in every channel, and the squares' value in the channels they light.
inline constexpr std::uint8_t CHART_GROUND = 140;
inline constexpr std::uint8_t CHART_SQUARE = 255;

// The leak in percent that band b (0 .. CHART_BANDS - 1) stands for.
inline constexpr double ChartBandLeak(int band) {
  return band * CHART_LEAK_STEP;
}

// The value of an eye's channels in a square of the other eye's band b: the ground lowered in
// light by b's leak times the square's excess over the ground, to the nearest value.
std::uint8_t ChartCompensatedValue(int band);

// The chart as pixels (blue, green, red, top row first, width * 3 bytes a row), for the
// program that shows it: its last step then says to click the bands, and the bands marked[eye]
// (-1: none) of each column are framed. False for a size below the minimum, an eye without
// channels or eyes that share one.
bool RenderCalibrationChart(std::uint16_t width, std::uint16_t height, std::uint8_t leftChannels,
                            std::uint8_t rightChannels, const int (&marked)[2],
                            std::vector<std::uint8_t>& pixels);

// The chart for the eyes' channel sets (CHANNEL_ bits) as a picture of width x height, for a
// file. IMG_ERR_FORMAT for a size below the minimum, an eye without channels or eyes that share
// one; IMG_ERR_NOMEM without memory for the pixels.
Result<Image> MakeCalibrationChart(std::uint16_t width, std::uint16_t height,
                                   std::uint8_t leftChannels, std::uint8_t rightChannels);

// Which band of which eye's column (0 left, 1 right) the point x, y of a chart of width x height
// lies in; false outside the bands.
bool ChartBandAt(std::uint16_t width, std::uint16_t height, int x, int y, int& eye, int& band);
