/*
 * Checks that an anaglyph made from values alone has the same bytes as one made through the
 * desktop's global slots and settings records. For that comparison a test fills both slots, writes
 * the records, generates, compensates where leaks are set, and then calls MakeAnaglyph on the same
 * pixels and Conversion. Other tests hold the engine to its own results: the same bytes on
 * different thread counts and side by side, refusals that name their cause, and the rules that
 * assign ghost channels and palette indices. Pixels come from generators with fixed seeds, so a
 * failure repeats.
 */
#include "anaglyph/engine.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "anaglyph/framing.h"
#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "anaglyph/palette_index.h"
#include "app/engine/slot_generation.h"
#include "image/result.h"
#include "image/work_pool.h"
#include "support/engine_fixture.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// Keeps the pool's size as the test found it.
class EngineValues : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    threads_ = WorkThreads();
  }
  void TearDown() override {
    // The tests change the pool's size for the whole process, so it is put back even after a
    // failed assertion.
    SetWorkThreads(threads_);
    EngineTest::TearDown();
  }
  unsigned threads_ = 0;
};

// Packed pixels, three bytes each. Every call advances the shared generator, so adding or
// reordering calls changes the pictures of the cases after it.
Pixels Random(std::uint32_t width, std::uint32_t height, std::mt19937& rng) {
  Pixels p(std::size_t{width} * height * 3);
  for (auto& byte : p) byte = static_cast<std::uint8_t>(rng());
  return p;
}

// The pixels must be width * height * 3 bytes with no padding between rows.
Image ImageOf(std::uint32_t width, std::uint32_t height, const Pixels& pixels) {
  Result<Image> made = Image::Make(width, height);
  EXPECT_TRUE(made.Ok());
  Image image = std::move(made).Value();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(image.Row(y), &pixels[std::size_t{y} * width * 3], std::size_t{width} * 3);
  }
  return image;
}

// The inverse of ImageOf: a packed copy, so that comparing two vectors compares pixels and nothing
// else.
Pixels PixelsOf(const Image& image) {
  Pixels p(std::size_t{image.Width()} * image.Height() * 3);
  for (std::uint32_t y = 0; y < image.Height(); ++y) {
    std::memcpy(&p[std::size_t{y} * image.Width() * 3], image.Row(y),
                std::size_t{image.Width()} * 3);
  }
  return p;
}

// The desktop's records set to what a Conversion says.
void SetRecords(const Conversion& c) {
  // Writes each field that ExpectSame compares, so no case inherits a setting from the one before
  // it. A field added to one of the two functions belongs in the other as well.
  ConversionSettings.LeftMask = c.Grey.LeftMask;
  ConversionSettings.RightMask = c.Grey.RightMask;
  ConversionSettings.RedScale = c.Grey.RedScale;
  ConversionSettings.GreenScale = c.Grey.GreenScale;
  ConversionSettings.BlueScale = c.Grey.BlueScale;
  ConversionSettings.LeftIntensity = c.LeftIntensity;
  ConversionSettings.RightIntensity = c.RightIntensity;
  // The records hold the offset and the vertical shift in 16 bits, so a case outside -32768 to
  // 32767 would give the two paths different numbers.
  ConversionSettings.ImageOffset = static_cast<std::int16_t>(c.Offset);
  ModeSettings = {c.Mode.Mode, c.Mode.Glasses, c.Mode.Matrix};
  FramingSettings = {static_cast<std::int16_t>(c.Frame.VerticalShift), c.Frame.Fit,
                     static_cast<std::uint8_t>(c.Frame.Crop),
                     static_cast<std::uint8_t>(c.Frame.Align)};
  GhostSettings = {c.Ghost.LeftLeak, c.Ghost.RightLeak};
}

// The fields that the desktop's records carry.
void ExpectSame(const Conversion& got, const Conversion& want, const char* name) {
  EXPECT_EQ(got.Grey.LeftMask, want.Grey.LeftMask) << name;
  EXPECT_EQ(got.Grey.RightMask, want.Grey.RightMask) << name;
  EXPECT_EQ(got.Grey.RedScale, want.Grey.RedScale) << name;
  EXPECT_EQ(got.Grey.GreenScale, want.Grey.GreenScale) << name;
  EXPECT_EQ(got.Grey.BlueScale, want.Grey.BlueScale) << name;
  EXPECT_EQ(got.LeftIntensity, want.LeftIntensity) << name;
  EXPECT_EQ(got.RightIntensity, want.RightIntensity) << name;
  EXPECT_EQ(got.Offset, want.Offset) << name;
  EXPECT_EQ(got.Mode.Mode, want.Mode.Mode) << name;
  EXPECT_EQ(got.Mode.Glasses, want.Mode.Glasses) << name;
  EXPECT_EQ(std::memcmp(&got.Mode.Matrix, &want.Mode.Matrix, sizeof want.Mode.Matrix), 0) << name;
  EXPECT_EQ(got.Frame.VerticalShift, want.Frame.VerticalShift) << name;
  EXPECT_EQ(got.Frame.Fit, want.Frame.Fit) << name;
  EXPECT_EQ(got.Frame.Crop, want.Frame.Crop) << name;
  EXPECT_EQ(got.Frame.Align, want.Frame.Align) << name;
  EXPECT_EQ(got.Ghost.LeftLeak, want.Ghost.LeftLeak) << name;
  EXPECT_EQ(got.Ghost.RightLeak, want.Ghost.RightLeak) << name;
}

// A right eye that is the left one moved down by rows (noise where it has no row), so that
// alignment has an answer.
Pixels MovedDown(const Pixels& left, std::uint32_t width, std::uint32_t height, int rows,
                 std::mt19937& rng) {
  // With rows = 6, row 6 takes the left eye's row 0 and rows 0 to 5 stay noise; with rows = -11,
  // row 0 takes row 11 and the last 11 rows stay noise.
  Pixels right = Random(width, height, rng);
  const std::size_t row = std::size_t{width} * 3;
  // Signed and wide, so that y - rows can go below zero and be caught by the test on source
  // instead of wrapping round.
  for (long long y = 0; y < height; ++y) {
    const long long source = y - rows;
    if (source >= 0 && source < height) {
      std::memcpy(&right[y * row], &left[source * row], row);
    }
  }
  return right;
}

Conversion Grey(std::uint8_t leftMask, std::uint8_t rightMask) {
  Conversion c;
  c.Grey.LeftMask = leftMask;
  c.Grey.RightMask = rightMask;
  return c;
}

// Each case goes through both paths with the same random eyes. The sizes, fits and offsets are
// mixed so that an error in the order of framing, mixing and compensation shows up as differing
// bytes.
TEST_F(EngineValues, AnaglyphOfValuesIsTheDesktopsFramedAndCompensatedSlot) {
  struct Case {
    const char* name;
    Conversion conversion;
    std::uint32_t lw, lh, rw, rh;
  };
  std::vector<Case> cases;
  const auto add = [&cases](const char* name, std::uint32_t lw, std::uint32_t lh, std::uint32_t rw,
                            std::uint32_t rh, auto change) {
    // Each case starts from a default Conversion and changes only what its name says, so the
    // defaults are under test in the other cases too.
    Conversion c;
    change(c);
    cases.push_back({name, c, lw, lh, rw, rh});
  };
  add("defaults", 40, 30, 40, 30, [](Conversion&) {});
  // Neither eye contains the other: the left is wider (53 against 47), the right is taller (36
  // against 31).
  add("grey masks, intensities, offset, sizes", 53, 31, 47, 36, [](Conversion& c) {
    c = Grey(CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE);
    c.Grey.RedScale = 100;
    c.Grey.GreenScale = 0;
    c.Grey.BlueScale = 7;
    c.LeftIntensity = 150;
    c.RightIntensity = 40;
    c.Offset = -13;
  });
  add("shift and crop", 64, 48, 64, 48, [](Conversion& c) {
    c.Offset = 10;
    c.Frame.VerticalShift = -9;
    c.Frame.Crop = true;
  });
  add("fit centre and ghost", 61, 45, 50, 52, [](Conversion& c) {
    c.Frame.Fit = FIT_CENTER;
    c.Ghost = {6, 14};
  });
  add("dubois, fit, shift, crop, ghost", 70, 41, 66, 50, [](Conversion& c) {
    c.Mode = {MODE_DUBOIS, GLASSES_RED_CYAN, {}};
    c.Offset = 7;
    // In order: a vertical shift of 5, centred fit, crop on, alignment off.
    c.Frame = {5, FIT_CENTER, true, false};
    c.Ghost = {9, 3};
  });
  add("own matrix with ghost", 33, 33, 33, 33, [](Conversion& c) {
    c.Mode.Mode = MODE_MATRIX;
    // Matrix weights are fixed point with 16 fraction bits: 1 << 16 is 1, 1 << 15 is 0.5 and 3 <<
    // 15 is 1.5.
    c.Mode.Matrix.Left[0][0] = 1 << 16;
    c.Mode.Matrix.Right[1][1] = 1 << 15;
    c.Mode.Matrix.Right[2][2] = 3 << 15;
    c.LeftIntensity = 120;
    c.Ghost = {4, 4};
  });
  add("half colour amber-blue, wide offset", 90, 20, 90, 20, [](Conversion& c) {
    c.Mode = {MODE_HALF_COLOR, GLASSES_AMBER_BLUE, {}};
    c.Offset = -50;
    c.Frame.Crop = true;
  });
  std::mt19937 rng(31);
  for (const Case& c : cases) {
    const Pixels l = Random(c.lw, c.lh, rng), r = Random(c.rw, c.rh, rng);
    FillSlot(SLOT_LEFT, static_cast<std::uint16_t>(c.lw), static_cast<std::uint16_t>(c.lh), l);
    FillSlot(SLOT_RIGHT, static_cast<std::uint16_t>(c.rw), static_cast<std::uint16_t>(c.rh), r);
    SetRecords(c.conversion);
    // Reads the records back before anything is generated, so a setting lost on the way is
    // reported by its field and not as a picture full of wrong bytes.
    ExpectSame(DesktopConversion(), c.conversion, c.name);
    // Generation must come first, as compensation works on the anaglyph already in its slot.
    // MakeAnaglyph does both in one call.
    ASSERT_EQ(GenerateFramedAnaglyph(), IMG_OK) << c.name;
    ASSERT_EQ(CompensateAnaglyphGhost(), IMG_OK) << c.name;
    const Result<Anaglyph> made =
        MakeAnaglyph(ImageOf(c.lw, c.lh, l), ImageOf(c.rw, c.rh, r), c.conversion);
    ASSERT_TRUE(made.Ok()) << c.name << ": " << made.Failure().Text();
    const Image& picture = made.Value().Picture;
    // The size is compared separately because equal bytes do not prove it: 40 x 30 and 30 x 40
    // pictures both have 3600 of them.
    EXPECT_EQ(picture.Width(), ImageSlots[SLOT_ANAGLYPH].Descriptor.Width) << c.name;
    EXPECT_EQ(picture.Height(), ImageSlots[SLOT_ANAGLYPH].Descriptor.Height) << c.name;
    EXPECT_EQ(PixelsOf(picture), SlotPixels(SLOT_ANAGLYPH)) << c.name;
    EXPECT_EQ(made.Value().Framing.Shift, c.conversion.Frame.VerticalShift) << c.name;
    ResetImageStore();
  }
}

// The right eye is a copy of the left moved by a known number of rows, so the shift that the
// engine must find is known exactly.
TEST_F(EngineValues, AlignmentFindsTheShiftAndSaysSo) {
  std::mt19937 rng(32);
  constexpr std::uint32_t W = 160, H = 120;
  const Pixels l = Random(W, H, rng);
  for (const int rows : {-11, 0, 6}) {
    const Pixels r = MovedDown(l, W, H, rows, rng);
    Conversion c;
    c.Frame.Align = true;
    c.Frame.VerticalShift = 99;  // unused when aligning
    c.Frame.Crop = true;
    FillSlot(SLOT_LEFT, W, H, l);
    FillSlot(SLOT_RIGHT, W, H, r);
    SetRecords(c);
    ASSERT_EQ(GenerateFramedAnaglyph(), IMG_OK);
    const Result<Anaglyph> made = MakeAnaglyph(ImageOf(W, H, l), ImageOf(W, H, r), c);
    ASSERT_TRUE(made.Ok()) << made.Failure().Text();
    const FramingDone& done = made.Value().Framing;
    EXPECT_TRUE(done.Aligned);
    // Found must hold for the pair that needs no move as well: a measured shift of 0 is an answer.
    EXPECT_TRUE(done.Alignment.Found) << rows;
    // The shift undoes the move, hence the opposite sign: an eye 6 rows too low is reported as -6.
    EXPECT_EQ(done.Shift, -rows);
    EXPECT_EQ(PixelsOf(made.Value().Picture), SlotPixels(SLOT_ANAGLYPH)) << rows;
    ResetImageStore();
  }
}

// Every entry in the table expects the same code, so only the text tells one refusal from another;
// that is why a part of the cause is checked too.
TEST_F(EngineValues, RefusalsNameTheirCause) {
  std::mt19937 rng(33);
  const Image l = ImageOf(20, 10, Random(20, 10, rng));
  const Image r = ImageOf(20, 10, Random(20, 10, rng));
  struct Case {
    const char* name;
    Conversion conversion;
    std::int16_t code;
    const char* cause;  // a part of the cause
  };
  std::vector<Case> cases;
  const auto add = [&cases](const char* name, std::int16_t code, const char* cause, auto change) {
    Conversion c;
    change(c);
    cases.push_back({name, c, code, cause});
  };
  add("no grey weight", IMG_ERR_FORMAT, "grey weights",
      [](Conversion& c) { c.Grey.RedScale = c.Grey.GreenScale = c.Grey.BlueScale = 0; });
  add("no matrix for the glasses", IMG_ERR_FORMAT, "no matrix", [](Conversion& c) {
    c.Mode = {MODE_DUBOIS, GLASSES_RED_BLUE, {}};
  });
  add("leak above the limit", IMG_ERR_FORMAT, "leaks", [](Conversion& c) { c.Ghost = {51, 0}; });
  // NaN compares false with every number, so a bare "greater than the limit" check would let it
  // through. This case holds the engine to refusing it.
  add("leak not a number", IMG_ERR_FORMAT, "leaks", [](Conversion& c) {
    c.Ghost = {0, std::nan("")};
  });
  // The eyes are 20 x 10, so a shift of 10 rows leaves them no row in common; likewise the offset
  // of 20 in the next case leaves no column.
  add("shift of the height", IMG_ERR_FORMAT, "vertical shift of -10",
      [](Conversion& c) { c.Frame.VerticalShift = -10; });
  add("crop of nothing", IMG_ERR_FORMAT, "cropping keeps nothing", [](Conversion& c) {
    c.Offset = 20;
    c.Frame.Crop = true;
  });
  for (const Case& c : cases) {
    const Result<Anaglyph> made = MakeAnaglyph(l, r, c.conversion);
    ASSERT_FALSE(made.Ok()) << c.name;
    EXPECT_EQ(made.Code(), c.code) << c.name;
    EXPECT_NE(made.Failure().Text().find(c.cause), std::string::npos)
        << c.name << ": " << made.Failure().Text();
  }
  // A shift just below the height and a crop that keeps one column work.
  Conversion edge;
  // One less than the refused values on each axis: 10 - 9 leaves one row and 20 - 19 one column,
  // hence the 1 x 1 picture below.
  edge.Frame.VerticalShift = 9;
  edge.Offset = 19;
  edge.Frame.Crop = true;
  const Result<Anaglyph> made = MakeAnaglyph(l, r, edge);
  ASSERT_TRUE(made.Ok()) << made.Failure().Text();
  EXPECT_EQ(made.Value().Picture.Width(), 1u);
  EXPECT_EQ(made.Value().Picture.Height(), 1u);
  EXPECT_EQ(MakeAnaglyph(Image{}, r, Conversion{}).Code(), IMG_ERR_FORMAT);
  // Both eyes exist by now, so the allocation that fails belongs to MakeAnaglyph, which must
  // report it as a lack of memory.
  FailNthAlloc(1);
  EXPECT_EQ(MakeAnaglyph(l, r, Conversion{}).Code(), IMG_ERR_NOMEM);
}

// 2304 x 1856 is 4,276,224 pixels. The 1856 rows divide evenly by two but not by five, so uneven
// shares of the work are covered as well.
TEST_F(EngineValues, LargePictureHasTheSameBytesOnOneTwoAndFiveThreads) {
  // More than 4 megapixels, with ghost compensation, an offset and a crop, so that every step
  // of generation runs in bands on the pool.
  constexpr std::uint32_t W = 2304, H = 1856;
  std::mt19937 rng(34);
  const Image l = ImageOf(W, H, Random(W, H, rng));
  const Image r = ImageOf(W, H, Random(W, H, rng));
  for (const std::uint8_t mode : {MODE_GRAY, MODE_DUBOIS}) {
    Conversion c = Grey(CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE);
    c.Mode = {mode, GLASSES_RED_CYAN, {}};
    c.Offset = 9;
    c.Frame = {-3, FIT_TOP_LEFT, true, false};
    c.Ghost = {7, 12};
    Pixels first;
    for (const unsigned threads : {1u, 2u, 5u}) {
      SetWorkThreads(threads);
      const Result<Anaglyph> made = MakeAnaglyph(l, r, c);
      ASSERT_TRUE(made.Ok()) << made.Failure().Text();
      const Pixels bytes = PixelsOf(made.Value().Picture);
      // The run on one thread comes first and is the reference for the other two.
      if (first.empty()) {
        first = bytes;
      } else {
        EXPECT_TRUE(bytes == first) << "mode " << int{mode} << ", " << threads << " threads";
      }
    }
  }
}

TEST_F(EngineValues, ConversionsSideBySideOnThePoolGiveTheirOwnSerialResults) {
  // Different leaks and glasses at once: each picture's ghost rule and its table of pairs (grey
  // anaglyphs take it) must stay its own.
  constexpr std::uint32_t W = 800, H = 600;
  std::mt19937 rng(35);
  const Image l = ImageOf(W, H, Random(W, H, rng));
  const Image r = ImageOf(W, H, Random(W, H, rng));
  Conversion a = Grey(CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE);
  a.Mode.Glasses = GLASSES_RED_CYAN;
  a.Ghost = {5, 10};
  a.Frame.VerticalShift = 4;
  Conversion b = Grey(CHANNEL_RED, CHANNEL_BLUE);
  b.Ghost = {12, 3};
  b.Offset = -6;
  b.Frame.Crop = true;
  Conversion d;
  d.Mode = {MODE_COLOR, GLASSES_GREEN_MAGENTA, {}};
  d.Ghost = {20, 1};
  const Conversion conversions[] = {a, b, d};
  // The references are made on one thread, where no two conversions can overlap.
  SetWorkThreads(1);
  std::vector<Pixels> serial;
  for (const Conversion& c : conversions) {
    const Result<Anaglyph> made = MakeAnaglyph(l, r, c);
    ASSERT_TRUE(made.Ok());
    serial.push_back(PixelsOf(made.Value().Picture));
  }
  // Zero leaves the number of threads to the machine, which may still come to one; the comparison
  // would then prove nothing, so the test is skipped.
  SetWorkThreads(0);
  if (WorkThreads() < 2) GTEST_SKIP() << "one processor: nothing runs side by side";
  constexpr std::size_t ROUNDS = 4;
  std::vector<Pixels> got(ROUNDS * 3);
  // Twelve jobs, cycling through the three conversions so that different ones are neighbours. Each
  // job writes only its own element of got, which therefore needs no lock.
  ParallelFor(got.size(), [&](std::size_t i) {
    const Result<Anaglyph> made = MakeAnaglyph(l, r, conversions[i % 3]);
    // A failed conversion leaves its element empty, which cannot equal the serial bytes, so the
    // loop below reports it.
    if (made.Ok()) got[i] = PixelsOf(made.Value().Picture);
  });
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i] == serial[i % 3]) << "conversion " << i % 3 << " round " << i / 3;
  }
}

TEST_F(EngineValues, GhostChannelsOfAnOwnMatrixTieGoToTheLeftEye) {
  // Each output channel belongs to the eye whose matrix row weighs more in it (by magnitude);
  // rows that weigh the same give the channel to the left eye, rows of zeros to neither.
  struct Case {
    const char* name;
    // One row for each output channel in the order red, green, blue.
    std::int32_t left[3][3], right[3][3];
    EyeChannelSets expected;
  };
  constexpr std::int32_t ONE = 1 << 16, HALF = 1 << 15;
  // In the second case green weighs two halves against one whole, and blue 1 against -1, so both
  // tie and go left. In the last case blue is 32768 against 32769, and that single unit is enough
  // to give it to the right eye.
  const Case cases[] = {
      {"red tied",
       {{HALF, 0, 0}, {ONE, 0, 0}, {0, 0, 0}},
       {{0, -HALF, 0}, {0, 0, 0}, {0, 0, ONE}},
       {CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE}},
      {"every row tied",
       {{ONE, 0, 0}, {0, HALF, HALF}, {0, 0, 1}},
       {{0, ONE, 0}, {ONE, 0, 0}, {-1, 0, 0}},
       {CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE, 0}},
      {"blue tied, green empty",
       {{ONE, 0, 0}, {0, 0, 0}, {HALF, HALF, 0}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, -ONE}},
       {CHANNEL_RED | CHANNEL_BLUE, 0}},
      {"right a little heavier",
       {{ONE, 0, 0}, {0, 0, 0}, {0, 0, HALF}},
       {{0, 0, 0}, {0, ONE, 0}, {0, 0, HALF + 1}},
       {CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE}},
  };
  for (const Case& c : cases) {
    Conversion conversion;
    conversion.Mode.Mode = MODE_MATRIX;
    std::memcpy(conversion.Mode.Matrix.Left, c.left, sizeof c.left);
    std::memcpy(conversion.Mode.Matrix.Right, c.right, sizeof c.right);
    const EyeChannelSets got = GhostChannels(conversion);
    EXPECT_EQ(got.Left, c.expected.Left) << c.name;
    EXPECT_EQ(got.Right, c.expected.Right) << c.name;
  }
  // And compensation follows those sets: the tied red goes with the left eye's leak.
  Conversion tied;
  tied.Mode.Mode = MODE_MATRIX;
  std::memcpy(tied.Mode.Matrix.Left, cases[0].left, sizeof cases[0].left);
  std::memcpy(tied.Mode.Matrix.Right, cases[0].right, sizeof cases[0].right);
  tied.Ghost = {3, 15};
  // The two leaks differ (3 and 15), so a channel put in the wrong set would be compensated by the
  // wrong amount.
  const Result<GhostRule> rule = MakeConversionGhostRule(tied);
  ASSERT_TRUE(rule.Ok());
  EXPECT_EQ(rule.Value().LeftChannels, CHANNEL_RED | CHANNEL_GREEN);
  EXPECT_EQ(rule.Value().RightChannels, CHANNEL_BLUE);
}

// Recomputes each index by a plain search or formula and holds both ways into a rule to it: Row
// for a run of pixels and Index for one.
TEST_F(EngineValues, IndexRulesMapPixelsToTheGridOrTheNearestEntry) {
  std::mt19937 rng(36);
  PaletteEntry palette[40];
  for (PaletteEntry& e : palette) {
    e.Red = static_cast<std::uint8_t>(rng());
    e.Green = static_cast<std::uint8_t>(rng());
    e.Blue = static_cast<std::uint8_t>(rng());
  }
  const PaletteIndexRule nearest = NearestIndexRule(palette, 40);
  const PaletteIndexRule grid = GridIndexRule(CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE);
  const Pixels row = Random(3000, 1, rng);
  std::vector<std::uint8_t> nearestRow(3000), gridRow(3000);
  nearest.Row(row.data(), nearestRow.data(), 3000);
  grid.Row(row.data(), gridRow.data(), 3000);
  for (std::size_t x = 0; x < 3000; ++x) {
    const std::uint8_t* p = &row[3 * x];
    // The entry nearest to the centre of the pixel's cell of 5 bits a channel, the first of ties.
    int best = 0, bestDistance = 1 << 30;
    for (int e = 0; e < 40; ++e) {
      // Pixels are stored blue, green, red, so p[2] is red. Masking the low three bits and adding
      // 4 gives the middle of the cell: every red from 200 to 207 is measured as 204.
      const int dr = (p[2] & 0xF8) + 4 - palette[e].Red;
      const int dg = (p[1] & 0xF8) + 4 - palette[e].Green;
      const int db = (p[0] & 0xF8) + 4 - palette[e].Blue;
      const int distance = dr * dr + dg * dg + db * db;
      // Strictly less, so an equally near later entry does not replace an earlier one.
      if (distance < bestDistance) {
        best = e;
        bestDistance = distance;
      }
    }
    ASSERT_EQ(nearestRow[x], best) << x;
    ASSERT_EQ(nearest.Index(p), best) << x;
    // Red's high nibble for the left eye, green's (the first channel only the right feeds) for
    // the right eye.
    const auto expected = static_cast<std::uint8_t>((p[1] & 0xF0) | (p[2] >> 4));
    // For a pixel with green 0xB7 and red 0x5C the index is 0xB0 | 0x05 = 0xB5.
    ASSERT_EQ(gridRow[x], expected) << x;
    ASSERT_EQ(grid.Index(p), expected) << x;
  }
}

}  // namespace
