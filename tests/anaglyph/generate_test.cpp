/*
 * Checks unframed generation, from one row of pixels up to whole pictures. The row tests set
 * ConversionSettings, call ComputeAnaglyphRow and compare with ReferenceRow or with values worked
 * out by hand. The picture tests fill both eye slots, run GenerateAnaglyph and look at the
 * anaglyph slot, the captions and the number of memory blocks, also when an allocation or lock is
 * made to fail. Settings, slots, the kernel choice and the thread count are global, so they must
 * be set before a call and put back where later tests depend on them.
 */
#include "anaglyph/generate.h"

#include <cstring>
#include <random>
#include <string>

#include "anaglyph/eye_values.h"
#include "anaglyph/framing.h"
#include "app/engine/slot_generation.h"
#include "image/result.h"
#include "support/engine_fixture.h"
#include "support/reference_rule.h"

namespace {

using GenerateTest = EngineTest;

std::vector<std::uint8_t> Solid(int width, int height, std::uint8_t b, std::uint8_t g,
                                std::uint8_t r) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < p.size(); i += 3) {
    p[i] = b;
    p[i + 1] = g;
    p[i + 2] = r;
  }
  return p;
}

std::vector<std::uint8_t> Random(int width, int height, std::mt19937& rng) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 3);
  for (auto& byte : p) byte = static_cast<std::uint8_t>(rng());
  return p;
}

ConversionSettingsRecord RandomSettings(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ConversionSettingsRecord s{};
  s.LeftMask = static_cast<std::uint8_t>(pick(0, 7));
  s.RightMask = static_cast<std::uint8_t>(pick(0, 7));
  // Grey is a weighted sum divided by the sum of the weights, so three zero weights are drawn
  // again: generation refuses them.
  do {
    // Now and then a weight at an extreme, where rounding errors would show.
    s.RedScale = static_cast<std::uint8_t>(pick(0, 3) == 0 ? 100 * pick(0, 1) : pick(0, 100));
    // One draw in four gives exactly 0 or 100, the others something from 0 to 100.
    s.GreenScale = static_cast<std::uint8_t>(pick(0, 3) == 0 ? 100 * pick(0, 1) : pick(0, 100));
    s.BlueScale = static_cast<std::uint8_t>(pick(0, 3) == 0 ? 100 * pick(0, 1) : pick(0, 100));
  } while (s.RedScale + s.GreenScale + s.BlueScale == 0);
  // Intensities above 100 are included so that bright greys run into the limit of 255.
  s.LeftIntensity = static_cast<std::uint8_t>(pick(0, 200));
  s.RightIntensity = static_cast<std::uint8_t>(pick(0, 200));
  s.TrueColorOutput = 1;
  s.ImageOffset = static_cast<std::int16_t>(pick(-50, 50));
  return s;
}

// Failing settings are random, so the message has to carry what is needed to repeat them.
// TrueColorOutput is left out because it is 1 wherever this is used.
std::string Describe(const ConversionSettingsRecord& s) {
  return "masks " + std::to_string(s.LeftMask) + "/" + std::to_string(s.RightMask) + " weights " +
         std::to_string(s.RedScale) + "," + std::to_string(s.GreenScale) + "," +
         std::to_string(s.BlueScale) + " intensity " + std::to_string(s.LeftIntensity) + "," +
         std::to_string(s.RightIntensity) + " offset " + std::to_string(s.ImageOffset);
}

TEST_F(GenerateTest, RowMatchesThePlainPixelRuleForRandomSettingsInEveryKernel) {
  // Each kernel by name, not only the one the processor's features choose.
  int checked = 0;
  for (const char* kernel : {"plain", "sse4.1", "avx2"}) {
    // A kernel that cannot be selected is skipped, so the test also runs on a processor without
    // the vector instructions. Selecting one stays in force for the calls that follow.
    if (!UseEyeKernels(kernel)) continue;
    SCOPED_TRACE(kernel);
    ++checked;
    // Seeding again inside the loop gives each kernel the same 400 trials.
    std::mt19937 rng(20261222);
    for (int trial = 0; trial < 400; ++trial) {
      ConversionSettings = RandomSettings(rng);
      // Widths from 1 to 160 include rows shorter than a vector and rows that leave a remainder.
      // With offsets up to 50 either way, a narrow row may also lie wholly outside an eye.
      const int width = std::uniform_int_distribution<int>(1, 160)(rng);
      const auto left = Random(width, 1, rng), right = Random(width, 1, rng);
      std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * 3);
      ComputeAnaglyphRow(left.data(), right.data(), out.data(), static_cast<std::uint32_t>(width));
      ASSERT_EQ(out, ReferenceRow(ConversionSettings, left.data(), right.data(), width))
          << Describe(ConversionSettings) << " width " << width;
    }
  }
  // The last kernel tried is still selected after the loop, so the usual choice is made again for
  // later tests.
  ASSERT_TRUE(UseEyeKernels("best"));
  // Were all the kernels skipped, the loop would pass without checking anything.
  EXPECT_GE(checked, 1);
  EXPECT_FALSE(UseEyeKernels("neon")) << "no such kernel here";
}

TEST_F(GenerateTest, EveryGreySumAndIntensityMatchesTheRule) {
  // All weight sums with every pixel value that reaches the division: exhaustive over one eye.
  std::vector<std::uint8_t> left(256 * 3), right(256 * 3, 0);
  for (int weight = 1; weight <= 100; weight += 3) {
    for (int intensity : {0, 1, 99, 100, 101, 150, 199, 200}) {
      // The fields are left and right mask, red, green and blue weight, left and right intensity,
      // true colour and offset. Right mask 0 keeps the second eye out of the result.
      ConversionSettings = {CHANNEL_RED, 0,   static_cast<std::uint8_t>(weight),
                            100,         100, static_cast<std::uint8_t>(intensity),
                            100,         1,   0};
      for (int g = 0; g < 256; g += 5) {
        for (int v = 0; v < 256; ++v) {
          // Blue runs against red, so the sum is 25500 + 100 * g + v * (weight - 100). At weight 1
          // it falls by 99 a pixel; at weight 100 it stays the same along the row. For weight 100
          // and g 100 the grey is 35500 / 300 = 118.
          left[3 * v] = static_cast<std::uint8_t>(255 - v);
          left[3 * v + 1] = static_cast<std::uint8_t>(g);
          left[3 * v + 2] = static_cast<std::uint8_t>(v);
        }
        std::vector<std::uint8_t> out(256 * 3);
        ComputeAnaglyphRow(left.data(), right.data(), out.data(), 256);
        ASSERT_EQ(out, ReferenceRow(ConversionSettings, left.data(), right.data(), 256))
            << Describe(ConversionSettings);
      }
    }
  }
}

// Mask bits run the other way from the bytes: 1 is red, the last byte, 2 is green and 4 is blue,
// the first byte. The expected pixel is in blue, green, red order as well.
struct PixelCase {
  const char* name;
  ConversionSettingsRecord settings;
  std::uint8_t left[3], right[3];  // blue, green, red
  std::uint8_t expected[3];
};

TEST_F(GenerateTest, PixelRuleCases) {
  // In the first case the left grey is (200 * 30 + 20 * 59 + 10 * 11) / 100 = 72, with the
  // fraction dropped, and the right grey is 255 * 59 / 100 = 150. With masks 3 and 6, green gets
  // 200 + 100 and stops at 255. White with three weights of 100 sums to 76500, more than 16 bits
  // can hold.
  const PixelCase cases[] = {
      {"defaults: red is the left grey, blue the right grey",
       {1, 4, 30, 59, 11, 100, 100, 1, 0},
       {10, 20, 200},
       {0, 255, 0},
       {150, 0, 72}},
      {"white left pixel gives red 255",
       {1, 4, 30, 59, 11, 100, 100, 1, 0},
       {255, 255, 255},
       {0, 0, 0},
       {0, 0, 255}},
      {"both eyes red: the sum is limited",
       {1, 1, 30, 59, 11, 100, 100, 1, 0},
       {255, 255, 255},
       {255, 255, 255},
       {0, 0, 255}},
      {"masks 3 and 6 share green",
       {3, 6, 30, 59, 11, 100, 100, 1, 0},
       {200, 200, 200},
       {100, 100, 100},
       {100, 255, 200}},
      {"left mask 0: only the right eye",
       {0, 4, 30, 59, 11, 100, 100, 1, 0},
       {255, 255, 255},
       {90, 90, 90},
       {90, 0, 0}},
      {"intensity 150 of grey 200 is limited",
       {1, 4, 100, 100, 100, 150, 100, 1, 0},
       {200, 200, 200},
       {0, 0, 0},
       {0, 0, 255}},
      {"intensity 200 doubles",
       {1, 4, 100, 100, 100, 200, 50, 1, 0},
       {60, 60, 60},
       {60, 60, 60},
       {30, 0, 120}},
      {"intensity 0 gives nothing",
       {1, 4, 30, 59, 11, 0, 100, 1, 0},
       {255, 255, 255},
       {0, 0, 0},
       {0, 0, 0}},
      {"weights 100 each, white: no overflow",
       {7, 0, 100, 100, 100, 100, 100, 1, 0},
       {255, 255, 255},
       {0, 0, 0},
       {255, 255, 255}},
      {"weight of red alone gives the red component",
       {2, 0, 1, 0, 0, 100, 100, 1, 0},
       {250, 251, 17},
       {0, 0, 0},
       {0, 17, 0}},
  };
  for (const PixelCase& c : cases) {
    ConversionSettings = c.settings;
    // Starting from 1 shows that a channel fed by neither eye is really written as 0 and not left
    // as it was.
    std::uint8_t out[3] = {1, 1, 1};
    ComputeAnaglyphRow(c.left, c.right, out, 1);
    EXPECT_EQ(out[0], c.expected[0]) << c.name;
    EXPECT_EQ(out[1], c.expected[1]) << c.name;
    EXPECT_EQ(out[2], c.expected[2]) << c.name;
  }
}

TEST_F(GenerateTest, OffsetShiftsTheEyesApart) {
  // Offset o: left read at x + o/2 (toward zero), right at x + o/2 - o.
  const std::pair<int, std::pair<int, int>> shifts[] = {{10, {5, -5}}, {7, {3, -4}},  {-7, {-3, 4}},
                                                        {3, {1, -2}},  {-3, {-1, 2}}, {1, {0, -1}},
                                                        {-1, {0, 1}},  {0, {0, 0}}};
  // Offset 7 gives 7 / 2 = 3 for the left eye and 3 - 7 = -4 for the right; -7 gives -3 and 4. The
  // eyes always end up the full offset apart, also when it is odd.
  std::vector<std::uint8_t> left(100 * 3), right(100 * 3);
  for (int x = 0; x < 100; ++x) {
    // Grey level = column + 1, so every source column is recognisable.
    std::memset(&left[3 * x], x + 1, 3);
    // The right eye holds 101 to 200 and the left 1 to 100, so a value from the wrong eye is
    // noticed, and 0 can only mean a column outside the picture.
    std::memset(&right[3 * x], x + 101, 3);
  }
  for (auto [offset, expected] : shifts) {
    ConversionSettings.ImageOffset = static_cast<std::int16_t>(offset);
    std::vector<std::uint8_t> out(300);
    ComputeAnaglyphRow(left.data(), right.data(), out.data(), 100);
    for (int x = 0; x < 100; ++x) {
      const int xl = x + expected.first, xr = x + expected.second;
      const int red = xl >= 0 && xl < 100 ? xl + 1 : 0;
      const int blue = xr >= 0 && xr < 100 ? xr + 101 : 0;
      ASSERT_EQ(out[3 * x + 2], red) << "offset " << offset << " column " << x;
      ASSERT_EQ(out[3 * x], blue) << "offset " << offset << " column " << x;
    }
  }
}

TEST_F(GenerateTest, AnaglyphTakesTheSmallerSizesAndTheRightEyesDescriptor) {
  std::mt19937 rng(7);
  const auto left = Random(64, 48, rng), right = Random(60, 50, rng);
  FillSlot(SLOT_LEFT, 64, 48, left);
  FillSlot(SLOT_RIGHT, 60, 50, right);
  ImageDescriptor& r = ImageSlots[SLOT_RIGHT].Descriptor;
  std::strcpy(r.FileName, "RIGHT.BMP");
  // This changes the descriptor alone; the pixels stay three bytes each. Depth, palette and name
  // must arrive in the anaglyph unchanged.
  r.BitsPerPixel = 8;
  r.Palette[5] = {1, 2, 3};
  ConversionSettings = {3, 5, 20, 70, 10, 130, 90, 1, -9};

  CurrentSlot = SLOT_ANAGLYPH;
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
  const ImageDescriptor& a = ImageSlots[SLOT_ANAGLYPH].Descriptor;
  EXPECT_EQ(a.Width, 60);
  EXPECT_EQ(a.Height, 48);
  EXPECT_STREQ(a.FileName, "RIGHT.BMP");
  EXPECT_EQ(a.BitsPerPixel, 8);
  EXPECT_EQ(a.Palette[5].Blue, 3);

  // Top 48 rows and left 60 columns of each eye.
  const auto pixels = SlotPixels(SLOT_ANAGLYPH);
  for (int row = 0; row < 48; ++row) {
    const auto expected =
        ReferenceRow(ConversionSettings, &left[row * 64 * 3], &right[row * 60 * 3], 60);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), pixels.begin() + row * 60 * 3))
        << "row " << row;
  }
}

// The caption hook is a plain function without a context argument, so the texts are collected in a
// global that each test clears first.
std::vector<std::string> captions;
void Record(const char* caption) {
  captions.emplace_back(caption);
}

TEST_F(GenerateTest, CaptionsEveryTwentyRowsThenHundredPercent) {
  FillSlot(SLOT_LEFT, 2, 1000, std::vector<std::uint8_t>(6000));
  FillSlot(SLOT_RIGHT, 2, 1000, std::vector<std::uint8_t>(6000));
  captions.clear();
  SetCaptionHook(Record);
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  // Of 1000 rows, 0, 20 and so on to 980 give 50 captions two percent apart, and the closing 100%
  // makes 51. The count is asserted because the loop below indexes up to 49.
  ASSERT_EQ(captions.size(), 51u);
  for (int k = 0; k < 50; ++k) {
    EXPECT_EQ(captions[k], "Orvanel - Generating Glyph: " + std::to_string(2 * k) + "%");
  }
  EXPECT_EQ(captions.back(), "Orvanel - Generating Glyph: 100%");
}

TEST_F(GenerateTest, APixelBlockThatWillNotLockTakesTheRowRoadToTheSamePicture) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> left(7u * 45u * 3u), right(9u * 41u * 3u);
  for (auto& b : left) b = static_cast<std::uint8_t>(random());
  for (auto& b : right) b = static_cast<std::uint8_t>(random());
  FillSlot(SLOT_LEFT, 7, 45, left);
  FillSlot(SLOT_RIGHT, 9, 41, right);
  ConversionSettings.ImageOffset = 3;
  SetCaptionHook(Record);
  captions.clear();
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  // This run without a failure is the reference for both the picture and the captions.
  const std::vector<std::uint8_t> straight = SlotPixels(SLOT_ANAGLYPH);
  const std::vector<std::string> straightCaptions = captions;
  // Locks 1 to 3 are the row buffers'; 4 to 6 the three pixel blocks'.
  for (int n = 4; n <= 6; ++n) {
    captions.clear();
    FailNthLock(n);
    // A pixel block that cannot be locked is no error, unlike a row buffer, whose failed lock
    // gives IMG_ERR_NOMEM.
    ASSERT_EQ(GenerateAnaglyph(), IMG_OK) << "lock " << n;
    FailNthLock(0);
    EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), straight) << "lock " << n;
    EXPECT_EQ(captions, straightCaptions) << "lock " << n;
  }
  EXPECT_EQ(straight.size(), 7u * 41u * 3u);
}

TEST_F(GenerateTest, GeneratingAgainReplacesTheAnaglyphBlock) {
  FillSlot(SLOT_LEFT, 8, 8, Solid(8, 8, 255, 255, 255));
  FillSlot(SLOT_RIGHT, 8, 8, Solid(8, 8, 0, 0, 0));
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  // Two eyes and one anaglyph. The count must still be 3 after the second run, so the old anaglyph
  // block is released and not lost.
  EXPECT_EQ(MemBlocksOutstanding(), 3);
  ConversionSettings.LeftIntensity = 50;
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  EXPECT_EQ(MemBlocksOutstanding(), 3);
  // 255 * 50 / 100 is 127 with the half dropped. It appears in red, the left eye's channel, and
  // the black right eye adds nothing to blue.
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), Solid(8, 8, 0, 0, 127));
}

TEST_F(GenerateTest, RefusesWithoutBothPicturesOrWithoutGreyWeights) {
  FillSlot(SLOT_RIGHT, 4, 4, Solid(4, 4, 1, 2, 3));
  EXPECT_EQ(GenerateAnaglyph(), IMG_ERR_FORMAT) << "left eye empty";
  // The anaglyph slot becomes the current one even when generation refuses.
  EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
  FillSlot(SLOT_LEFT, 4, 4, Solid(4, 4, 1, 2, 3));
  // Both eyes are filled by now, so the missing weights are the only reason left to refuse.
  ConversionSettings.RedScale = ConversionSettings.GreenScale = ConversionSettings.BlueScale = 0;
  EXPECT_EQ(GenerateAnaglyph(), IMG_ERR_FORMAT) << "no weight";
  EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Pixels, nullptr);
}

TEST_F(GenerateTest, StaysWithinTheEyesBlocksWhateverTheirDescriptorsSay) {
  // Descriptors that claim more than the blocks were allocated for (a loader that took a changed
  // file's sizes): the anaglyph is as large as both blocks hold, and no row is read past them.
  // Plain generation, and framing that centres the larger eye.
  for (const std::uint8_t fit : {FIT_TOP_LEFT, FIT_CENTER}) {
    SCOPED_TRACE(int(fit));
    // The second round must not find the first round's blocks or its enlarged descriptors.
    ResetImageStore();
    FillSlot(SLOT_LEFT, 6, 3, Solid(6, 3, 255, 255, 255));
    FillSlot(SLOT_RIGHT, 8, 4, Solid(8, 4, 255, 255, 255));
    ImageSlots[SLOT_LEFT].Descriptor.Width = 1000;
    ImageSlots[SLOT_LEFT].Descriptor.Height = 900;
    ImageSlots[SLOT_RIGHT].Descriptor.Width = 1010;
    ImageSlots[SLOT_RIGHT].Descriptor.Height = 910;
    ResetFramingSettings();
    FramingSettings.Fit = fit;
    ASSERT_EQ(GenerateFramedAnaglyph(), IMG_OK);
    ResetFramingSettings();
    const ImageSlot& a = ImageSlots[SLOT_ANAGLYPH];
    EXPECT_EQ(a.Descriptor.Width, 6);
    EXPECT_EQ(a.Descriptor.Height, 3);
    EXPECT_EQ(a.Stride, SlotStride(6));
    // The blocks hold 6 by 3 and 8 by 4, so 6 by 3 is what both can supply. White in both eyes
    // gives full blue and red; green stays 0 because neither default mask includes it.
    EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), Solid(6, 3, 255, 0, 255));
  }
}

TEST_F(GenerateTest, OutOfMemoryAtEachAllocationAndLock) {
  // Allocations: the anaglyph block, then three row buffers; each buffer is locked once.
  for (int n = 1; n <= 4; ++n) {
    FillSlot(SLOT_LEFT, 5, 5, Solid(5, 5, 9, 9, 9));
    FillSlot(SLOT_RIGHT, 5, 5, Solid(5, 5, 9, 9, 9));
    // Counted after both eyes are in place, so any difference comes from the failed run alone.
    const long before = MemBlocksOutstanding();
    FailNthAlloc(n);
    EXPECT_EQ(GenerateAnaglyph(), IMG_ERR_NOMEM) << "allocation " << n;
    FailNthAlloc(0);
    // The anaglyph keeps the block it obtained; row buffers never leak.
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Pixels != nullptr, n > 1) << "allocation " << n;
    EXPECT_EQ(MemBlocksOutstanding(), before + (n > 1 ? 1 : 0)) << "allocation " << n;
    // The width is already 5 when the very first allocation fails, so the descriptor is set before
    // the block is requested.
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.Width, 5);
    ResetImageStore();
  }
  FillSlot(SLOT_LEFT, 5, 5, Solid(5, 5, 9, 9, 9));
  FillSlot(SLOT_RIGHT, 5, 5, Solid(5, 5, 9, 9, 9));
  // The second lock belongs to a row buffer. The three blocks left are the eyes and the anaglyph,
  // so all the row buffers were given back, including the one already locked.
  FailNthLock(2);
  EXPECT_EQ(GenerateAnaglyph(), IMG_ERR_NOMEM);
  EXPECT_EQ(MemBlocksOutstanding(), 3);
}

}  // namespace

// Large pictures computed in bands on several threads are the same as row by row, eyes of
// different sizes, an offset and all three channels at work included.
TEST_F(GenerateTest, BandsOnSeveralThreadsGiveTheRowByRowPicture) {
  std::mt19937 random(11);
  auto noise = [&](std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(random());
    return v;
  };
  // The common size is 2049 by 2049. Its rows split evenly into neither 2 nor 5 bands: two bands
  // leave one row over, five leave four.
  FillSlot(SLOT_LEFT, 2051, 2049, noise(2051u * 2049u * 3u));
  FillSlot(SLOT_RIGHT, 2049, 2050, noise(2049u * 2050u * 3u));
  ConversionSettings.ImageOffset = -7;
  ConversionSettings.LeftMask = CHANNEL_RED | CHANNEL_GREEN;
  // Both eyes feed green, so adding and limiting the two greys is covered by the comparison as
  // well.
  ConversionSettings.RightMask = CHANNEL_BLUE | CHANNEL_GREEN;
  // One thread gives the picture that the runs with 2 and 5 threads must repeat byte for byte.
  GenerationThreads = 1;
  ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
  const std::vector<std::uint8_t> serial = SlotPixels(SLOT_ANAGLYPH);
  for (unsigned threads : {2u, 5u}) {
    GenerationThreads = threads;
    ASSERT_EQ(GenerateAnaglyph(), IMG_OK);
    EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), serial) << threads << " threads";
  }
  // The thread count is global, so it goes back to one for whatever runs next.
  GenerationThreads = 1;
}
