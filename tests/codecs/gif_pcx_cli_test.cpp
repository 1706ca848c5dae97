// orvanel-cli reaches the GIF and PCX codecs by extension, in either case: GIF output holds 256
// colours and refuses 16m; PCX output takes both. Runs the built program; skips without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "anaglyph/conversion.h"
#include "anaglyph/grid_palette.h"
#include "codecs/gif_reader.h"
#include "codecs/pcx.h"
#include "gifpcx_support.h"

namespace gifpcx {
namespace {

std::string CliPath() {
  return std::string(ORVANEL_BINARY_DIR) + "/cli/orvanel-cli";
}

// A 24-bit PCX picture: shapes on a gradient, shifted by offset for the other eye.
void WriteEye(const std::string& path, int offset) {
  Picture p;
  p.Width = 64;
  p.Height = 40;
  for (std::uint32_t y = 0; y < p.Height; ++y) {
    Bytes row(p.Width * 3);
    for (std::uint32_t x = 0; x < p.Width; ++x) {
      // With offset 3, column x shows what the other eye has at column x + 3, so the squares move
      // three pixels to the left.
      const int sx = static_cast<int>(x) + offset;
      row[3 * x] = static_cast<std::uint8_t>(y * 6);
      // Pixels are stored blue, green, red. Green reaches 63 * 4 = 252 without an offset; with
      // offset 3 the last columns wrap, as 64 * 4 = 256 becomes 0.
      row[3 * x + 1] = static_cast<std::uint8_t>(sx * 4);
      // Red forms a checkerboard of 8 by 8 squares, which gives the picture sharp edges.
      row[3 * x + 2] = (sx / 8 + static_cast<int>(y) / 8) % 2 ? 230 : 20;
    }
    p.Rows.push_back(row);
  }
  ImageDescriptor d{};
  d.Width = 64;
  d.Height = 40;
  d.BitsPerPixel = 24;
  SourceRecord log;
  BeginSource(log, p, d);
  // A failed ASSERT returns from this function only, which must therefore be void; SetUp carries
  // on with its next line.
  ASSERT_EQ(SavePcx(d, path.c_str()), IMG_OK);
}

class CliFormatsTest : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    // A skip in SetUp also keeps the test body from running, so no test starts a program that is
    // not there.
    if (!std::filesystem::exists(CliPath())) GTEST_SKIP() << "orvanel-cli is not built";
    WriteEye(dir_.Path("left.pcx"), 0);
    WriteEye(dir_.Path("right.PCX"), 3);
  }
  int Cli(const std::string& arguments) {
    // Each run overwrites out.txt and stderr.txt, so output has to be read before the next call.
    // The single quotes keep spaces in paths away from the shell.
    const int status = std::system(("'" + CliPath() + "' " + arguments + " 2>'" +
                                    dir_.Path("stderr.txt") + "' >'" + dir_.Path("out.txt") + "'")
                                       .c_str());
    // A program ended by a signal has no exit code. It gives -1, which matches none of the
    // expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Convert(const std::string& output, const std::string& options) {
    // The options stay unquoted so that the shell splits "--colors 256" into two arguments. The
    // upper-case name of the right eye tests the extension rule on input.
    return "convert -q '" + dir_.Path("left.pcx") + "' '" + dir_.Path("right.PCX") + "' '" +
           dir_.Path(output) + "' " + options;
  }
};

TEST_F(CliFormatsTest, ConvertsIntoGifAndPcx) {
  struct Case {
    const char* Output;
    const char* Options;
    int Exit;
    std::uint16_t Bits;  // of the written file
  };
  // Without an option GIF gets 8 bits and PCX 24. Asking for 16m in a GIF must exit with 2 and
  // leave no output file.
  const Case cases[] = {
      {"a.gif", "", 0, 8},  {"b.GIF", "--colors 256", 0, 8}, {"c.gif", "--colors 16m", 2, 0},
      {"d.pcx", "", 0, 24}, {"e.Pcx", "--colors 256", 0, 8}, {"f.pcx", "--colors 16m", 0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Output);
    EXPECT_EQ(Cli(Convert(c.Output, c.Options)), c.Exit);
    const std::string path = dir_.Path(c.Output);
    if (c.Exit != 0) {
      EXPECT_FALSE(FileExists(path));
      continue;
    }
    ImageDescriptor d{};
    // Only these two spellings count as GIF; a new case named "x.Gif" would be read as PCX.
    const bool gif = std::string(c.Output).find(".gif") != std::string::npos ||
                     std::string(c.Output).find(".GIF") != std::string::npos;
    ASSERT_EQ(gif ? ReadGifInfo(d, path.c_str()) : ReadPcxInfo(d, path.c_str()), IMG_OK);
    EXPECT_EQ(d.Width, 64);
    EXPECT_EQ(d.Height, 40);
    EXPECT_EQ(d.BitsPerPixel, c.Bits);
  }
  // The 8-bit files hold the grid palette and the same pixels in both formats.
  ImageDescriptor gif{}, pcx{};
  ASSERT_EQ(ReadGifInfo(gif, dir_.Path("a.gif").c_str()), IMG_OK);
  ASSERT_EQ(ReadPcxInfo(pcx, dir_.Path("e.Pcx").c_str()), IMG_OK);
  ImageDescriptor grid{};
  BuildGridPalette(grid, CHANNEL_RED, CHANNEL_BLUE);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(gif.Palette[i].Red, grid.Palette[i].Red);
    EXPECT_EQ(gif.Palette[i].Blue, grid.Palette[i].Blue);
  }
  SinkRecord gifRows, pcxRows;
  BeginRecording(gifRows, gif);
  ASSERT_EQ(LoadGif(gif, dir_.Path("a.gif").c_str()), IMG_OK);
  BeginRecording(pcxRows, pcx);
  ASSERT_EQ(LoadPcx(pcx, dir_.Path("e.Pcx").c_str()), IMG_OK);
  // a.gif was made without options and e.Pcx with 256 colours, so equal rows also show that 256 is
  // what GIF output gets by default.
  EXPECT_EQ(gifRows.Delivered, pcxRows.Rows);
}

TEST_F(CliFormatsTest, InfoAndGifInput) {
  ASSERT_EQ(Cli(Convert("a.gif", "")), 0);
  EXPECT_EQ(Cli("info '" + dir_.Path("a.gif") + "' '" + dir_.Path("left.pcx") + "'"), 0);
  std::ifstream in(dir_.Path("out.txt"));
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Info prints one line for each file, in the order of the arguments.
  EXPECT_EQ(text, dir_.Path("a.gif") + ": GIF 64x40 8-bit\n" + dir_.Path("left.pcx") +
                      ": PCX 64x40 24-bit\n");
  // GIF files are read as eyes too.
  EXPECT_EQ(Cli("convert -q '" + dir_.Path("a.gif") + "' '" + dir_.Path("a.gif") + "' '" +
                dir_.Path("again.pcx") + "'"),
            0);
  EXPECT_TRUE(FileExists(dir_.Path("again.pcx")));
}

}  // namespace
}  // namespace gifpcx
