// The integer arithmetic behind generation's grey values, checked against plain division.
#include "anaglyph/eye_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A pixel (blue, green, red) whose weighted sum under weights (red 1, green g, blue b) is s.
void PixelForSum(std::uint32_t s, std::uint32_t g, std::uint32_t b, std::uint8_t* pixel) {
  const std::uint32_t blue = b == 0 ? 0 : std::min(255u, s / b);
  s -= blue * b;
  const std::uint32_t green = g == 0 ? 0 : std::min(255u, s / g);
  s -= green * g;
  pixel[0] = static_cast<std::uint8_t>(blue);
  pixel[1] = static_cast<std::uint8_t>(green);
  pixel[2] = static_cast<std::uint8_t>(s);
}

// Every weighted sum a pixel can reach, for every weight sum the settings dialog can produce.
TEST(EyeValuesTest, GreyIsTheExactQuotientForEveryReachableSum) {
  std::vector<std::uint8_t> row, values;
  for (std::uint32_t sum = 1; sum <= 300; ++sum) {
    const std::uint32_t g = std::min(sum - 1, 255u), b = sum - 1 - g;
    const std::uint32_t count = 255 * sum + 1;
    row.resize(3 * count);
    values.resize(count);
    for (std::uint32_t s = 0; s < count; ++s) PixelForSum(s, g, b, &row[3 * s]);
    ComputeEyeValues(row.data(), values.data(), count, MakeEyeArithmetic(1, g, b, 100));
    for (std::uint32_t s = 0; s < count; ++s) {
      ASSERT_EQ(values[s], s / sum) << "weight sum " << sum << ", weighted sum " << s;
    }
  }
}

TEST(EyeValuesTest, LargeWeightSumsUpToThreeFullBytes) {
  std::mt19937 rng(3);
  std::vector<std::uint8_t> row(3 * 4096), values(4096);
  for (std::uint32_t sum = 301; sum <= 765; sum += 4) {
    const std::uint32_t r = std::min(255u, sum - 2), g = std::min(255u, sum - r - 1);
    const std::uint32_t b = sum - r - g;
    for (auto& byte : row) byte = static_cast<std::uint8_t>(rng());
    std::fill_n(row.begin(), 6, 255);  // the largest sum, 255 * sum
    ComputeEyeValues(row.data(), values.data(), 4096, MakeEyeArithmetic(r, g, b, 100));
    for (std::size_t x = 0; x < 4096; ++x) {
      const std::uint32_t s = row[3 * x] * b + row[3 * x + 1] * g + row[3 * x + 2] * r;
      ASSERT_EQ(values[x], s / sum) << "weight sum " << sum << ", weighted sum " << s;
    }
  }
}

TEST(EyeValuesTest, IntensityScalesAndLimitsEveryGreyLevel) {
  std::vector<std::uint8_t> row(3 * 256), values(256);
  for (std::uint32_t v = 0; v < 256; ++v) row[3 * v + 2] = static_cast<std::uint8_t>(v);
  for (std::uint32_t intensity = 0; intensity <= 255; ++intensity) {
    ComputeEyeValues(row.data(), values.data(), 256, MakeEyeArithmetic(1, 0, 0, intensity));
    for (std::uint32_t grey = 0; grey < 256; ++grey) {
      ASSERT_EQ(values[grey], std::min(255u, grey * intensity / 100))
          << "grey " << grey << " intensity " << intensity;
    }
  }
}

TEST(EyeValuesTest, CombineAddsTheChannelsEachEyeFeedsAndLimitsThem) {
  const std::uint8_t left[] = {0, 100, 200, 255};
  const std::uint8_t right[] = {255, 100, 100, 255};
  std::uint8_t out[12];
  // Left feeds red and green, right green and blue.
  CombineEyeValues(left, right, out, 4, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0});
  const std::uint8_t expected[12] = {255, 255, 0, 100, 200, 100, 100, 255, 200, 255, 255, 255};
  EXPECT_TRUE(std::equal(out, out + 12, expected));
}

}  // namespace
