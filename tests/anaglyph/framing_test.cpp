/*
 * Checks framed generation, where the right eye can be moved up or down, the larger eye centred
 * and the result cropped. Expected pictures are built by cutting and moving plain pixel vectors,
 * then sent through unframed generation by Plain and compared with what Framed reads back. Both
 * helpers work through global slots and settings, so a test must set the conversion and framing
 * settings before it calls them. The alignment tests run FindAlignment on synthetic textures with
 * a known shift, then tie automatic alignment to the equal manual shift.
 */
#include "anaglyph/framing.h"

#include <cstdlib>
#include <random>
#include <string>

#include "anaglyph/align.h"
#include "anaglyph/generate.h"
#include "anaglyph/modes.h"
#include "app/engine/slot_generation.h"
#include "image/result.h"
#include "support/engine_fixture.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// The framing settings are global and a failed ASSERT leaves a test early, so they are reset on
// both sides of a test and no shift or crop reaches the next one.
class FramingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetFramingSettings();
  }
  void TearDown() override {
    ResetFramingSettings();
    EngineTest::TearDown();
  }
};

// FillSlot over whatever the slot held.
void Refill(std::uint8_t slot, int width, int height, const Pixels& pixels) {
  // FreeSlot takes no slot number, so the slot has to be chosen through CurrentSlot first.
  CurrentSlot = slot;
  FreeSlot();
  FillSlot(slot, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), pixels);
}

Pixels Random(int width, int height, std::mt19937& rng) {
  // Rows are packed without padding, three bytes a pixel. The cast comes first so that the product
  // is computed in size_t, not int.
  Pixels p(static_cast<std::size_t>(width) * height * 3);
  for (auto& byte : p) byte = static_cast<std::uint8_t>(rng());
  return p;
}

// Rows top..top+height and columns left..left+width of a width0-wide picture.
Pixels Cut(const Pixels& p, int width0, int left, int top, int width, int height) {
  // Nothing is clamped here: the rectangle must lie inside the picture. With width0 64 and left 5,
  // the second row starts at byte (64 + 5) * 3 = 207.
  Pixels out;
  for (int y = top; y < top + height; ++y) {
    const auto from = p.begin() + (static_cast<std::ptrdiff_t>(y) * width0 + left) * 3;
    out.insert(out.end(), from, from + width * 3);
  }
  return out;
}

// The picture moved down by shift rows, black where it has no row.
Pixels MovedDown(const Pixels& p, int width, int height, int shift) {
  Pixels out(p.size(), 0);
  for (int y = 0; y < height; ++y) {
    // Row y comes from row y - shift. With 30 rows, shift 5 leaves rows 0 to 4 black, and shift -7
    // leaves rows 23 to 29 black.
    if (y - shift < 0 || y - shift >= height) continue;
    std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(y - shift) * width * 3, width * 3,
                out.begin() + static_cast<std::ptrdiff_t>(y) * width * 3);
  }
  return out;
}

// The anaglyph of the two pictures without framing.
Pixels Plain(int lw, int lh, const Pixels& l, int rw, int rh, const Pixels& r) {
  // Callers may already have set the framing under test, so it is put aside for this run and
  // restored afterwards. ConversionSettings and ModeSettings are left alone, so offset, masks and
  // mode act on the expected picture too.
  const FramingSettingsRecord saved = FramingSettings;
  ResetFramingSettings();
  Refill(SLOT_LEFT, lw, lh, l);
  Refill(SLOT_RIGHT, rw, rh, r);
  EXPECT_EQ(GenerateAnaglyph(), IMG_OK);
  FramingSettings = saved;
  return SlotPixels(SLOT_ANAGLYPH);
}

// The framed anaglyph; the eye slots must hold their own pictures afterwards.
Pixels Framed(int lw, int lh, const Pixels& l, int rw, int rh, const Pixels& r) {
  Refill(SLOT_LEFT, lw, lh, l);
  Refill(SLOT_RIGHT, rw, rh, r);
  EXPECT_EQ(GenerateFramedAnaglyph(), IMG_OK);
  EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
  EXPECT_EQ(SlotPixels(SLOT_LEFT), l);
  EXPECT_EQ(SlotPixels(SLOT_RIGHT), r);
  // The descriptor is checked besides the bytes, so that the size of a cut eye cannot stay behind
  // in the slot.
  EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Width, rw);
  EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Height, rh);
  return SlotPixels(SLOT_ANAGLYPH);
}

TEST_F(FramingTest, VerticalShiftMovesAOneRowLineOfTheRightEye) {
  Pixels left(32 * 24 * 3, 0), right(32 * 24 * 3, 0);
  std::fill_n(right.begin() + 10 * 32 * 3, 32 * 3, std::uint8_t{255});
  // The white line starts in row 10 of 24, so 13 takes it to the last row, 23, and -10 to row 0.
  for (int shift : {5, -5, 13, -10, 0}) {
    FramingSettings.VerticalShift = static_cast<std::int16_t>(shift);
    const Pixels a = Framed(32, 24, left, 32, 24, right);
    for (int y = 0; y < 24; ++y) {
      // Byte 0 of a pixel is blue, the channel the right eye feeds under the default masks. Column
      // 7 stands for the whole row.
      EXPECT_EQ(a[(y * 32 + 7) * 3], y == 10 + shift ? 255 : 0)
          << "shift " << shift << " row " << y;
    }
  }
}

TEST_F(FramingTest, ShiftIsTheRightEyeMovedWithBlackRows) {
  // In every mode a black row of the right eye is the same as no contribution, and
  // the rows beyond the common height stay out, as the columns beyond the common width do.
  std::mt19937 rng(14);
  const struct {
    int lw, lh, rw, rh, shift, offset;
    std::uint8_t leftMask, rightMask, mode, glasses;
  } cases[] = {{40, 30, 40, 30, 5, 0, CHANNEL_RED, CHANNEL_BLUE, MODE_GRAY, 0},
               {40, 30, 40, 30, -7, 10, CHANNEL_RED, CHANNEL_GREEN | CHANNEL_BLUE, MODE_GRAY, 0},
               {40, 30, 40, 30, 29, -3, 7, 7, MODE_GRAY, 0},
               {40, 30, 40, 30, -29, 1, 3, 6, MODE_GRAY, 0},
               {40, 30, 36, 40, 6, 7, CHANNEL_RED, CHANNEL_BLUE, MODE_GRAY, 0},
               {40, 30, 36, 40, -6, 7, CHANNEL_RED, CHANNEL_BLUE, MODE_GRAY, 0},
               {36, 40, 40, 30, -4, -7, CHANNEL_RED, CHANNEL_BLUE, MODE_GRAY, 0},
               {40, 30, 40, 30, 5, 4, 1, 6, MODE_DUBOIS, GLASSES_RED_CYAN},
               {40, 30, 36, 40, -9, -5, 1, 6, MODE_DUBOIS, GLASSES_AMBER_BLUE},
               {40, 30, 40, 30, 12, 0, 1, 6, MODE_COLOR, GLASSES_GREEN_MAGENTA},
               {40, 30, 40, 30, -3, 9, 1, 6, MODE_HALF_COLOR, GLASSES_RED_CYAN}};
  // Shifts 29 and -29 are the limits for 30 common rows: just row 29, filled from row 0, or row 0,
  // filled from row 29, still gets the right eye.
  for (const auto& c : cases) {
    ConversionSettings.ImageOffset = static_cast<std::int16_t>(c.offset);
    ConversionSettings.LeftMask = c.leftMask;
    ConversionSettings.RightMask = c.rightMask;
    ModeSettings.Mode = c.mode;
    ModeSettings.Glasses = c.glasses;
    FramingSettings.VerticalShift = static_cast<std::int16_t>(c.shift);
    const Pixels l = Random(c.lw, c.lh, rng), r = Random(c.rw, c.rh, rng);
    const int w = std::min(c.lw, c.rw), h = std::min(c.lh, c.rh);
    // The right eye is cut to the common size before it is moved, and the order matters. For 40 by
    // 30 against 36 by 40 with shift -6, rows 24 to 29 must be black, although the right picture
    // has rows 30 to 35 that could fill them.
    const Pixels expected =
        Plain(c.lw, c.lh, l, w, h, MovedDown(Cut(r, c.rw, 0, 0, w, h), w, h, c.shift));
    EXPECT_EQ(Framed(c.lw, c.lh, l, c.rw, c.rh, r), expected)
        << "shift " << c.shift << " mode " << int{c.mode};
  }
}

TEST_F(FramingTest, CropKeepsWhatBothEyesCover) {
  // At offset 10 the left eye is read at x + 5 and the right at x - 5. Both exist for columns 5 to
  // 58 of 64, which is 54 columns.
  EXPECT_EQ(CommonArea(64, 48, 10, 0).Left, 5u);
  EXPECT_EQ(CommonArea(64, 48, 10, 0).Width, 54u);
  std::mt19937 rng(15);
  const struct {
    int offset, shift;
    FrameArea area;
  } cases[] = {{10, 0, {5, 0, 54, 48}},   {7, 3, {4, 3, 57, 45}},   {-7, -4, {3, 0, 57, 44}},
               {1, 0, {1, 0, 63, 48}},    {-1, 0, {0, 0, 63, 48}},  {0, 47, {0, 47, 64, 1}},
               {50, -2, {25, 0, 14, 46}}, {-50, 0, {25, 0, 14, 48}}};
  for (const auto& c : cases) {
    const FrameArea area = CommonArea(64, 48, c.offset, c.shift);
    EXPECT_EQ(area.Left, c.area.Left) << c.offset << " " << c.shift;
    EXPECT_EQ(area.Top, c.area.Top) << c.offset << " " << c.shift;
    EXPECT_EQ(area.Width, c.area.Width) << c.offset << " " << c.shift;
    EXPECT_EQ(area.Height, c.area.Height) << c.offset << " " << c.shift;

    ConversionSettings.ImageOffset = static_cast<std::int16_t>(c.offset);
    FramingSettings.VerticalShift = static_cast<std::int16_t>(c.shift);
    const Pixels l = Random(64, 48, rng), r = Random(64, 48, rng);
    FramingSettings.Crop = 0;
    // The same two pictures are generated without and with the crop, so the cropped result must be
    // an exact cut of the whole one: cropping selects pixels and changes none.
    const Pixels whole = Framed(64, 48, l, 64, 48, r);
    FramingSettings.Crop = 1;
    const Pixels cropped = Framed(64, 48, l, 64, 48, r);
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.Width, c.area.Width);
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Height, c.area.Height);
    EXPECT_EQ(cropped, Cut(whole, 64, static_cast<int>(c.area.Left), static_cast<int>(c.area.Top),
                           static_cast<int>(c.area.Width), static_cast<int>(c.area.Height)))
        << c.offset << " " << c.shift;
  }
  // An offset as large as the width, or a shift as large as the height, leaves nothing in common.
  // The size must then be 0 and not wrap round below zero.
  EXPECT_EQ(CommonArea(10, 10, 10, 0).Width, 0u);
  EXPECT_EQ(CommonArea(10, 10, 0, -10).Height, 0u);
}

TEST_F(FramingTest, FitCenterCutsTheLargerEyeByHalfTheDifference) {
  std::mt19937 rng(16);
  const struct {
    int lw, lh, rw, rh;
  } cases[] = {{70, 50, 64, 57}, {64, 57, 70, 50}, {41, 41, 40, 40}, {40, 40, 40, 40}};
  for (const auto& c : cases) {
    const Pixels l = Random(c.lw, c.lh, rng), r = Random(c.rw, c.rh, rng);
    // Width and height are decided separately, so each eye may lose something. For 70 by 50
    // against 64 by 57 the common size is 64 by 50: the left eye loses 3 columns on its left, the
    // right eye 7 / 2 = 3 rows at its top. For 41 against 40 the half is 0, and the odd row and
    // column go at the bottom and right.
    const int w = std::min(c.lw, c.rw), h = std::min(c.lh, c.rh);
    const Pixels expected = Plain(w, h, Cut(l, c.lw, (c.lw - w) / 2, (c.lh - h) / 2, w, h), w, h,
                                  Cut(r, c.rw, (c.rw - w) / 2, (c.rh - h) / 2, w, h));
    FramingSettings.Fit = FIT_CENTER;
    FramingSettings.Crop = 0;
    EXPECT_EQ(Framed(c.lw, c.lh, l, c.rw, c.rh, r), expected) << c.lw << "x" << c.lh;
    // Then shifted and cropped, in that order.
    ConversionSettings.ImageOffset = 6;
    FramingSettings.VerticalShift = -3;
    FramingSettings.Crop = 1;
    const Pixels moved = MovedDown(Cut(r, c.rw, (c.rw - w) / 2, (c.rh - h) / 2, w, h), w, h, -3);
    const Pixels whole =
        Plain(w, h, Cut(l, c.lw, (c.lw - w) / 2, (c.lh - h) / 2, w, h), w, h, moved);
    // Offset 6 reads the left eye at x + 3 and the right at x - 3, so columns 3 to w - 4 remain.
    // Shift -3 blackens the last three rows, so the cut starts at row 0 and keeps h - 3.
    EXPECT_EQ(Framed(c.lw, c.lh, l, c.rw, c.rh, r), Cut(whole, w, 3, 0, w - 6, h - 3));
    ConversionSettings.ImageOffset = 0;
    // The next case first compares an unmoved picture, which a leftover shift of -3 would spoil.
    FramingSettings = {0, FIT_TOP_LEFT, 0, 0};
  }
}

TEST_F(FramingTest, ImpossibleFramingFailsAndKeepsTheEyes) {
  std::mt19937 rng(17);
  const Pixels l = Random(20, 12, rng), r = Random(24, 10, rng);
  const struct {
    int shift, offset;
    std::uint8_t crop;
  } cases[] = {{10, 0, 0}, {-10, 0, 0}, {300, 0, 1}, {0, 20, 1}, {0, -25, 1}};
  // The common size is 20 by 10. A shift of 10 rows either way leaves no right-eye row and fails
  // even without crop, while the offsets 20 and -25 are tried with crop, where no column would
  // remain.
  for (const auto& c : cases) {
    FramingSettings.VerticalShift = static_cast<std::int16_t>(c.shift);
    FramingSettings.Crop = c.crop;
    ConversionSettings.ImageOffset = static_cast<std::int16_t>(c.offset);
    Refill(SLOT_LEFT, 20, 12, l);
    Refill(SLOT_RIGHT, 24, 10, r);
    EXPECT_FALSE(FramingProblem(20, 12, 24, 10).empty());
    EXPECT_EQ(GenerateFramedAnaglyph(), IMG_ERR_FORMAT) << c.shift << " " << c.offset;
    EXPECT_EQ(SlotPixels(SLOT_LEFT), l);
    EXPECT_EQ(SlotPixels(SLOT_RIGHT), r);
  }
  // The largest shift that fits, and an offset without crop, are fine.
  FramingSettings = {9, FIT_TOP_LEFT, 1, 0};
  ConversionSettings.ImageOffset = 19;
  // Shift 9 leaves one of the 10 rows. Offset 19 reads the left eye at x + 9 and the right at x -
  // 10, so column 10 alone is covered by both, which is still enough.
  EXPECT_EQ(FramingProblem(20, 12, 24, 10), "");
  ConversionSettings.ImageOffset = 50;
  FramingSettings.Crop = 0;
  EXPECT_EQ(FramingProblem(20, 12, 24, 10), "");
}

TEST_F(FramingTest, NoMemoryAtAnyStepFailsCleanly) {
  std::mt19937 rng(18);
  const Pixels l = Random(30, 20, rng), r = Random(28, 22, rng);
  FramingSettings = {3, FIT_CENTER, 1, 0};
  ConversionSettings.ImageOffset = 4;
  // Stand-ins for both eyes, the anaglyph block, three row buffers, the cut.
  for (int n = 1; n <= 7; ++n) {
    Refill(SLOT_LEFT, 30, 20, l);
    Refill(SLOT_RIGHT, 28, 22, r);
    const long before = MemBlocksOutstanding();
    FailNthAlloc(n);
    EXPECT_EQ(GenerateFramedAnaglyph(), IMG_ERR_NOMEM) << "allocation " << n;
    FailNthAlloc(0);
    EXPECT_EQ(SlotPixels(SLOT_LEFT), l);
    EXPECT_EQ(SlotPixels(SLOT_RIGHT), r);
    // This is an upper limit because a run may fail before it gets the anaglyph block, or find one
    // already there from an earlier round.
    EXPECT_LE(MemBlocksOutstanding(), before + 1) << "only the anaglyph block may stay";
  }
  // Success with the eighth allocation set to fail shows that a full run makes no more than seven,
  // so the loop above reached all of them.
  FailNthAlloc(8);
  EXPECT_EQ(GenerateFramedAnaglyph(), IMG_OK);
  FailNthAlloc(0);
}

// A texture of blobs over fine grain, height + 2 * margin rows.
Pixels Texture(int width, int height, std::mt19937& rng, bool grain) {
  const int cell = 8;
  // Blending reads the grid point after the pixel's cell, hence two extra points. At width 100 the
  // last column, 99, lies in cell 12 and needs point 13, the last of 100 / 8 + 2 = 14.
  const int gw = width / cell + 2, gh = height / cell + 2;
  std::vector<int> grid(static_cast<std::size_t>(gw) * gh);
  for (int& v : grid) v = static_cast<int>(rng() % 256);
  Pixels p(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int gx = x / cell, gy = y / cell, fx = x % cell, fy = y % cell;
      const auto at = [&](int i, int j) { return grid[static_cast<std::size_t>(j) * gw + i]; };
      // The four corner weights add up to 64, so v stays within 0 to 255. With upper corners 100
      // and 200, fx 2 and fy 0, it is (600 + 400) * 8 / 64 = 125.
      int v = ((at(gx, gy) * (cell - fx) + at(gx + 1, gy) * fx) * (cell - fy) +
               (at(gx, gy + 1) * (cell - fx) + at(gx + 1, gy + 1) * fx) * fy) /
              (cell * cell);
      // Grain adds -20 to 20. Without the clamp, 250 + 20 = 270 would wrap to 14 when stored as a
      // byte.
      if (grain) v = std::clamp(v + static_cast<int>(rng() % 41) - 20, 0, 255);
      for (int c = 0; c < 3; ++c) {
        p[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return p;
}

GreyPlane Grey(const Pixels& p, int width, int height) {
  GreyPlane g{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  // Green alone will do as grey, because Texture writes the same value to all three channels.
  for (std::size_t i = 0; i < p.size(); i += 3) g.Values.push_back(p[i + 1]);
  return g;
}

TEST_F(FramingTest, AlignmentFindsEveryShiftOfTexturedPairs) {
  // The right eye is the left moved down by s rows: cut from a larger scene, or with black
  // rows where it has none; smooth and grainy textures, with and without horizontal parallax.
  std::mt19937 rng(19);
  const int width = 160, height = 120, margin = 40;
  for (bool grain : {false, true}) {
    // The margin makes room for the largest shifts: the right eye's cut starts at row margin - s,
    // from 0 to 80, and 80 + 120 is exactly the scene's 200 rows.
    const Pixels scene = Texture(width + 16, height + 2 * margin, rng, grain);
    for (int s = -40; s <= 40; ++s) {
      const Pixels left = Cut(scene, width + 16, 8, margin, width, height);
      const Pixels cutRight = Cut(scene, width + 16, 8, margin - s, width, height);
      const Pixels blackRight = MovedDown(left, width, height, s);
      // Starting at column 3 instead of 8 gives five columns of horizontal parallax, which must
      // not disturb the row count found.
      const Pixels parallax = Cut(scene, width + 16, 3, margin - s, width, height);
      for (const Pixels* right : {&cutRight, &blackRight, &parallax}) {
        const AlignmentResult found =
            FindAlignment(Grey(left, width, height), Grey(*right, width, height));
        ASSERT_TRUE(found.Found) << "shift " << s;
        ASSERT_EQ(found.Rows, s) << "shift " << s << " grain " << grain;
      }
    }
  }
}

TEST_F(FramingTest, AlignmentOnFlatOrTinyPicturesFindsNothing) {
  GreyPlane flat{64, 64, std::vector<std::uint8_t>(64 * 64, 128)};
  EXPECT_FALSE(FindAlignment(flat, flat).Found);
  GreyPlane one{1, 1, {7}};
  EXPECT_FALSE(FindAlignment(one, one).Found);
  GreyPlane other{64, 32, std::vector<std::uint8_t>(64 * 32, 1)};
  // Pictures of different heights are also answered with nothing found.
  EXPECT_FALSE(FindAlignment(flat, other).Found);
}

TEST_F(FramingTest, AlignGivesTheSamePictureAsTheOppositeShift) {
  std::mt19937 rng(20);
  const int width = 96, height = 80, margin = 40;
  const Pixels scene = Texture(width, height + 2 * margin, rng, true);
  const Pixels left = Cut(scene, width, 0, margin, width, height);
  for (int s : {-37, -8, 0, 3, 22, 40}) {
    const Pixels right = Cut(scene, width, 0, margin - s, width, height);
    ConversionSettings.ImageOffset = 6;
    // The fields are vertical shift, fit, crop and align. The right eye was cut s rows lower, so
    // -s brings it back.
    FramingSettings = {static_cast<std::int16_t>(-s), FIT_TOP_LEFT, 1, 0};
    const Pixels shifted = Framed(width, height, left, width, height, right);
    // The manual shift is 0 here, so all the movement has to come from the alignment.
    FramingSettings = {0, FIT_TOP_LEFT, 1, 1};
    EXPECT_EQ(Framed(width, height, left, width, height, right), shifted) << "shift " << s;
    // LastFraming tells of the latest run, so the aligned one has to come second. Aligned stays
    // true for s = 0, where nothing moves.
    EXPECT_TRUE(LastFraming.Aligned);
    EXPECT_EQ(LastFraming.Shift, -s);
  }
}

TEST_F(FramingTest, AlignmentTexts) {
  // The fields are filled in step by step, and each check builds on those before it: not asked
  // for, nothing found, found without movement, then both directions. A negative shift reads as
  // up, and a single row takes the singular.
  FramingOutcome o;
  EXPECT_EQ(AlignmentText(o), "");
  o.Aligned = true;
  EXPECT_EQ(AlignmentText(o), "right eye not moved: too little detail to line it up");
  o.Alignment.Found = true;
  EXPECT_EQ(AlignmentText(o), "right eye not moved: already lined up");
  o.Shift = -7;
  EXPECT_EQ(AlignmentText(o), "right eye moved 7 rows up");
  o.Shift = 1;
  EXPECT_EQ(AlignmentText(o), "right eye moved 1 row down");
}

}  // namespace
