// Painting a bottom-up 24-bit band into the client area, directly and through a logical palette.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/script.h"
#include "platform/platform.h"

namespace {

using headless::Pixel;

// Leaves all messages to the default handling. The tests paint by calling BeginPaint and EndPaint
// themselves, not from WM_PAINT.
LRESULT PLAINPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// An image of width x height whose pixel (x, y) (y = 0 the top row) has red x, green y and
// blue 7, stored bottom-up with rows padded to 4 bytes.
struct TestImage {
  int width, height, stride;
  std::vector<std::uint8_t> block;
  // Rounds the row up to a multiple of 4 bytes: a width of 10 needs 30 bytes and takes 32, while a
  // width of 8 needs 24 and gets no padding.
  TestImage(int w, int h) : width(w), height(h), stride((w * 3 + 3) & ~3) {
    block.assign(static_cast<std::size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
      // Row 0, the top one, is stored last: with h = 6 it starts at 5 * stride, and row 5 starts
      // at offset 0.
      std::uint8_t* row = &block[static_cast<std::size_t>(h - 1 - y) * stride];
      for (int x = 0; x < w; ++x) {
        // Pixels are stored in the order blue, green, red.
        row[x * 3] = 7;
        row[x * 3 + 1] = static_cast<std::uint8_t>(y);
        row[x * 3 + 2] = static_cast<std::uint8_t>(x);
      }
    }
  }
};

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    WNDCLASS windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = PLAINPROC;
    windowClass.lpszClassName = "Plain";
    RegisterClass(&windowClass);
  }
  HWND Create(int width, int height) {
    // The size is set before the window is created, because CreateWindow itself gets only default
    // values.
    headless::SetClientSize(width, height);
    return CreateWindow("Plain", "Plain", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  }
  // Draws the band of the image that starts at image row scrollY, the way the image view does.
  void DrawBand(HWND window, const TestImage& image, int scrollX, int scrollY, HPALETTE palette) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // The previous palette is kept so that it can be put back before EndPaint. RealizePalette acts
    // on the palette selected in the context and so has to follow the selection.
    HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc);
    RECT client;
    GetClientRect(window, &client);
    const int lines = std::min(image.height, static_cast<int>(client.bottom));
    const int cols = std::min(image.width, static_cast<int>(client.right));
    BITMAPINFO info{};
    // A positive height declares the rows as bottom-up, matching the layout of the block.
    info.bmiHeader = {40, image.width, image.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // The band starts in memory at its lowest visible row, scrollY + lines - 1. With height 9, 4
    // lines and scrollY 5 that is image row 8, at stored row 9 - 4 - 5 = 0. scrollY + lines must
    // not exceed the height, or the index falls below the block.
    const std::uint8_t* band =
        &image.block[static_cast<std::size_t>(image.height - lines - scrollY) * image.stride];
    EXPECT_EQ(
        SetDIBitsToDevice(dc, 1, 0, cols, lines, scrollX, 0, 0, lines, band, &info, DIB_RGB_COLORS),
        lines);
    if (palette) SelectPalette(dc, old, FALSE);
    EndPaint(window, &paint);
  }
};

TEST_F(PaintTest, BandLandsAtClientOneZeroAndTheRestShowsTheBackground) {
  HWND window = Create(20, 10);
  TestImage image(8, 6);
  DrawBand(window, image, 0, 0, nullptr);
  EXPECT_EQ(headless::PixelAt(0, 0), headless::WindowColor());
  EXPECT_EQ(headless::PixelAt(1, 0), (Pixel{0, 0, 7}));
  // This is image pixel (7, 5), the last column and row, shifted right by one.
  EXPECT_EQ(headless::PixelAt(8, 5), (Pixel{7, 5, 7}));
  EXPECT_EQ(headless::PixelAt(9, 0), headless::WindowColor());
  EXPECT_EQ(headless::PixelAt(1, 6), headless::WindowColor());
}

TEST_F(PaintTest, ScrolledBandStartsAtTheScrolledRowAndColumnAndIsClipped) {
  HWND window = Create(10, 4);
  TestImage image(10, 9);  // exactly as wide as the client area
  DrawBand(window, image, 3, 5, nullptr);
  EXPECT_EQ(headless::PixelAt(1, 0), (Pixel{3, 5, 7}));
  EXPECT_EQ(headless::PixelAt(1, 3), (Pixel{3, 8, 7}));
  EXPECT_EQ(headless::PixelAt(6, 3), (Pixel{8, 8, 7}));
  // Column 9 of the image would land at x = 10, past the edge; 7 columns remain after x 1..6.
  EXPECT_EQ(headless::PixelAt(7, 0), (Pixel{9, 5, 7}));
  EXPECT_EQ(headless::PixelAt(8, 0), headless::WindowColor());
}

TEST_F(PaintTest, PaletteScreenShowsEachPixelAsItsNearestPaletteEntry) {
  headless::SetScreenDepth(8);
  HWND window = Create(6, 3);
  TestImage image(4, 3);
  LOGPALETTE logical{};
  logical.palVersion = LOGPALETTE_VERSION;
  logical.palNumEntries = 256;
  // The filler grey is far from the image's dark colours, so only entries 10 and 11 can be
  // nearest.
  for (int i = 0; i < 256; ++i) logical.palPalEntry[i] = {200, 200, 200, 0};
  logical.palPalEntry[10] = {0, 0, 7, 0};
  logical.palPalEntry[11] = {3, 2, 7, 0};
  HPALETTE palette = CreatePalette(&logical);
  ASSERT_NE(palette, nullptr);
  DrawBand(window, image, 0, 0, palette);
  EXPECT_EQ(headless::PixelAt(1, 0), (Pixel{0, 0, 7}));
  EXPECT_EQ(headless::PixelAt(2, 0), (Pixel{0, 0, 7}));  // image (1, 0)
  // Image pixel (2, 1) is {2, 1, 7}. Its squared distance is 5 to entry 10 and 2 to entry 11, so
  // entry 11 is shown. For {1, 0, 7} it is 1 against 8, and entry 10 wins.
  EXPECT_EQ(headless::PixelAt(3, 1), (Pixel{3, 2, 7}));  // image (2, 1)
  EXPECT_EQ(headless::PixelAt(4, 2), (Pixel{3, 2, 7}));
  // Without a palette selected a palette screen has only its standard colours.
  DrawBand(window, image, 0, 0, nullptr);
  EXPECT_EQ(headless::PixelAt(4, 2), (Pixel{0, 0, 0}));
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_FALSE(DeleteObject(palette));
}

TEST_F(PaintTest, DepthAndPaletteCapabilitiesFollowTheScreen) {
  struct Case {
    int bits, planes;
    bool palette;
  };
  // Four planes of one bit count as a palette screen just like one plane of four bits; from 16
  // bits on, RC_PALETTE must be clear.
  for (const Case c : {Case{4, 1, true}, Case{1, 4, true}, Case{8, 1, true}, Case{16, 1, false},
                       Case{24, 1, false}, Case{32, 1, false}}) {
    headless::SetScreenDepth(c.bits, c.planes);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), c.planes);
    EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, c.palette) << c.bits;
    ReleaseDC(nullptr, dc);
  }
}

TEST_F(PaintTest, InvalidatingWithEraseClearsOnlyAtTheNextPaint) {
  HWND window = Create(6, 3);
  TestImage image(4, 3);
  DrawBand(window, image, 0, 0, nullptr);
  InvalidateRect(window, nullptr, FALSE);
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
  EXPECT_EQ(headless::PixelAt(1, 0), (Pixel{0, 0, 7}));  // not erased
  // Only marks the area for erasing: the old pixel is still there right after the call, and the
  // background appears with the next BeginPaint and EndPaint pair.
  InvalidateRect(window, nullptr, TRUE);
  EXPECT_EQ(headless::PixelAt(1, 0), (Pixel{0, 0, 7}));
  BeginPaint(window, &paint);
  EXPECT_TRUE(paint.fErase);
  EndPaint(window, &paint);
  EXPECT_EQ(headless::PixelAt(1, 0), headless::WindowColor());
}

}  // namespace
