/*
 * Tests the viewpoint calculator without its dialog: text to number, number to label, and camera
 * and focus to two eye positions. Results are partly compared through ViewpointLabel, so those
 * checks cover what a user would read. Inputs with no answer must make CalculateViewpoint fail,
 * and UndefinedViewpointReason must name the cause for the same input.
 */
#include "anaglyph/viewpoint.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// Takes camera X, Y, Z, then focus X and Z, the distance factor and the angle in degrees. The
// focus has no Y here.
ViewpointInput Input(float cx, float cy, float cz, float fx, float fz, float d, float a) {
  return ViewpointInput{cx, cy, cz, fx, fz, d, a};
}

TEST(ReadViewpointNumber, StandardConversion) {
  struct Case {
    const char* text;
    float value;
  };
  // Reading stops at the first character that does not fit, so "1e+" keeps its 1 and "0x10" its 0.
  // Leading blanks use up the 15 characters too: 14 blanks leave room for one 9.
  const Case cases[] = {
      {"1", 1.0f},
      {"  2.5", 2.5f},
      {"\t-3", -3.0f},
      {"+4", 4.0f},
      {"1e2", 100.0f},
      {"1.5E-1", 0.15f},
      {"7abc", 7.0f},
      {"abc", 0.0f},
      {"", 0.0f},
      {"-", 0.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e", 1.0f},
      {"1e+", 1.0f},
      {"2 3", 2.0f},
      {"- 1", 0.0f},
      {"inf", 0.0f},
      {"nan", 0.0f},
      {"0x10", 0.0f},
      {"1,5", 1.0f},
      {"1e-999", 0.0f},
      {"00012", 12.0f},
      // Only the first 15 characters count.
      {"123456789012345678", 123456789012345.0f},
      {"              99", 9.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ReadViewpointNumber(c.text), c.value) << '"' << c.text << '"';
  }
  // Too large a number becomes infinity with its sign, whereas too small a one, 1e-999 above,
  // becomes 0.
  EXPECT_EQ(ReadViewpointNumber("1e999"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ReadViewpointNumber("-1e300"), -std::numeric_limits<float>::infinity());
}

// The number is padded on the left to eight characters and followed by two blanks; a longer one
// widens the label instead of being cut. 123456789 shows as 123456792 because that is the nearest
// float.
TEST(ViewpointLabel, EightCharactersThreeDecimals) {
  EXPECT_EQ(ViewpointLabel('X', -1.74551f), "X:   -1.746  ");
  EXPECT_EQ(ViewpointLabel('Y', 0.0f), "Y:    0.000  ");
  EXPECT_EQ(ViewpointLabel('Z', 12345.6789f), "Z: 12345.679  ");
  EXPECT_EQ(ViewpointLabel('X', 123456789.0f), "X: 123456792.000  ");
  EXPECT_EQ(ViewpointLabel('X', 0.0005f), "X:    0.001  ");
}

TEST(ViewpointLabel, IgnoresTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned. The name is needed
  // to restore the locale at the end, as it holds for the whole process.
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  EXPECT_EQ(ViewpointLabel('X', 1.5f), "X:    1.500  ");
  EXPECT_FLOAT_EQ(ReadViewpointNumber("1.5"), 1.5f);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// The scaled distance is 100 * 1, so each eye stands 100 * 0.0174551 = 1.746 to its side, left on
// negative X.
TEST(CalculateViewpoint, FocusStraightAhead) {
  ViewpointEyes eyes{};
  ASSERT_TRUE(CalculateViewpoint(Input(0, 0, 0, 0, 100, 1, 2), eyes));
  EXPECT_EQ(ViewpointLabel('X', eyes.LeftX), "X:   -1.746  ");
  EXPECT_EQ(ViewpointLabel('Y', eyes.LeftY), "Y:    0.000  ");
  EXPECT_EQ(ViewpointLabel('Z', eyes.LeftZ), "Z:    0.000  ");
  EXPECT_EQ(ViewpointLabel('X', eyes.RightX), "X:    1.746  ");
  EXPECT_EQ(ViewpointLabel('Z', eyes.RightZ), "Z:    0.000  ");
  // tan(2 * 3.14159 / 360) = 0.0174551, not the tangent of exactly one degree.
  EXPECT_NEAR(eyes.RightX, 1.74551f, 1e-5f);
}

TEST(CalculateViewpoint, TurnsTheScaledVectorInTheGroundPlane) {
  ViewpointEyes eyes{};
  ASSERT_TRUE(CalculateViewpoint(Input(10, 5, 20, 30, 20, 2, 10), eyes));
  // About 0.08749, so the eyes move 40 * t = 3.4995 along Z: left to 23.4995, right to 16.5005.
  // The factor 2 has already turned the distance of 20 into 40.
  const double t = std::tan(10.0 * 3.14159 / 360.0);
  // dx = 40, dz = 0: the eyes move along Z only, at the camera's height.
  EXPECT_FLOAT_EQ(eyes.LeftX, 10.0f);
  EXPECT_FLOAT_EQ(eyes.LeftZ, static_cast<float>(20 + 40 * t));
  EXPECT_FLOAT_EQ(eyes.RightZ, static_cast<float>(20 - 40 * t));
  EXPECT_FLOAT_EQ(eyes.LeftY, 5.0f);
  EXPECT_FLOAT_EQ(eyes.RightY, 5.0f);
}

TEST(CalculateViewpoint, UndefinedCasesAndWhy) {
  // The limits 999 and 45 are themselves refused, as is 0. In the second case camera and focus
  // differ, but 1e-30 * 1e-20 is below the smallest float and becomes 0.
  const struct {
    ViewpointInput input;
    const char* reason;
  } cases[] = {
      // The dialog's opening values; a focus that differs only in Y (not an input) is the same.
      {Input(0, 0, 0, 0, 0, 1, 2), "the camera stands on the point of focus"},
      // Differences that vanish once scaled.
      {Input(0, 0, 0, 1e-30f, 0, 1e-20f, 2), "the camera stands too close to the point of focus"},
      {Input(0, 0, 0, 0, 100, 999, 2), "the focus distance factor must be below 999"},
      {Input(0, 0, 0, 0, 100, 0, 2), "the focus distance factor must be above 0"},
      {Input(0, 0, 0, 0, 100, -1, 2), "the focus distance factor must be above 0"},
      {Input(0, 0, 0, 0, 100, std::nanf(""), 2), "the focus distance factor is not a number"},
      {Input(0, 0, 0, 0, 100, 1, 45), "the angle must be below 45 degrees"},
      {Input(0, 0, 0, 0, 100, 1, 0), "the angle must be above 0 degrees"},
      {Input(0, 0, 0, 0, 100, 1, -2), "the angle must be above 0 degrees"},
      {Input(0, 0, 0, 0, 100, 1, std::nanf("")), "the angle is not a number"},
  };
  for (const auto& c : cases) {
    // Filled with 7 beforehand to show that a refused calculation leaves the caller's result
    // alone.
    ViewpointEyes eyes{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(CalculateViewpoint(c.input, eyes)) << c.reason;
    EXPECT_EQ(eyes.LeftX, 7.0f);
    const char* reason = UndefinedViewpointReason(c.input);
    EXPECT_STREQ(reason, c.reason);
  }
  // Values just inside both limits: no reason is given, and the calculation succeeds.
  EXPECT_EQ(UndefinedViewpointReason(Input(0, 0, 0, 0, 100, 998.9f, 44.9f)), nullptr);
  ViewpointEyes eyes{};
  EXPECT_TRUE(CalculateViewpoint(Input(0, 0, 0, 0, 100, 998.9f, 44.9f), eyes));
}

}  // namespace
