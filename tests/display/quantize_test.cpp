#include "display/quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "image/image.h"
#include "image/memory.h"
#include "image/result.h"

namespace {

struct Cell {
  int r, g, b;  // 4-bit components
  int count;    // pixels of this cell
};

// The image the row source hands out: width pixels per row, rows top first.
std::vector<std::vector<std::uint8_t>> rows;
std::uint16_t imageWidth = 0;
int abortAtRow = -1;

std::int16_t TestRows(std::uint8_t* buffer, std::uint16_t r) {
  if (r == abortAtRow) return 1;
  std::copy(rows[r].begin(), rows[r].end(), buffer);
  return 0;
}

// Lays the cells out pixel after pixel, in the order given, width pixels a row. The low nibble
// of every byte is set so the cut to 4 bits shows.
void MakeImage(const std::vector<Cell>& cells, std::uint16_t width) {
  std::vector<std::uint8_t> pixels;
  for (const Cell& c : cells) {
    for (int k = 0; k < c.count; ++k) {
      pixels.push_back(static_cast<std::uint8_t>(c.b * 16 + 9));
      pixels.push_back(static_cast<std::uint8_t>(c.g * 16 + 9));
      pixels.push_back(static_cast<std::uint8_t>(c.r * 16 + 9));
    }
  }
  imageWidth = width;
  rows.clear();
  const std::size_t rowBytes = SlotStride(width);
  for (std::size_t at = 0; at < pixels.size(); at += 3u * width) {
    std::vector<std::uint8_t> row(rowBytes, 0);
    std::copy(pixels.begin() + at, pixels.begin() + at + 3u * width, row.begin());
    rows.push_back(row);
  }
}

struct Palette {
  PaletteEntry e[256];
};

Palette Filled(std::uint8_t v) {
  Palette p;
  for (auto& e : p.e) e = PaletteEntry{v, v, v};
  return p;
}

std::tuple<int, int, int> Rgb(const PaletteEntry& e) {
  return {e.Red, e.Green, e.Blue};
}

class QuantizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImageStore();
    abortAtRow = -1;
    baseline = MemBlocksOutstanding();
  }
  void TearDown() override {
    FailNthAlloc(0);
    FailNthLock(0);
    EXPECT_EQ(MemBlocksOutstanding(), baseline) << "work block not released";
  }
  std::int16_t Run(std::int16_t& colors) {
    return QuantizeImage(imageWidth, static_cast<std::uint16_t>(rows.size()), colors, pal.e,
                         TestRows);
  }
  Palette pal = Filled(0x55);
  long baseline = 0;
};

struct Case {
  const char* name;
  std::vector<Cell> cells;
  std::int16_t asked;
  int made;
  // Palette entries 0 to made - 1, as red, green, blue on the 0 to 255 scale.
  std::vector<std::tuple<int, int, int>> expected;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"one colour", {{6, 9, 12, 12}}, 256, 1, {{96, 144, 192}}},
      {"white stays 240", {{15, 15, 15, 4}}, 256, 1, {{240, 240, 240}}},
      // Equal red keys: insertion order puts the later cell first, so it becomes box 0.
      {"first cut is on red, equal keys reversed",
       {{5, 3, 2, 1}, {5, 9, 2, 1}},
       256,
       2,
       {{80, 144, 32}, {80, 48, 32}}},
      {"counts 1 1 1 5: lower part takes the three small cells",
       {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 5}},
       2,
       2,
       {{32, 0, 0}, {64, 0, 0}}},
      {"counts 5 1 1 1: lower part is the first cell alone",
       {{1, 0, 0, 5}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}},
       2,
       2,
       {{16, 0, 0}, {48, 0, 0}}},
      // The second cut goes to the box with the largest extent: box 1 (red 255) before box 0.
      {"largest extent picks the box",
       {{0, 0, 0, 1}, {0, 15, 0, 1}, {15, 0, 0, 1}},
       3,
       3,
       {{0, 240, 0}, {0, 0, 0}, {240, 0, 0}}},
      // After a red cut at 7|8 both boxes have green 255: the tie goes to box 0, green first.
      {"extent ties go to the lower box and to green before blue",
       {{7, 0, 0, 1}, {7, 9, 0, 1}, {8, 0, 0, 1}, {8, 9, 0, 1}},
       3,
       3,
       {{112, 0, 0}, {128, 72, 0}, {112, 144, 0}}},
      // Eight cells of one red: the quicksort pass and then insertion order give
      // g4 g5 g6 g7 g0 g1 g2 g3; half of 12 pixels is reached after g4 and g5.
      {"quicksort run of equal keys",
       {{3, 0, 1, 1},
        {3, 1, 1, 1},
        {3, 2, 1, 1},
        {3, 3, 1, 1},
        {3, 4, 1, 1},
        {3, 5, 1, 5},
        {3, 6, 1, 1},
        {3, 7, 1, 1}},
       2,
       2,
       {{48, 72, 16}, {48, 50, 16}}},
      {"empty image", {}, 256, 1, {{0x55, 0x55, 0x55}}},
  };
  return cases;
}

TEST_F(QuantizeTest, TableOfCases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    int pixels = 0;
    for (const Cell& cell : c.cells) pixels += cell.count;
    MakeImage(c.cells, static_cast<std::uint16_t>(pixels));
    if (pixels == 0) imageWidth = 0;
    pal = Filled(0x55);
    std::int16_t colors = c.asked;
    ASSERT_EQ(Run(colors), IMG_OK);
    EXPECT_EQ(colors, c.made);
    for (int q = 0; q < c.made; ++q) EXPECT_EQ(Rgb(pal.e[q]), c.expected[q]) << "entry " << q;
    for (int q = c.made; q < c.asked; ++q) {
      ASSERT_EQ(Rgb(pal.e[q]), std::make_tuple(0, 0, 0)) << "entry " << q;
    }
    for (int q = std::max<int>(c.made, c.asked); q < 256; ++q) {
      ASSERT_EQ(Rgb(pal.e[q]), std::make_tuple(0x55, 0x55, 0x55)) << "entry " << q;
    }
  }
}

TEST_F(QuantizeTest, FewCellsEachGetTheirOwnEntry) {
  std::vector<Cell> cells;
  std::set<std::tuple<int, int, int>> want;
  for (int i = 0; i < 200; ++i) {
    const int index = (i * 97 + 13) % 4096;
    cells.push_back({index / 256, (index / 16) % 16, index % 16, 1 + i % 2});
    want.insert({16 * (index / 256), 16 * ((index / 16) % 16), 16 * (index % 16)});
  }
  int pixels = 0;
  for (const Cell& c : cells) pixels += c.count;
  ASSERT_EQ(pixels % 2, 0);
  MakeImage(cells, static_cast<std::uint16_t>(pixels / 2));
  std::int16_t colors = 256;
  ASSERT_EQ(Run(colors), IMG_OK);
  ASSERT_EQ(colors, 200);
  std::set<std::tuple<int, int, int>> got;
  for (int q = 0; q < 200; ++q) got.insert(Rgb(pal.e[q]));
  EXPECT_EQ(got, want);
  for (int q = 200; q < 256; ++q) EXPECT_EQ(Rgb(pal.e[q]), std::make_tuple(0, 0, 0));
}

TEST_F(QuantizeTest, FewerColoursThanCellsMakesExactlyTheRequest) {
  std::vector<Cell> cells;
  for (int i = 0; i < 40; ++i) cells.push_back({i % 16, i / 16, 3, 1});
  MakeImage(cells, 40);
  std::int16_t colors = 16;
  ASSERT_EQ(Run(colors), IMG_OK);
  EXPECT_EQ(colors, 16);
  EXPECT_EQ(Rgb(pal.e[16]), std::make_tuple(0x55, 0x55, 0x55));
}

// Depths 9 to 15 ask for 512 or more colours; the box table and the palette hold 256.
TEST_F(QuantizeTest, RequestsAbove256AreLimited) {
  std::vector<Cell> cells;
  for (int i = 0; i < 1000; ++i) cells.push_back({i / 64, (i / 4) % 16, (i * 5) % 16, 1});
  MakeImage(cells, 100);
  for (std::int16_t asked : {std::int16_t{512}, std::int16_t{32767}}) {
    std::int16_t colors = asked;
    ASSERT_EQ(Run(colors), IMG_OK);
    EXPECT_EQ(colors, 256);
  }
}

TEST_F(QuantizeTest, FailuresLeavePaletteAndCountAlone) {
  MakeImage({{1, 2, 3, 2}, {4, 5, 6, 2}}, 2);
  const Palette before = pal;
  struct Failure {
    const char* name;
    void (*arm)();
    std::int16_t result;
  };
  const Failure failures[] = {
      {"block not obtained", [] { FailNthAlloc(1); }, IMG_ERR_NOMEM},
      {"block not locked", [] { FailNthLock(1); }, IMG_ERR_NOMEM},
      {"row source stops", [] { abortAtRow = 1; }, IMG_ABORTED},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    f.arm();
    std::int16_t colors = 256;
    EXPECT_EQ(Run(colors), f.result);
    EXPECT_EQ(colors, 256);
    EXPECT_EQ(std::memcmp(pal.e, before.e, sizeof pal.e), 0);
    EXPECT_EQ(MemBlocksOutstanding(), baseline);
    FailNthAlloc(0);
    FailNthLock(0);
    abortAtRow = -1;
  }
}

// Reads the slot through GetRow: the row buffer must hold the slot's whole stride.
TEST_F(QuantizeTest, ReducesASlotThroughGetRow) {
  CurrentSlot = SLOT_LEFT;
  ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
  d.Width = 5;
  d.Height = 3;
  ASSERT_TRUE(AllocSlotPixels(d));
  std::uint8_t row[16] = {};
  for (std::uint16_t r = 0; r < 3; ++r) {
    for (int x = 0; x < 5; ++x) {
      row[3 * x + 2] = static_cast<std::uint8_t>(r == 0 ? 0xF0 : 0x10);
    }
    PutRow(row, r);
  }
  std::int16_t colors = 256;
  ASSERT_EQ(QuantizeImage(5, 3, colors, d.Palette, GetRow), IMG_OK);
  EXPECT_EQ(colors, 2);
  EXPECT_EQ(Rgb(d.Palette[0]), std::make_tuple(16, 0, 0));
  EXPECT_EQ(Rgb(d.Palette[1]), std::make_tuple(240, 0, 0));
  ResetImageStore();
}

// The value form gives the table's palettes from a picture that no slot holds, with padded rows
// (one pixel a row), and never writes SplitAxis, which pictures reduced side by side would
// share; a failed block leaves the palette alone.
TEST_F(QuantizeTest, PictureValueGivesTheTablesPalettesWithoutSharedState) {
  CurrentSlot = SLOT_LEFT;  // an empty slot: its stride must not matter
  for (const Case& c : Cases()) {
    int pixels = 0;
    for (const Cell& cell : c.cells) pixels += cell.count;
    if (pixels == 0) continue;
    SCOPED_TRACE(c.name);
    MakeImage(c.cells, 1);
    Result<Image> made = Image::Make(1, static_cast<std::uint32_t>(rows.size()));
    ASSERT_TRUE(made.Ok());
    Image& picture = made.Value();
    for (std::uint32_t y = 0; y < picture.Height(); ++y) {
      std::copy_n(rows[y].begin(), 3, picture.Row(y));
      picture.Row(y)[3] = 0xEE;  // padding is no pixel
    }
    SplitAxis = 7;
    pal = Filled(0x55);
    std::int16_t colors = c.asked;
    ASSERT_EQ(QuantizePicture(picture, colors, pal.e), IMG_OK);
    EXPECT_EQ(SplitAxis, 7);
    EXPECT_EQ(colors, c.made);
    for (int q = 0; q < c.made; ++q) EXPECT_EQ(Rgb(pal.e[q]), c.expected[q]) << "entry " << q;
    if (c.made > 1) {
      const Palette before = pal;
      FailNthAlloc(1);
      colors = c.asked;
      EXPECT_EQ(QuantizePicture(picture, colors, pal.e), IMG_ERR_NOMEM);
      FailNthAlloc(0);
      EXPECT_EQ(colors, c.asked);
      EXPECT_EQ(std::memcmp(pal.e, before.e, sizeof pal.e), 0);
    }
  }
  SplitAxis = 0;
}

TEST(SortEntriesTest, SortsLongRunsByTheAxisKey) {
  std::mt19937 random(7);
  for (int axis = 0; axis < 3; ++axis) {
    SplitAxis = axis;
    std::vector<ColorEntry> entries(4096);
    for (auto& e : entries) {
      e.Red = static_cast<std::uint8_t>(random() % 16);
      e.Green = static_cast<std::uint8_t>(random() % 16);
      e.Blue = static_cast<std::uint8_t>(random() % 16);
    }
    std::vector<ColorEntry*> refs;
    for (auto& e : entries) refs.push_back(&e);
    SortEntries(refs.data(), static_cast<int>(refs.size()));
    const auto key = [axis](const ColorEntry* e) {
      return axis == 0 ? e->Red : axis == 1 ? e->Green : e->Blue;
    };
    EXPECT_TRUE(std::is_sorted(refs.begin(), refs.end(),
                               [&](auto* a, auto* b) { return key(a) < key(b); }));
    EXPECT_EQ(std::set<ColorEntry*>(refs.begin(), refs.end()).size(), 4096u);
  }
}

}  // namespace
