/*
 * Checks the colour modes that mix both eyes through a pair of 3 by 3 matrices in 16.16 fixed
 * point. The first test holds each available kernel against ReferencePixel, a slow 64-bit version
 * of the same sum, over the matrices from TestMatrices. The next one checks the tables that turn a
 * mode and glasses into a matrix or masks. The last two go through GenerateAnaglyph: they fill the
 * eye slots, set the global settings, generate, and read the anaglyph slot, so slots and settings
 * must be in place before the call.
 */
#include "anaglyph/modes.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "anaglyph/generate.h"
#include "anaglyph/matrix_kernels.h"
#include "app/engine/slot_generation.h"
#include "image/result.h"
#include "support/engine_fixture.h"

namespace {

using ModesTest = EngineTest;

// The 16.16 rule in 64 bits, straight from the matrix rows (red, green, blue) for pixels of
// blue, green, red bytes.
void ReferencePixel(const AnaglyphMatrix& m, const std::uint8_t* l, const std::uint8_t* r,
                    std::uint8_t* out) {
  // Pixels are stored blue first but matrix columns run red, green, blue, hence the reversed order
  // here and the 2 - o on output. Six products of a 32-bit coefficient and a byte cannot overflow
  // 64 bits.
  const long long left[3] = {l[2], l[1], l[0]}, right[3] = {r[2], r[1], r[0]};
  for (int o = 0; o < 3; ++o) {
    long long sum = 0;
    for (int i = 0; i < 3; ++i) sum += m.Left[o][i] * left[i] + m.Right[o][i] * right[i];
    // Integer division cuts toward zero, so negative sums need their own branch to round down: a
    // sum of -1 gives -1, not 0. The clamp then brings anything below 0 to 0.
    const long long floor = sum >= 0 ? sum / 65536 : -((-sum + 65535) / 65536);
    out[2 - o] = static_cast<std::uint8_t>(std::clamp(floor, 0LL, 255LL));
  }
}

std::vector<std::uint8_t> Random(std::size_t bytes, std::mt19937& rng) {
  std::vector<std::uint8_t> p(bytes);
  for (auto& b : p) b = static_cast<std::uint8_t>(rng());
  return p;
}

// The largest coefficient a kernel meets: the limit scaled by an intensity of 255.
constexpr std::int32_t EXTREME = MATRIX_COEFFICIENT_LIMIT / 100 * 255;

std::vector<AnaglyphMatrix> TestMatrices(std::mt19937& rng) {
  std::vector<AnaglyphMatrix> all;
  for (const ModeCode& c : ModeCodes) all.push_back(c.Matrix);
  // With the same extreme value in each coefficient, a white pixel pair gives the largest positive
  // and negative sums, where a kernel with too narrow an intermediate would wrap.
  for (std::int32_t v : {EXTREME, -EXTREME}) {
    AnaglyphMatrix m;
    for (auto* eye : {&m.Left, &m.Right}) {
      for (auto& row : *eye) std::fill(std::begin(row), std::end(row), v);
    }
    all.push_back(m);
  }
  for (int k = 0; k < 20; ++k) {
    AnaglyphMatrix m;
    std::uniform_int_distribution<std::int32_t> any(-EXTREME, EXTREME), small(-300, 300);
    for (auto* eye : {&m.Left, &m.Right}) {
      for (auto& row : *eye) {
        // Even rounds draw from the full range and mostly clip. Odd rounds stay within 300, so six
        // products reach at most 300 * 255 * 6 / 65536, about 7, which tests rounding close to
        // zero.
        for (auto& c : row) c = k % 2 == 0 ? any(rng) : small(rng);
      }
    }
    all.push_back(m);
  }
  return all;
}

TEST_F(ModesTest, EveryKernelFollowsTheFixedPointRuleAtEveryLength) {
  std::mt19937 rng(13);
  const std::vector<AnaglyphMatrix> matrices = TestMatrices(rng);
  int kernels = 0;
  for (const char* name : {"plain", "avx2"}) {
    // A kernel that cannot be selected here is skipped; the count after the loop makes sure that
    // the test did not pass by skipping both.
    if (!SelectMatrixKernel(name)) continue;
    ++kernels;
    for (const AnaglyphMatrix& m : matrices) {
      const MatrixArithmetic a = MakeMatrixArithmetic(m);
      // Lengths just below, at and above 16 and 32 exercise the leftover pixels after a block, and
      // 0 must write nothing.
      for (std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 47, 100, 1021}) {
        // White and black pixels at the ends, where sums reach their extremes.
        std::vector<std::uint8_t> left = Random(3 * n, rng), right = Random(3 * n, rng);
        if (n >= 2) {
          std::fill_n(left.begin(), 3, 255);
          std::fill_n(right.begin(), 3, 255);
          std::fill_n(left.end() - 3, 3, 0);
        }
        // One extra pixel of 0xA5 follows both buffers. Comparing whole vectors therefore also
        // catches a kernel that writes past n pixels.
        std::vector<std::uint8_t> out(3 * n + 3, 0xA5), expected(3 * n + 3, 0xA5);
        ApplyMatrix(left.data(), right.data(), out.data(), n, a);
        for (std::size_t x = 0; x < n; ++x) {
          ReferencePixel(m, &left[3 * x], &right[3 * x], &expected[3 * x]);
        }
        ASSERT_EQ(out, expected) << name << " n " << n << " coefficient " << m.Left[0][0];
      }
    }
  }
  EXPECT_GE(kernels, 1);
  EXPECT_FALSE(SelectMatrixKernel("no-such-kernel"));
  // The chosen kernel is shared state that outlives this test, so the automatic choice is put back
  // for whatever runs next.
  EXPECT_TRUE(SelectMatrixKernel("auto"));
}

TEST_F(ModesTest, NamedModesAreTheCodesAndGreyUsesTheGlassesMasks) {
  // Which named modes exist for which glasses; each is its code's matrix pair.
  const std::uint8_t colourModes[] = {MODE_HALF_COLOR, MODE_COLOR, MODE_DUBOIS};
  for (std::uint8_t glasses = 0; glasses < GLASSES_COUNT; ++glasses) {
    AnaglyphMatrix m;
    // Grey works from the glasses' masks and has no matrix, so the lookup must report false for
    // each kind of glasses.
    EXPECT_FALSE(NamedModeMatrix(MODE_GRAY, glasses, m));
    for (std::uint8_t mode : colourModes) {
      const bool exists = glasses != GLASSES_RED_BLUE && glasses != GLASSES_RED_GREEN;
      ASSERT_EQ(NamedModeMatrix(mode, glasses, m), exists) << int(mode) << " " << int(glasses);
      if (!exists) continue;
      int codes = 0;
      for (const ModeCode& c : ModeCodes) {
        if (c.Mode == mode && c.Glasses == glasses) {
          ++codes;
          EXPECT_EQ(0, std::memcmp(&c.Matrix, &m, sizeof m)) << c.Code;
        }
      }
      // Exactly one code may carry a given mode and glasses; a duplicate entry in the table would
      // fail here even if its matrix were the same.
      EXPECT_EQ(codes, 1);
    }
  }
  struct MaskCase {
    std::uint8_t glasses, left, right;
  };
  for (const MaskCase& c :
       {MaskCase{GLASSES_RED_BLUE, CHANNEL_RED, CHANNEL_BLUE},
        MaskCase{GLASSES_RED_GREEN, CHANNEL_RED, CHANNEL_GREEN},
        MaskCase{GLASSES_RED_CYAN, CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE},
        MaskCase{GLASSES_GREEN_MAGENTA, CHANNEL_GREEN, CHANNEL_RED | CHANNEL_BLUE},
        MaskCase{GLASSES_AMBER_BLUE, CHANNEL_BLUE, CHANNEL_RED | CHANNEL_GREEN}}) {
    std::uint8_t left = 0, right = 0;
    GlassesMasks(c.glasses, left, right);
    EXPECT_EQ(left, c.left) << int(c.glasses);
    EXPECT_EQ(right, c.right) << int(c.glasses);
  }
  // Coefficients are the factor times 65536 as a whole number: 0.456 gives 29884.4, kept as 29884,
  // and -0.043 gives -2818.05, kept as -2818.
  EXPECT_EQ(MatrixCoefficient(0.456), 29884);
  EXPECT_EQ(MatrixCoefficient(-0.043), -2818);
  EXPECT_EQ(MatrixCoefficient(1.0), 65536);
}

TEST_F(ModesTest, GenerationMovesTheEyesAndScalesEachEyesMatrix) {
  // Colour red/cyan: red from the left eye, green and blue from the right; intensities 150 and
  // 50 make the left coefficients 1.5 and the right ones 0.5. Offset 10: the left eye is read at
  // x + 5, the right at x - 5, black outside.
  std::mt19937 rng(7);
  const int width = 100, height = 3;
  const auto left = Random(width * height * 3, rng), right = Random(width * height * 3, rng);
  FillSlot(SLOT_LEFT, width, height, left);
  FillSlot(SLOT_RIGHT, width, height, right);
  ModeSettings.Mode = MODE_COLOR;
  ModeSettings.Glasses = GLASSES_RED_CYAN;
  ConversionSettings.LeftIntensity = 150;
  ConversionSettings.RightIntensity = 50;
  ConversionSettings.ImageOffset = 10;
  // No grey weights: a matrix mode does not use them.
  ConversionSettings.RedScale = ConversionSettings.GreenScale = ConversionSettings.BlueScale = 0;
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  const std::vector<std::uint8_t> out = SlotPixels(SLOT_ANAGLYPH);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* o = &out[3 * (y * width + x)];
      const int xl = x + 5, xr = x - 5;
      // Both 1.5 and 0.5 are exact in 16.16, so whole-number arithmetic gives the same rounding:
      // red 101 becomes 151, and 200 becomes 300, clipped to 255. From x = 95 on, the left eye is
      // read beyond column 99 and counts as black; the right eye is black for x below 5.
      const int red = xl < width ? std::min(255, left[3 * (y * width + xl) + 2] * 3 / 2) : 0;
      const int green = xr >= 0 ? right[3 * (y * width + xr) + 1] / 2 : 0;
      const int blue = xr >= 0 ? right[3 * (y * width + xr)] / 2 : 0;
      ASSERT_EQ(o[2], red) << x << "," << y;
      ASSERT_EQ(o[1], green) << x << "," << y;
      ASSERT_EQ(o[0], blue) << x << "," << y;
    }
  }
}

TEST_F(ModesTest, OwnMatrixAndModesWithoutAMatrix) {
  const std::vector<std::uint8_t> pixel = {10, 20, 30};  // blue, green, red
  FillSlot(SLOT_LEFT, 1, 1, pixel);
  FillSlot(SLOT_RIGHT, 1, 1, pixel);
  // Own matrix: output red = 2 * left green - left red, green = 2 * right blue, blue = 0.25 *
  // right red.
  ModeSettings.Mode = MODE_MATRIX;
  // Starts from zero coefficients, so only the four set below contribute.
  ModeSettings.Matrix = {};
  ModeSettings.Matrix.Left[0][1] = MatrixCoefficient(2.0);
  ModeSettings.Matrix.Left[0][0] = MatrixCoefficient(-1.0);
  ModeSettings.Matrix.Right[1][2] = MatrixCoefficient(2.0);
  ModeSettings.Matrix.Right[2][0] = MatrixCoefficient(0.25);
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  // Red is 2 * 20 - 30 = 10, green 2 * 10 = 20, and blue 0.25 * 30 = 7.5, rounded down to 7; the
  // bytes are stored blue first.
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), (std::vector<std::uint8_t>{7, 20, 10}));
  // A negative sum clips to 0.
  ModeSettings.Matrix.Left[0][0] = MatrixCoefficient(-2.0);
  ModeSettings.Matrix.Left[0][1] = 0;
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH)[2], 0);

  // Glasses for which the mode has no matrix must end in a format error, not in a picture made
  // with some other matrix.
  for (std::uint8_t glasses : {GLASSES_RED_BLUE, GLASSES_RED_GREEN}) {
    ModeSettings.Mode = MODE_DUBOIS;
    ModeSettings.Glasses = glasses;
    EXPECT_EQ(GenerateAnaglyph(), IMG_ERR_FORMAT) << int(glasses);
  }
}

}  // namespace
