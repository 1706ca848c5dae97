// Files made by ImageMagick, giflib's and netpbm's tools decoded by us and compared with the
// tools' own decoding; our files decoded by the same tools. The tools run at test time in a
// temporary folder; a missing tool skips its test.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/gif_reader.h"
#include "codecs/gif_writer.h"
#include "codecs/pcx.h"
#include "gifpcx_support.h"

namespace gifpcx {
namespace {

// Key characters for gifbuild rasters of up to 64 colours.
const std::string KEYS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

// The first of the tools that is not installed, or empty.
std::string MissingTool(std::initializer_list<const char*> tools) {
  // The tools are checked in the order given and the first one missing is named, so the skip
  // message shows one tool even if several are absent.
  for (const char* tool : tools) {
    if (FindTool(tool).empty()) return tool;
  }
  return {};
}

// A picture of smooth colours with a few sharp shapes: about 200 distinct colours.
Picture SourcePicture(std::uint32_t width, std::uint32_t height) {
  Picture p;
  p.Width = width;
  p.Height = height;
  for (std::uint32_t y = 0; y < height; ++y) {
    Bytes row(width * 3);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* px = &row[3 * x];
      // The mask is applied last, since & binds more loosely than * and /. At width 61, x = 30
      // gives 30 * 255 / 60 = 127, and 127 & 0xF8 = 120. Dropping the low bits keeps the number of
      // colours small. Width and height must be at least 2, or the division is by zero.
      px[2] = static_cast<std::uint8_t>(x * 255 / (width - 1) & 0xF8);   // red
      px[1] = static_cast<std::uint8_t>(y * 255 / (height - 1) & 0xE0);  // green
      px[0] = static_cast<std::uint8_t>(((x / 7 + y / 5) % 2) * 200);    // blue
      // This draws a white disc around (20, 15) with a radius of nearly 8. The subtraction is
      // unsigned and wraps left of or above the centre, but the square comes out right modulo
      // 2^32: x = 15 gives 25.
      if ((x - 20) * (x - 20) + (y - 15) * (y - 15) < 60) px[0] = px[1] = px[2] = 255;
    }
    p.Rows.push_back(row);
  }
  return p;
}

void WritePpm(const std::string& path, const Picture& p) {
  // Binary mode matters: pixel bytes equal to a newline must not be translated on platforms that
  // do so.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.Width << " " << p.Height << "\n255\n";
  for (const Bytes& row : p.Rows) {
    for (std::uint32_t x = 0; x < p.Width; ++x) {
      // PPM stores red first while the rows here hold blue first, so the three bytes are turned
      // round.
      const char rgb[3] = {static_cast<char>(row[3 * x + 2]), static_cast<char>(row[3 * x + 1]),
                           static_cast<char>(row[3 * x])};
      out.write(rgb, 3);
    }
  }
}

// The first image's indices as giflib decodes them (gifbuild -d), row 0 first.
bool GiflibIndices(const TempDir& dir, const std::string& gif, Picture& indices) {
  const std::string dump = dir.Path("dump.txt");
  // The -t option gives gifbuild the characters to print for the indices, in the order of KEYS, so
  // that the position of a character in KEYS is its index again below.
  if (!Shell("gifbuild -d -t '" + KEYS + "' '" + gif + "' > '" + dump + "' 2>/dev/null"))
    return false;
  std::ifstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 is a test for the prefix. The prefix is 11 characters long, which is
    // where the substr below starts.
    if (line.rfind("image bits ", 0) != 0) continue;
    std::istringstream words(line.substr(11));
    std::string by, form;
    // A line such as "image bits 61 by 37 hex" fills width, height and form. Without the last word
    // form stays empty and the raster is read as one character per pixel.
    words >> indices.Width >> by >> indices.Height >> form;
    const bool hex = form == "hex";
    indices.Rows.clear();
    for (std::uint32_t y = 0; y < indices.Height && std::getline(in, line); ++y) {
      Bytes row;
      if (hex) {
        // Two hex digits make one pixel: "0aff" becomes 10 and 255. The bound on i + 1 leaves out
        // a single digit at the end of a line.
        for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
          row.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
      } else {
        // A character that is not in KEYS gives npos, which the cast turns into 255.
        for (char c : line) row.push_back(static_cast<std::uint8_t>(KEYS.find(c)));
      }
      // Callers index the rows by Width, so a row of any other length is refused here.
      if (row.size() != indices.Width) return false;
      indices.Rows.push_back(row);
    }
    // Returning at the first raster ignores later images of an animation. A dump that ends too
    // early gives fewer rows and so false.
    return indices.Rows.size() == indices.Height;
  }
  return false;
}

// ImageMagick's decoding of the first image as a picture of blue, green, red rows.
bool MagickPicture(const TempDir& dir, const std::string& file, Picture& picture) {
  const std::string ppm = dir.Path("magick.ppm");
  // "[0]" picks the first image and -depth 8 makes every sample one byte. ReadPnm runs only if
  // convert succeeded, because magick.ppm is reused and might still hold an earlier picture.
  return Shell("convert '" + file + "[0]' -depth 8 '" + ppm + "' 2>/dev/null") &&
         ReadPnm(ppm, picture);
}

struct Decoded {
  ImageDescriptor Info{};
  SinkRecord Log;
  // This stays -1 when DecodeGif stops at a failed info call, so a caller that checks Result sees
  // that nothing was loaded.
  std::int16_t Result = -1;
};

// The result goes through a parameter because ASSERT needs a void function. The info call has to
// come first: it fills the descriptor that the recording and the load both use.
void DecodeGif(const std::string& path, Decoded& out) {
  ASSERT_EQ(ReadGifInfo(out.Info, path.c_str()), IMG_OK);
  BeginRecording(out.Log, out.Info);
  out.Result = LoadGif(out.Info, path.c_str());
}

// Compares our decoding of a GIF with giflib's indices and ImageMagick's colours.
void ExpectGifMatchesTools(const TempDir& dir, const std::string& path) {
  Decoded ours;
  DecodeGif(path, ours);
  ASSERT_EQ(ours.Result, IMG_OK);
  const Picture mine = DeliveredPicture(ours.Log, ours.Info.Height);
  // 8-bit files are delivered as blue, green, red, three bytes per pixel. The lower depths are
  // delivered as indices, which changes both the offset into a row and what is compared.
  const bool indexed = ours.Info.BitsPerPixel != 8;
  Picture giflib;
  ASSERT_TRUE(GiflibIndices(dir, path, giflib));
  ASSERT_EQ(giflib.Width, ours.Info.Width);
  ASSERT_EQ(giflib.Height, ours.Info.Height);
  Picture magick;
  ASSERT_TRUE(MagickPicture(dir, path, magick));
  ASSERT_EQ(magick.Width, ours.Info.Width);
  ASSERT_EQ(magick.Height, ours.Info.Height);
  for (std::uint32_t y = 0; y < giflib.Height; ++y) {
    for (std::uint32_t x = 0; x < giflib.Width; ++x) {
      // Rows of fewer than 8 bits a pixel come as indices, one byte each.
      const std::uint8_t* got = &mine.Rows[y][indexed ? x : 3 * x];
      // The index comes from giflib and the colour from our palette. Comparing that colour with
      // ImageMagick's below checks the palette we read, and comparing it with our own row checks
      // our decoding.
      const PaletteEntry& expected = ours.Info.Palette[giflib.Rows[y][x]];
      if (indexed) {
        ASSERT_EQ(got[0], giflib.Rows[y][x]) << x << "," << y;
      } else {
        ASSERT_EQ(got[0], expected.Blue) << x << "," << y;
        ASSERT_EQ(got[1], expected.Green) << x << "," << y;
        ASSERT_EQ(got[2], expected.Red) << x << "," << y;
      }
      // One bit per pixel is shown black and white whatever the file's colours are.
      if (ours.Info.BitsPerPixel == 1) continue;
      const std::uint8_t* seen = &magick.Rows[y][3 * x];
      ASSERT_EQ(seen[0], expected.Blue) << x << "," << y;
      ASSERT_EQ(seen[1], expected.Green) << x << "," << y;
      ASSERT_EQ(seen[2], expected.Red) << x << "," << y;
    }
  }
}

class InteropTest : public CodecTest {};

TEST_F(InteropTest, ImageMagickGifsDecodeAsTheToolsDecodeThem) {
  if (const std::string m = MissingTool({"convert", "gifbuild"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  const std::string src = dir_.Path("src.ppm");
  // The odd width and height make sure that nothing depends on even sizes.
  WritePpm(src, SourcePicture(61, 37));
  struct Case {
    const char* Name;
    std::string Options;
    std::uint16_t Bits;  // expected depth, 0: any
  };
  const Case cases[] = {
      {"200 colours", "-colors 200", 8},
      {"interlaced", "-colors 200 -interlace GIF", 8},
      {"16 colours", "-colors 16", 0},
      {"4 colours", "-colors 4", 2},
      {"2 colours", "-colors 2", 1},
      {"comment", "-colors 60 -comment 'a comment, with; stray bytes'", 0},
      {"animated, first image only",
       "-colors 64 \\( '" + src + "' -negate -colors 64 \\) -delay 7 -loop 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string gif = dir_.Path("im.gif");
    // The options are passed unquoted, since the animated case holds several words and escaped
    // parentheses that the shell must interpret. Each round overwrites im.gif.
    ASSERT_TRUE(Shell("convert '" + src + "' " + c.Options + " '" + gif + "'"));
    ImageDescriptor info{};
    ASSERT_EQ(ReadGifInfo(info, gif.c_str()), IMG_OK);
    if (c.Bits != 0) {
      EXPECT_EQ(info.BitsPerPixel, c.Bits);
    }
    ExpectGifMatchesTools(dir_, gif);
  }
}

// A gifbuild script: a global table, then a first image with its own local table, interlaced
// and surrounded by extensions, then a second image that must not be read.
std::string GifbuildScript(unsigned localColours, bool interlaced, unsigned width,
                           unsigned height) {
  std::ostringstream s;
  s << "screen width " << width << "\nscreen height " << height << "\nscreen background 1\n";
  s << "screen map\n";
  // The global colours differ from the local ones, so using the wrong table shows: entry 0 is 0,
  // 7, 9 here and 0, 255, 0 in the local table.
  for (unsigned i = 0; i < 4; ++i) s << "\trgb " << 60 * i << " 7 9 is " << KEYS[i] << "\n";
  s << "end\n";
  s << "netscape loop 0\n";
  s << "image\n";
  s << "graphics control\n\tdisposal mode 1\n\tdelay 3\nend\n";
  // In a GIF, "," starts an image and "!" an extension. A reader that searched for these bytes
  // instead of skipping the comment by its block lengths would stop inside the text.
  s << "comment\nbefore the image, with , and ! inside\nend\n";
  if (interlaced) s << "image interlaced\n";
  s << "image map\n";
  for (unsigned i = 0; i < localColours; ++i) {
    // 37 is odd, so the red values of all entries differ and a wrong index always shows as a wrong
    // colour. For i of 24 and more the green term wraps below zero, and the remainder still lands
    // in 0 to 255: 255 - 264 gives 247.
    s << "\trgb " << (i * 37) % 256 << " " << (255 - i * 11) % 256 << " " << (i * 5) % 256 << " is "
      << KEYS[i] << "\n";
  }
  s << "end\n";
  s << "image bits " << width << " by " << height << "\n";
  for (unsigned y = 0; y < height; ++y) {
    // The pattern changes along both axes, so rows put in the wrong interlace order are noticed.
    // With 4 colours, x = 2 and y = 1 give (6 + 7 + 2) % 4 = 3. localColours must not exceed the
    // 64 characters of KEYS.
    for (unsigned x = 0; x < width; ++x) s << KEYS[(x * 3 + y * 7 + (x * y) % 5) % localColours];
    s << "\n";
  }
  s << "image\nimage bits " << width << " by " << height << "\n";
  // The second image is all index 0, so its rows would not pass for those of the first.
  for (unsigned y = 0; y < height; ++y) s << std::string(width, '0') << "\n";
  return s.str();
}

TEST_F(InteropTest, GiflibGifsWithLocalTablesInterlaceAndExtensions) {
  if (const std::string m = MissingTool({"convert", "gifbuild"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  struct Case {
    unsigned Colours;
    bool Interlaced;
    unsigned Width, Height;
    std::uint16_t Bits;
  };
  // The expected depth follows the local table: 16 colours need 4 bits, although the global table
  // has only 4 entries and needs 2. The last case is the smallest picture, a single pixel.
  for (const Case& c :
       {Case{2, false, 9, 5, 1}, Case{4, true, 13, 11, 2}, Case{16, true, 40, 23, 4},
        Case{64, false, 33, 17, 6}, Case{16, false, 1, 1, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.Colours << " colours");
    const std::string script = dir_.Path("in.txt");
    {
      // The inner block closes the stream, so the whole script is on disk before gifbuild reads
      // it.
      std::ofstream out(script);
      out << GifbuildScript(c.Colours, c.Interlaced, c.Width, c.Height);
    }
    const std::string gif = dir_.Path("giflib.gif");
    ASSERT_TRUE(Shell("gifbuild '" + script + "' > '" + gif + "'"));
    ImageDescriptor info{};
    ASSERT_EQ(ReadGifInfo(info, gif.c_str()), IMG_OK);
    EXPECT_EQ(info.BitsPerPixel, c.Bits);
    // The script sets the screen background to 1, a value that a field left at zero would not
    // match.
    EXPECT_EQ(info.BackgroundIndex, 1);
    ExpectGifMatchesTools(dir_, gif);
    Decoded ours;
    DecodeGif(gif, ours);
    // 0x40 is the interlace bit in the flags byte of a GIF image descriptor.
    EXPECT_EQ((ours.Info.ImageFlags & 0x40) != 0, c.Interlaced);
  }
}

// Our GIF of an indexed picture, with a palette of distinct colours.
std::string WriteOurGif(const TempDir& dir, const Picture& indices, std::uint16_t bits,
                        ImageDescriptor& d) {
  ClearDescriptor(d);
  d.Width = static_cast<std::uint16_t>(indices.Width);
  d.Height = static_cast<std::uint16_t>(indices.Height);
  d.BitsPerPixel = bits;
  // Static storage keeps the pixels and the source record alive after the return, while the caller
  // still holds the descriptor given to BeginSource. Each call replaces what the last one left, so
  // only one picture is in use at a time.
  static Picture pixels;
  static SourceRecord source;
  // At 8 bits the writer is fed colours, so the wanted indices are first turned into a picture in
  // the grid palette. At lower depths the indices themselves are the source rows.
  if (bits == 8) {
    BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
    pixels = GridPictureOf(indices);
  } else {
    for (unsigned i = 0; i < 256; ++i) {
      // The casts wrap: entry 7 is 280 - 256 = 24, 192, 21. Red repeats every 32 entries, but 3 is
      // odd, so the blue values differ over all 256 entries.
      d.Palette[i] = {static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(255 - i * 9),
                      static_cast<std::uint8_t>(i * 3)};
    }
    pixels = indices;
  }
  // The record is reset so that nothing from the previous save carries over.
  source = SourceRecord{};
  BeginSource(source, pixels, d);
  const std::string path = dir.Path("ours.gif");
  // EXPECT is used because ASSERT cannot return from a function that gives back a string. After a
  // failure the caller still gets the path, and its tools report the rest.
  EXPECT_EQ(SaveGif(d, path.c_str()), IMG_OK);
  return path;
}

TEST_F(InteropTest, OurGifsDecodeToTheSameIndicesInGiflibAndImageMagick) {
  if (const std::string m = MissingTool({"convert", "gifbuild", "giftext"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  struct Case {
    std::uint32_t Width, Height;
    std::uint16_t Bits;
    unsigned Levels;
    bool Flat;
  };
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 rng(12);
  for (const Case& c :
       {Case{61, 37, 8, 256, false}, Case{1024, 40, 8, 256, false}, Case{300, 200, 8, 3, true},
        Case{33, 9, 1, 2, false}, Case{50, 21, 2, 4, false}, Case{70, 30, 4, 16, false},
        Case{128, 64, 6, 64, false}}) {
    SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << "x" << c.Bits);
    Picture indices;
    indices.Width = c.Width;
    indices.Height = c.Height;
    for (std::uint32_t y = 0; y < c.Height; ++y) {
      Bytes row(c.Width);
      for (std::uint32_t x = 0; x < c.Width; ++x) {
        // Noise hardly repeats and fills the LZW table quickly, while flat blocks of 50 by 40 give
        // long runs. In the flat case x = 120 and y = 90 give (2 + 2) % 3 = 1.
        row[x] =
            static_cast<std::uint8_t>(c.Flat ? ((x / 50 + y / 40) % c.Levels) : rng() % c.Levels);
      }
      indices.Rows.push_back(row);
    }
    ImageDescriptor d{};
    const std::string gif = WriteOurGif(dir_, indices, c.Bits, d);
    const std::string text = dir_.Path("giftext.txt");
    ASSERT_TRUE(Shell("giftext '" + gif + "' > '" + text + "'"));
    std::ifstream in(text);
    const std::string report((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("Width = " + std::to_string(c.Width) +
                          ", Height = " + std::to_string(c.Height)),
              std::string::npos);
    EXPECT_NE(report.find("BitsPerPixel = " + std::to_string(c.Bits)), std::string::npos);
    // The writer is expected to put a comment into the file, which giftext mentions in its report.
    EXPECT_NE(report.find("comment"), std::string::npos);
    Picture giflib;
    ASSERT_TRUE(GiflibIndices(dir_, gif, giflib));
    // giflib gives raw indices, so this checks the LZW data apart from the palette. The loop below
    // then checks the colours through ImageMagick.
    EXPECT_EQ(giflib.Rows, indices.Rows);
    Picture magick;
    ASSERT_TRUE(MagickPicture(dir_, gif, magick));
    ASSERT_EQ(magick.Height, c.Height);
    for (std::uint32_t y = 0; y < c.Height; ++y) {
      for (std::uint32_t x = 0; x < c.Width; ++x) {
        const PaletteEntry& e = d.Palette[indices.Rows[y][x]];
        ASSERT_EQ(magick.Rows[y][3 * x], e.Blue) << x << "," << y;
        ASSERT_EQ(magick.Rows[y][3 * x + 1], e.Green) << x << "," << y;
        ASSERT_EQ(magick.Rows[y][3 * x + 2], e.Red) << x << "," << y;
      }
    }
  }
}

// Loads a PCX file with our codec into a picture.
Picture LoadOurPcx(const std::string& path, std::uint16_t& bits) {
  // As in WriteOurGif, the checks are EXPECT because the function returns a value. The depth goes
  // back through bits so that the caller can compare it with what the tool was asked for.
  ImageDescriptor d{};
  EXPECT_EQ(ReadPcxInfo(d, path.c_str()), IMG_OK);
  bits = d.BitsPerPixel;
  SinkRecord log;
  BeginRecording(log, d);
  EXPECT_EQ(LoadPcx(d, path.c_str()), IMG_OK);
  return DeliveredPicture(log, d.Height);
}

TEST_F(InteropTest, NetpbmAndImageMagickPcxFilesDecodeAsTheToolsDecodeThem) {
  if (const std::string m = MissingTool({"convert", "ppmtopcx", "pcxtoppm"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  const Picture source = SourcePicture(61, 37);  // odd width: padded plane rows
  const std::string src = dir_.Path("src.ppm");
  WritePpm(src, source);
  struct Case {
    const char* Name;
    std::string Command;  // makes out.pcx from src.ppm
    std::uint16_t Bits;
  };
  const std::string out = dir_.Path("out.pcx");
  const std::string quantized = dir_.Path("200.ppm");  // -8bit needs 256 colours at most
  const Case cases[] = {
      {"ppmtopcx -24bit", "ppmtopcx -24bit '" + src + "' > '" + out + "' 2>/dev/null", 24},
      {"ppmtopcx -8bit",
       "convert '" + src + "' +dither -colors 200 '" + quantized + "' && ppmtopcx -8bit '" +
           quantized + "' > '" + out + "' 2>/dev/null",
       8},
      {"ImageMagick true colour", "convert '" + src + "' '" + out + "'", 24},
      {"ImageMagick palette", "convert '" + src + "' -colors 100 -type Palette '" + out + "'", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Shell(c.Command));
    std::uint16_t bits = 0;
    const Picture ours = LoadOurPcx(out, bits);
    EXPECT_EQ(bits, c.Bits);
    // The tools' own decoding of the same file.
    const std::string back = dir_.Path("back.ppm");
    ASSERT_TRUE(Shell("pcxtoppm '" + out + "' > '" + back + "' 2>/dev/null"));
    Picture netpbm;
    ASSERT_TRUE(ReadPnm(back, netpbm));
    // Rows of both depths are compared as colours, so the palette of an 8-bit file is checked
    // along with its indices.
    EXPECT_EQ(ours.Rows, netpbm.Rows);
    Picture magick;
    ASSERT_TRUE(MagickPicture(dir_, out, magick));
    EXPECT_EQ(ours.Rows, magick.Rows);
    // Only the 24-bit files keep the source exactly. The 8-bit ones were reduced to 200 or 100
    // colours first and can only be compared with the tools' decoding.
    if (c.Bits == 24) {
      EXPECT_EQ(ours.Rows, source.Rows);
    }
  }
}

TEST_F(InteropTest, OurPcxFilesDecodeInNetpbmAndImageMagick) {
  if (const std::string m = MissingTool({"convert", "pcxtoppm"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  for (std::uint16_t bits : {24, 8}) {
    // 61 gives rows of odd length and 1024 long ones.
    for (std::uint32_t width : {61u, 1024u}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << width << " wide");
      const Picture source = SourcePicture(width, 37);
      ImageDescriptor d{};
      d.Width = static_cast<std::uint16_t>(width);
      d.Height = 37;
      d.BitsPerPixel = bits;
      // The palette is built at both depths, but the expected picture uses it only at 8 bits.
      BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
      SourceRecord log;
      BeginSource(log, source, d);
      const std::string path = dir_.Path("ours.pcx");
      ASSERT_EQ(SavePcx(d, path.c_str()), IMG_OK);
      // At 24 bits the file must give back the source unchanged. At 8 bits each pixel is expected
      // as the grid colour that stands for it.
      Picture expected = source;
      if (bits == 8) {
        for (Bytes& row : expected.Rows) {
          for (std::uint32_t x = 0; x < width; ++x) {
            // The entry is looked up before the pixel is overwritten in place. Doing it after the
            // first write would compute the index from a mix of old and new colours.
            const PaletteEntry& e = d.Palette[GridIndex(&row[3 * x], 1, 4)];
            row[3 * x] = e.Blue;
            row[3 * x + 1] = e.Green;
            row[3 * x + 2] = e.Red;
          }
        }
      }
      const std::string back = dir_.Path("back.ppm");
      ASSERT_TRUE(Shell("pcxtoppm '" + path + "' > '" + back + "' 2>/dev/null"));
      Picture netpbm;
      ASSERT_TRUE(ReadPnm(back, netpbm));
      EXPECT_EQ(netpbm.Rows, expected.Rows);
      Picture magick;
      ASSERT_TRUE(MagickPicture(dir_, path, magick));
      EXPECT_EQ(magick.Rows, expected.Rows);
    }
  }
}

}  // namespace
}  // namespace gifpcx
