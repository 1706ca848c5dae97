#include "anaglyph/ghost.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "anaglyph/generate.h"
#include "anaglyph/ghost_chart.h"
#include "app/engine/slot_generation.h"
#include "image/result.h"
#include "support/engine_fixture.h"

namespace {

using GhostTest = EngineTest;

// The sRGB curve and the compensation written out plainly in double precision, one pixel at a
// time, channel by channel as the model states them.
double Curve(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Lin(int v) {
  return Curve(v / 255.0);
}
int Unlin(double light) {
  light = std::clamp(light, 0.0, 1.0);
  const double c = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(c * 255));
}

struct Eyes {
  std::uint8_t left, right;  // CHANNEL_ bits
};
// The glasses' channel sets.
constexpr Eyes RED_BLUE{CHANNEL_RED, CHANNEL_BLUE};
constexpr Eyes RED_GREEN{CHANNEL_RED, CHANNEL_GREEN};
constexpr Eyes RED_CYAN{CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE};
constexpr Eyes GREEN_MAGENTA{CHANNEL_GREEN, CHANNEL_RED | CHANNEL_BLUE};
constexpr Eyes AMBER_BLUE{CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE};
constexpr Eyes GLASSES[] = {RED_BLUE, RED_GREEN, RED_CYAN, GREEN_MAGENTA, AMBER_BLUE};

constexpr std::uint8_t BIT[3] = {CHANNEL_BLUE, CHANNEL_GREEN, CHANNEL_RED};  // per pixel byte

double EyeMean(const double (&light)[3], std::uint8_t channels) {
  double sum = 0;
  int n = 0;
  for (int c = 0; c < 3; ++c) {
    if (channels & BIT[c]) {
      sum += light[c];
      ++n;
    }
  }
  return sum / n;
}

void ReferencePixel(const std::uint8_t* t, std::uint8_t* o, double kL, double kR, Eyes eyes) {
  double light[3];
  for (int c = 0; c < 3; ++c) light[c] = Lin(t[c]);
  const double m = std::max(kL, kR);
  const double wantedL = m + (1 - m) * EyeMean(light, eyes.left);
  const double wantedR = m + (1 - m) * EyeMean(light, eyes.right);
  const double aL = (wantedL - kL * wantedR) / (1 - kL * kR);
  const double aR = (wantedR - kR * wantedL) / (1 - kL * kR);
  for (int c = 0; c < 3; ++c) {
    const bool inLeft = eyes.left & BIT[c], inRight = eyes.right & BIT[c];
    if (!inLeft && !inRight) {
      o[c] = t[c];
      continue;
    }
    const double shift = inLeft && inRight ? (aL - wantedL + aR - wantedR) / 2
                         : inLeft          ? aL - wantedL
                                           : aR - wantedR;
    o[c] = static_cast<std::uint8_t>(Unlin(m + (1 - m) * light[c] + shift));
  }
}

GhostRule Rule(double leftPercent, double rightPercent, Eyes eyes) {
  GhostRule rule;
  EXPECT_TRUE(MakeGhostRule(leftPercent, rightPercent, eyes.left, eyes.right, rule));
  return rule;
}

TEST_F(GhostTest, LightCurveRoundTripsAndEncodesToTheNearestValue) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_NEAR(LinearLight(static_cast<std::uint8_t>(v)), Lin(v), 1e-7) << v;
    EXPECT_EQ(EncodeLight(LinearLight(static_cast<std::uint8_t>(v))), v);
  }
  // Every light, also just beside the borders between values, goes to the nearest value; only a
  // light within float precision of a border may fall on either side of it.
  int mismatches = 0;
  for (int i = 0; i <= 1'000'000; ++i) {
    const float light = static_cast<float>(i) / 1'000'000;
    const int expected = Unlin(light);
    const int got = EncodeLight(light);
    if (got == expected) continue;
    EXPECT_EQ(std::abs(got - expected), 1) << light;
    EXPECT_LT(std::abs(light - Curve((std::min(got, expected) + 0.5) / 255)), 1e-6) << light;
    ++mismatches;
  }
  EXPECT_LT(mismatches, 20);
  EXPECT_EQ(EncodeLight(-0.5f), 0);
  EXPECT_EQ(EncodeLight(1.5f), 255);

  // The vector code that compensation uses gives the same values, at the borders too.
  std::vector<float> lights;
  for (int v = 0; v < 255; ++v) {
    const float border = static_cast<float>(Curve((v + 0.5) / 255));
    float below = border, above = border;
    lights.push_back(border);
    for (int step = 0; step < 24; ++step) {
      lights.push_back(below = std::nextafter(below, 0.0f));
      lights.push_back(above = std::nextafter(above, 1.0f));
    }
  }
  for (int i = 0; i <= 100'000; ++i) lights.push_back(static_cast<float>(i) / 100'000);
  lights.insert(lights.end(), {-1.0f, 0.0f, 1.0f, 2.0f});
  std::vector<std::uint8_t> fast(lights.size());
  EncodeLightRow(lights.data(), fast.data(), lights.size());
  for (std::size_t i = 0; i < lights.size(); ++i) {
    ASSERT_EQ(fast[i], EncodeLight(lights[i])) << lights[i];
  }
}

TEST_F(GhostTest, RuleRefusesLeaksOutsideTheRangeAndIsIdentityWithoutLeaksOrChannels) {
  GhostRule rule;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [l, r] : {std::pair{-0.01, 0.0}, {0.0, 50.01}, {nan, 1.0}, {1.0, nan}}) {
    EXPECT_FALSE(MakeGhostRule(l, r, CHANNEL_RED, CHANNEL_BLUE, rule)) << l << "," << r;
    EXPECT_FALSE(rule.Active);
  }
  EXPECT_TRUE(MakeGhostRule(50, 50, CHANNEL_RED, CHANNEL_BLUE, rule));
  EXPECT_TRUE(rule.Active);
  // Nothing to compensate: no leak, or an eye that sees no channel.
  for (auto [l, r, left, right] : {std::tuple{0.0, 0.0, CHANNEL_RED, CHANNEL_BLUE},
                                   {10.0, 10.0, std::uint8_t{0}, CHANNEL_BLUE},
                                   {10.0, 10.0, CHANNEL_RED, std::uint8_t{0}}}) {
    EXPECT_TRUE(MakeGhostRule(l, r, left, right, rule));
    EXPECT_FALSE(rule.Active);
    std::mt19937 rng(5);
    std::vector<std::uint8_t> row(3 * 64), before;
    for (auto& b : row) b = static_cast<std::uint8_t>(rng());
    before = row;
    CompensateGhostRow(rule, row.data(), 64);
    EXPECT_EQ(row, before);
  }
}

TEST_F(GhostTest, RowsFollowThePlainModelForEveryKindOfGlassesAndLeak) {
  std::mt19937 rng(1712);
  // The glasses, masks of several channels an eye, and masks that share a channel.
  std::vector<Eyes> sets(std::begin(GLASSES), std::end(GLASSES));
  sets.push_back({CHANNEL_BLUE, CHANNEL_RED});
  sets.push_back({CHANNEL_RED | CHANNEL_GREEN, CHANNEL_GREEN | CHANNEL_BLUE});
  sets.push_back({CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE, CHANNEL_BLUE});
  long off = 0, total = 0;
  for (const Eyes& eyes : sets) {
    for (auto [kL, kR] :
         {std::pair{2.0, 2.0}, {0.0, 30.0}, {12.5, 0.0}, {30.0, 7.25}, {50.0, 50.0}}) {
      const GhostRule rule = Rule(kL, kR, eyes);
      // A width that leaves a tail after every group of eight pixels.
      constexpr std::uint32_t WIDTH = 203;
      std::vector<std::uint8_t> row(3 * WIDTH);
      for (auto& b : row) b = static_cast<std::uint8_t>(rng());
      row[0] = row[1] = row[2] = 0;
      row[3] = row[4] = row[5] = 255;
      std::vector<std::uint8_t> expected(row.size());
      for (std::uint32_t x = 0; x < WIDTH; ++x) {
        ReferencePixel(&row[3 * x], &expected[3 * x], kL / 100, kR / 100, eyes);
      }
      std::vector<std::uint8_t> alone = row;
      CompensateGhostRow(rule, row.data(), WIDTH);
      for (std::uint32_t x = 0; x < WIDTH; ++x) {
        CompensateGhostRow(rule, &alone[3 * x], 1);
      }
      // The vector code gives exactly the bytes of the pixel-by-pixel path.
      ASSERT_EQ(row, alone) << int{eyes.left} << "/" << int{eyes.right} << " " << kL << "," << kR;
      for (std::size_t i = 0; i < row.size(); ++i) {
        // Single precision may round a light lying on a border the other way.
        ASSERT_LE(std::abs(row[i] - expected[i]), 1) << i;
        off += row[i] != expected[i];
        ++total;
      }
    }
  }
  EXPECT_LT(off, total / 500);
}

TEST_F(GhostTest, EveryPairOfValuesInEveryPairOfChannelsGivesThePlainPathsBytes) {
  // Each pair of channels takes all 65536 pairs of values while the third runs through all
  // values, so the vector code meets every value of every channel beside every other.
  constexpr std::uint32_t WIDTH = 3 * 65536;
  std::vector<std::uint8_t> pixels(3 * WIDTH);
  for (std::uint32_t x = 0; x < WIDTH; ++x) {
    const int pair = static_cast<int>(x / 65536), i = static_cast<int>(x % 65536);
    std::uint8_t* p = &pixels[3 * x];
    p[pair] = static_cast<std::uint8_t>(i);
    p[(pair + 1) % 3] = static_cast<std::uint8_t>(i >> 8);
    p[(pair + 2) % 3] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  }
  const Eyes sets[] = {RED_BLUE, RED_CYAN, GREEN_MAGENTA, AMBER_BLUE,
                       Eyes{CHANNEL_RED | CHANNEL_GREEN, CHANNEL_GREEN | CHANNEL_BLUE}};
  for (const Eyes& eyes : sets) {
    for (auto [kL, kR] : {std::pair{6.0, 9.0}, {30.0, 0.0}, {50.0, 50.0}}) {
      const GhostRule rule = Rule(kL, kR, eyes);
      std::vector<std::uint8_t> fast = pixels, plain = pixels;
      CompensateGhostRow(rule, fast.data(), WIDTH);
      // One pixel at a time takes the plain path.
      for (std::uint32_t x = 0; x < WIDTH; ++x) CompensateGhostRow(rule, &plain[3 * x], 1);
      for (std::uint32_t x = 0; x < WIDTH; ++x) {
        ASSERT_TRUE(std::equal(&fast[3 * x], &fast[3 * x + 3], &plain[3 * x]))
            << int{eyes.left} << "/" << int{eyes.right} << " " << kL << "," << kR << " pixel "
            << int{pixels[3 * x]} << "," << int{pixels[3 * x + 1]} << "," << int{pixels[3 * x + 2]};
      }
    }
  }
}

// What an eye sees of pixel o by the model.
double Sight(const std::uint8_t* o, std::uint8_t own, std::uint8_t other, double leak) {
  double light[3];
  for (int c = 0; c < 3; ++c) light[c] = Lin(o[c]);
  return EyeMean(light, own) + leak * EyeMean(light, other);
}

// Pairs with the worst ghost: bright shapes on dark ground for one eye, ramps for the other.
void FillPair(int width, int height, bool shapesLeft, std::vector<std::uint8_t>& left,
              std::vector<std::uint8_t>& right) {
  left.assign(static_cast<std::size_t>(width) * height * 3, 0);
  right = left;
  std::vector<std::uint8_t>& shapes = shapesLeft ? left : right;
  std::vector<std::uint8_t>& ramps = shapesLeft ? right : left;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
      const bool inside =
          (x / 8 + y / 8) % 3 == 0 || (x - 40) * (x - 40) + (y - 20) * (y - 20) < 150;
      const auto shade = static_cast<std::uint8_t>(inside ? 230 + x % 26 : 10 + y % 12);
      shapes[i] = shapes[i + 1] = shapes[i + 2] = shade;
      ramps[i] = static_cast<std::uint8_t>(x * 255 / (width - 1));
      ramps[i + 1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
      ramps[i + 2] = static_cast<std::uint8_t>((x + y) * 255 / (width + height - 2));
    }
  }
}

// The ghost of anaglyph t before and after compensation: sums of squared differences between
// what each eye sees and its wanted sight (T without compensation, T' with it).
std::pair<double, double> Ghosts(const std::vector<std::uint8_t>& t, double kL, double kR,
                                 Eyes eyes) {
  std::vector<std::uint8_t> o = t;
  CompensateGhostRow(Rule(kL * 100, kR * 100, eyes), o.data(),
                     static_cast<std::uint32_t>(o.size() / 3));
  const double m = std::max(kL, kR);
  double before = 0, after = 0;
  for (std::size_t i = 0; i < t.size(); i += 3) {
    double light[3];
    for (int c = 0; c < 3; ++c) light[c] = Lin(t[i + c]);
    const double wantedL = EyeMean(light, eyes.left), wantedR = EyeMean(light, eyes.right);
    before += std::pow(Sight(&t[i], eyes.left, eyes.right, kL) - wantedL, 2) +
              std::pow(Sight(&t[i], eyes.right, eyes.left, kR) - wantedR, 2);
    after += std::pow(Sight(&o[i], eyes.left, eyes.right, kL) - (m + (1 - m) * wantedL), 2) +
             std::pow(Sight(&o[i], eyes.right, eyes.left, kR) - (m + (1 - m) * wantedR), 2);
  }
  return {before, after};
}

// The anaglyph of a pair under the current settings.
std::vector<std::uint8_t> Anaglyph(const std::vector<std::uint8_t>& left,
                                   const std::vector<std::uint8_t>& right, int width, int height) {
  ResetImageStore();
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  FillSlot(SLOT_LEFT, w, h, left);
  FillSlot(SLOT_RIGHT, w, h, right);
  EXPECT_EQ(GenerateAnaglyph(), IMG_OK);
  std::vector<std::uint8_t> out = SlotPixels(SLOT_ANAGLYPH);
  ResetImageStore();
  return out;
}

// Every mode: the grey rule with each glasses' masks and the fourteen codes.
struct ModeCase {
  std::string name;
  ModeSettingsRecord mode;
  std::uint8_t leftMask, rightMask;
};
std::vector<ModeCase> EveryMode() {
  std::vector<ModeCase> cases;
  for (std::uint8_t g = 0; g < GLASSES_COUNT; ++g) {
    ModeCase c{"gray glasses " + std::to_string(g), {}, 0, 0};
    c.mode.Mode = MODE_GRAY;
    c.mode.Glasses = g;
    GlassesMasks(g, c.leftMask, c.rightMask);
    cases.push_back(c);
  }
  for (const ModeCode& code : ModeCodes) {
    ModeCase c{code.Code, {}, CHANNEL_RED, CHANNEL_BLUE};
    c.mode.Mode = MODE_MATRIX;
    c.mode.Glasses = code.Glasses;
    c.mode.Matrix = code.Matrix;
    cases.push_back(c);
  }
  return cases;
}

TEST_F(GhostTest, CompensationRemovesNineTenthsOfTheGhostInEveryModeAndGlasses) {
  constexpr int W = 96, H = 48;
  for (bool shapesLeft : {true, false}) {
    std::vector<std::uint8_t> left, right;
    FillPair(W, H, shapesLeft, left, right);
    for (const ModeCase& c : EveryMode()) {
      ModeSettings = c.mode;
      ConversionSettings.LeftMask = c.leftMask;
      ConversionSettings.RightMask = c.rightMask;
      const std::vector<std::uint8_t> t = Anaglyph(left, right, W, H);
      Eyes eyes;
      GhostChannels(eyes.left, eyes.right);
      for (auto [kL, kR] : {std::pair{0.02, 0.02},
                            {0.02, 0.3},
                            {0.3, 0.02},
                            {0.1, 0.05},
                            {0.3, 0.3},
                            {0.05, 0.2}}) {
        const auto [before, after] = Ghosts(t, kL, kR, eyes);
        EXPECT_LE(after, 0.1 * before) << c.name << " leaks " << kL << "," << kR
                                       << (shapesLeft ? " shapes left" : " shapes right");
      }
    }
  }
}

TEST_F(GhostTest, ChannelSetsFollowTheGlassesTheMasksOrTheMatrix) {
  struct Case {
    const char* name;
    std::uint8_t mode, glasses, leftMask, rightMask;
    Eyes expected;
  };
  const Case cases[] = {
      {"defaults", MODE_GRAY, GLASSES_RED_BLUE, CHANNEL_RED, CHANNEL_BLUE, RED_BLUE},
      // The grey rule with the glasses' masks takes the glasses' sets, whatever masks they have.
      {"gray amber-blue", MODE_GRAY, GLASSES_AMBER_BLUE, CHANNEL_BLUE, CHANNEL_RED | CHANNEL_GREEN,
       AMBER_BLUE},
      {"gray red-cyan", MODE_GRAY, GLASSES_RED_CYAN, CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE,
       RED_CYAN},
      // Masks of one's own.
      {"masks", MODE_GRAY, GLASSES_RED_BLUE, CHANNEL_GREEN, CHANNEL_RED | CHANNEL_BLUE,
       GREEN_MAGENTA},
      {"masks with shared green", MODE_GRAY, GLASSES_RED_BLUE, CHANNEL_RED | CHANNEL_GREEN,
       CHANNEL_GREEN, Eyes{CHANNEL_RED | CHANNEL_GREEN, CHANNEL_GREEN}},
      {"dubois green-magenta", MODE_DUBOIS, GLASSES_GREEN_MAGENTA, 0, 0, GREEN_MAGENTA},
      {"color amber-blue", MODE_COLOR, GLASSES_AMBER_BLUE, 0, 0, AMBER_BLUE},
  };
  for (const Case& c : cases) {
    ModeSettings.Mode = c.mode;
    ModeSettings.Glasses = c.glasses;
    ConversionSettings.LeftMask = c.leftMask;
    ConversionSettings.RightMask = c.rightMask;
    Eyes got;
    GhostChannels(got.left, got.right);
    EXPECT_EQ(got.left, c.expected.left) << c.name;
    EXPECT_EQ(got.right, c.expected.right) << c.name;
  }
  // A code's matrices name their glasses; a matrix of one's own gives each output channel to the
  // eye that weighs more in it, and none to a channel that neither feeds.
  const ModeCode* code = FindModeCode("arcd");
  ASSERT_NE(code, nullptr);
  ModeSettings = {MODE_MATRIX, code->Glasses, code->Matrix};
  Eyes got;
  GhostChannels(got.left, got.right);
  EXPECT_EQ(got.left, CHANNEL_RED);
  EXPECT_EQ(got.right, CHANNEL_GREEN | CHANNEL_BLUE);
  ModeSettings = {MODE_MATRIX, GLASSES_RED_BLUE, {}};
  ModeSettings.Matrix.Left[0][0] = 1 << 16;      // red from the left eye
  ModeSettings.Matrix.Right[0][1] = 1 << 14;     // and a little from the right
  ModeSettings.Matrix.Right[2][2] = -(1 << 16);  // blue from the right eye
  GhostChannels(got.left, got.right);
  EXPECT_EQ(got.left, CHANNEL_RED);
  EXPECT_EQ(got.right, CHANNEL_BLUE);
}

TEST_F(GhostTest, SessionLeaksApplyToTheAnaglyphSlotAndZeroLeavesItAlone) {
  constexpr std::uint16_t W = 40, H = 3;
  std::mt19937 rng(11);
  std::vector<std::uint8_t> pixels(3 * W * H);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  FillSlot(SLOT_ANAGLYPH, W, H, pixels);
  EXPECT_EQ(CompensateAnaglyphGhost(), IMG_OK);
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), pixels);
  GhostSettings = {60, 0};
  EXPECT_EQ(CompensateAnaglyphGhost(), IMG_ERR_FORMAT);
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), pixels);
  GhostSettings = {3, 7};
  ModeSettings.Glasses = GLASSES_RED_CYAN;
  ConversionSettings.RightMask = CHANNEL_GREEN | CHANNEL_BLUE;
  EXPECT_EQ(CompensateAnaglyphGhost(), IMG_OK);
  CompensateGhostRow(Rule(3, 7, RED_CYAN), pixels.data(), W * H);
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), pixels);
}

TEST_F(GhostTest, SlotIsCompensatedInPlaceAndLeftAloneWithoutARowBuffer) {
  constexpr std::uint16_t W = 37, H = 5;
  std::mt19937 rng(9);
  std::vector<std::uint8_t> pixels(3 * W * H);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  const GhostRule rule = Rule(8, 12, RED_CYAN);

  FillSlot(SLOT_ANAGLYPH, W, H, pixels);
  FailNthAlloc(1);
  EXPECT_EQ(CompensateGhost(rule), IMG_ERR_NOMEM);
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), pixels);

  CurrentSlot = SLOT_LEFT;
  EXPECT_EQ(CompensateGhost(rule), IMG_OK);
  EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
  std::vector<std::uint8_t> expected = pixels;
  CompensateGhostRow(rule, expected.data(), W * H);
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), expected);
}

TEST_F(GhostTest, LargeSlotsGiveTheBytesOfTheRowRule) {
  // Large pictures take a shortcut for pixels whose channels of each eye are alike (grey
  // anaglyphs); rows mix such pixels with others, and with runs shorter than a vector.
  constexpr std::uint16_t W = 515, H = 512;
  std::mt19937 rng(10);
  for (const Eyes& eyes :
       {RED_CYAN, RED_BLUE, AMBER_BLUE, Eyes{CHANNEL_RED | CHANNEL_GREEN, CHANNEL_GREEN}}) {
    std::vector<std::uint8_t> pixels(3 * W * H);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
      const auto l = static_cast<std::uint8_t>(rng()), r = static_cast<std::uint8_t>(rng());
      const bool alike = (i / 3 / 40) % 3 != 0 || rng() % 7 != 0;
      for (int c = 0; c < 3; ++c) {
        pixels[i + c] = !alike                  ? static_cast<std::uint8_t>(rng())
                        : (eyes.left & BIT[c])  ? l
                        : (eyes.right & BIT[c]) ? r
                                                : static_cast<std::uint8_t>(rng());
      }
    }
    const GhostRule rule = Rule(4, 17.5, eyes);
    FillSlot(SLOT_ANAGLYPH, W, H, pixels);
    EXPECT_EQ(CompensateGhost(rule), IMG_OK);
    std::vector<std::uint8_t> expected = pixels;
    for (std::uint16_t y = 0; y < H; ++y) CompensateGhostRow(rule, &expected[3u * W * y], W);
    EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), expected) << int{eyes.left} << "/" << int{eyes.right};
    ResetImageStore();
  }
}

TEST_F(GhostTest, BandsOnSeveralThreadsGiveTheBytesOfOneThread) {
  // Large enough for the bands; a height that the threads do not share evenly.
  constexpr std::uint16_t W = 1024, H = GENERATION_THREAD_PIXELS / 1024 + 3;
  std::mt19937 rng(12);
  std::vector<std::uint8_t> pixels(3u * W * H);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  // Full computation, and the table of pairs on grey pixels.
  for (const Eyes& eyes : {RED_CYAN, RED_BLUE}) {
    const GhostRule rule = Rule(5, 11, eyes);
    std::vector<std::uint8_t> expected = pixels;
    for (std::uint16_t y = 0; y < H; ++y) CompensateGhostRow(rule, &expected[3u * W * y], W);
    if (eyes.right == CHANNEL_BLUE) {
      for (std::size_t i = 0; i < pixels.size(); i += 3) pixels[i + 1] = pixels[i];
      expected = pixels;
      for (std::uint16_t y = 0; y < H; ++y) CompensateGhostRow(rule, &expected[3u * W * y], W);
    }
    FillSlot(SLOT_ANAGLYPH, W, H, pixels);
    GenerationThreads = 3;
    EXPECT_EQ(CompensateGhost(rule), IMG_OK);
    GenerationThreads = 1;
    EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), expected) << int{eyes.right};
    ResetImageStore();
  }
}

}  // namespace

namespace {

TEST_F(GhostTest, ChartBandsAreWhereClicksFindThem) {
  // Each square's band, read from its lowered channel, is the band a click there finds.
  constexpr std::uint16_t W = 800, H = 500;
  ASSERT_EQ(DrawCalibrationChart(W, H, CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE), IMG_OK);
  const std::vector<std::uint8_t> pixels = SlotPixels(SLOT_ANAGLYPH);
  int squares[2][CHART_BANDS] = {};
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const std::uint8_t* p = &pixels[3 * (static_cast<std::size_t>(y) * W + x)];
      // Left column: green and blue lit, red lowered; right column: red lit, green and blue.
      const int eye = p[0] == 255 && p[1] == 255 ? 0 : p[2] == 255 ? 1 : -1;
      if (eye < 0) continue;
      const std::uint8_t lowered = eye == 0 ? p[2] : p[0];
      int band = 0;
      while (band < CHART_BANDS && ChartCompensatedValue(band) != lowered) ++band;
      ASSERT_LT(band, CHART_BANDS) << x << "," << y;
      int foundEye = -1, foundBand = -1;
      ASSERT_TRUE(ChartBandAt(W, H, x, y, foundEye, foundBand)) << x << "," << y;
      EXPECT_EQ(foundEye, eye);
      EXPECT_EQ(foundBand, band);
      ++squares[eye][band];
    }
  }
  for (const auto& column : squares) {
    for (int count : column) EXPECT_GT(count, 0);
  }
  int eye, band;
  EXPECT_FALSE(ChartBandAt(W, H, W / 4, 2, eye, band));  // the text
  EXPECT_FALSE(ChartBandAt(W, H, 1, H - 1, eye, band));  // the margin
  EXPECT_EQ(DrawCalibrationChart(CHART_MIN_WIDTH - 1, H, CHANNEL_RED, CHANNEL_BLUE),
            IMG_ERR_FORMAT);
  EXPECT_EQ(DrawCalibrationChart(W, H, CHANNEL_RED | CHANNEL_GREEN, CHANNEL_GREEN), IMG_ERR_FORMAT);
}

}  // namespace
