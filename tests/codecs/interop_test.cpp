// Interop in both directions: Targa and bitmap files made by ImageMagick (convert) and netpbm
// (pamtotga/ppmtotga, ppmtobmp) are decoded by us and compared pixel by pixel with the picture
// they were made from and with the tools' own decoding; our 24- and 8-bit files are decoded by
// the tools. The tool files are made at test time; a missing tool skips its test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/engine/dispatch.h"
#include "codec_test_util.h"
#include "codecs/bitmap.h"
#include "codecs/targa.h"

using namespace codectest;

namespace {

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with its messages dropped; true when it exited with 0.
bool RunShell(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

// Pictures the tools encode: rich (any colour), few colours (for colour maps), stripes (runs
// for run-length packets), grey.
Picture FewColours(std::uint32_t w, std::uint32_t h) {
  const Picture table = MakePicture(200, 1, 77);
  Picture p = MakePicture(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t c = (x * 7 + y * 3) % 200;
      std::copy_n(&table.Rows[0][3 * c], 3, &p.Rows[y][3 * x]);
    }
  }
  return p;
}

Picture Stripes(std::uint32_t w, std::uint32_t h) {
  Picture p = MakePicture(w, h, 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      if ((x / 9 + y) % 3 != 0) {  // runs of 9, with noise between
        p.Rows[y][3 * x] = static_cast<std::uint8_t>(x / 9 * 40);
        p.Rows[y][3 * x + 1] = static_cast<std::uint8_t>(y * 10);
        p.Rows[y][3 * x + 2] = 200;
      }
    }
  }
  return p;
}

Picture Grey(std::uint32_t w, std::uint32_t h) {
  Picture p = MakePicture(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto g = static_cast<std::uint8_t>((x * 13 + y * 29 + (x / 5) * (y / 3)) % 256);
      p.Rows[y][3 * x] = p.Rows[y][3 * x + 1] = p.Rows[y][3 * x + 2] = g;
    }
  }
  return p;
}

// Two colours, and at most 16, for the 1- and 4-bit bitmaps.
Picture Limited(std::uint32_t w, std::uint32_t h, int colours) {
  Picture p = MakePicture(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>(((x + y) % colours) * (255 / (colours - 1)));
      p.Rows[y][3 * x] = p.Rows[y][3 * x + 1] = p.Rows[y][3 * x + 2] = v;
    }
  }
  return p;
}

std::string Describe(const Picture& a, const Picture& b) {
  std::ostringstream s;
  if (a.Width != b.Width || a.Height != b.Height) {
    s << a.Width << "x" << a.Height << " vs " << b.Width << "x" << b.Height;
    return s.str();
  }
  for (std::uint32_t y = 0; y < a.Height; ++y) {
    for (std::uint32_t i = 0; i < a.Width * 3; ++i) {
      if (a.Rows[y][i] != b.Rows[y][i]) {
        s << "first difference at row " << y << " pixel " << i / 3 << " byte " << i % 3 << ": "
          << int(a.Rows[y][i]) << " vs " << int(b.Rows[y][i]);
        return s.str();
      }
    }
  }
  return "equal";
}

// Our rule widens a 5-bit component c to c * 8; tools widen it to about c * 255 / 31.
bool SameFiveBitColours(const Picture& ours, const Picture& tool) {
  if (ours.Width != tool.Width || ours.Height != tool.Height) return false;
  for (std::uint32_t y = 0; y < ours.Height; ++y) {
    for (std::uint32_t i = 0; i < ours.Width * 3; ++i) {
      const int o = ours.Rows[y][i];
      const int t = tool.Rows[y][i];
      if (o % 8 != 0) return false;
      const int c = o / 8;
      if (std::abs(t - (c * 255 + 15) / 31) > 1 && t != ((c << 3) | (c >> 2)) && t != o) {
        return false;
      }
    }
  }
  return true;
}

class Interop : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(OpenFileCount(), 0); }
  // Our decoding of a file through the dispatch.
  Picture Decode(const std::string& path, std::int16_t& rc, std::uint16_t& bits) {
    ImageDescriptor d{};
    SinkRecord rec;
    rc = InfoAndLoad(ReadImageInfo, LoadImage, path, d, rec);
    bits = d.BitsPerPixel;
    return RecordedPicture(rec);
  }
  // The tool's decoding: convert for ImageMagick files, tgatoppm/bmptopnm for netpbm files.
  // ImageMagick 6 keeps a Targa file's rows in file order and only notes the origin; -auto-orient
  // turns them the way the file's origin says (as tgatoppm does).
  bool ToolDecode(const std::string& decoder, const std::string& path, Picture& out) {
    const std::string ppm = dir.Path("decoded.ppm");
    std::remove(ppm.c_str());
    const std::string cmd =
        decoder == "convert" ? "convert " + Quote(path) + " -auto-orient -depth 8 ppm:" + Quote(ppm)
                             : decoder + " " + Quote(path) + " > " + Quote(ppm);
    return RunShell(cmd) && ReadPnm(ppm, out);
  }
  TempDir dir;
};

enum class Source { Rich, Few, Stripes, Grey };

struct ToolCase {
  const char* Name;
  const char* Tool;     // the program that must exist
  const char* Command;  // {in} and {out} are replaced
  Source Input;
  const char* Extension;
  std::uint16_t Bits;    // BitsPerPixel our read-info reports
  bool FiveBit;          // colours pass through 5-bit components
  const char* Decoder;   // the tool that decodes it again
  bool Lossless = true;  // the tool keeps every colour of the source
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.Name;
}

class ToolFiles : public Interop, public ::testing::WithParamInterface<ToolCase> {};

std::string Replace(std::string s, const std::string& key, const std::string& value) {
  for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  return s;
}

TEST_P(ToolFiles, DecodeLikeTheToolsAndTheirSource) {
  const ToolCase& c = GetParam();
  if (!HaveTool(c.Tool) || !HaveTool(c.Decoder)) GTEST_SKIP() << c.Tool << " is not installed";
  const std::uint32_t w = 37, h = 23;
  const Picture source = c.Input == Source::Rich      ? MakePicture(w, h, 11)
                         : c.Input == Source::Few     ? FewColours(w, h)
                         : c.Input == Source::Stripes ? Stripes(w, h)
                                                      : Grey(w, h);
  const std::string in = dir.Path(c.Input == Source::Grey ? "in.pgm" : "in.ppm");
  WritePnm(in, source, c.Input == Source::Grey);
  const std::string out = dir.Path(std::string("tool") + c.Extension);
  ASSERT_TRUE(RunShell(Replace(Replace(c.Command, "{in}", Quote(in)), "{out}", Quote(out))))
      << c.Command;
  std::int16_t rc;
  std::uint16_t bits;
  const Picture ours = Decode(out, rc, bits);
  ASSERT_EQ(rc, IMG_OK);
  EXPECT_EQ(bits, c.Bits);
  Picture theirs;
  ASSERT_TRUE(ToolDecode(c.Decoder, out, theirs));
  if (c.FiveBit) {
    EXPECT_TRUE(SameFiveBitColours(ours, theirs)) << Describe(ours, theirs);
  } else {
    EXPECT_TRUE(ours == theirs) << Describe(ours, theirs);
    if (c.Lossless) {
      EXPECT_TRUE(ours == source) << Describe(ours, source);
    }
  }
}

const ToolCase kToolFiles[] = {
    // ImageMagick Targa: both origins, uncompressed and run-length, colour-mapped, grey, 32-bit.
    // Its bottom-origin files hold the rows in memory order, so -flip makes them show the source.
    {"im_tga24_raw_bottom", "convert", "convert {in} -flip -compress None {out}", Source::Rich,
     ".tga", 24, false, "convert"},
    {"im_tga24_raw_top", "convert", "convert {in} -compress None -orient TopLeft {out}",
     Source::Rich, ".tga", 24, false, "convert"},
    {"im_tga24_rle_bottom", "convert", "convert {in} -flip -compress RLE {out}", Source::Stripes,
     ".tga", 24, false, "convert"},
    {"im_tga24_rle_top", "convert", "convert {in} -compress RLE -orient TopLeft {out}",
     Source::Stripes, ".tga", 24, false, "convert"},
    {"im_tga8_cmap_raw", "convert", "convert {in} -flip -type Palette -compress None {out}",
     Source::Few, ".tga", 8, false, "convert"},
    {"im_tga8_cmap_rle", "convert", "convert {in} -flip -type Palette -compress RLE {out}",
     Source::Few, ".tga", 8, false, "convert"},
    {"im_tga8_cmap_top", "convert", "convert {in} -type Palette -orient TopLeft {out}", Source::Few,
     ".tga", 8, false, "convert"},
    {"im_tga8_grey_raw", "convert", "convert {in} -flip -compress None {out}", Source::Grey, ".tga",
     8, false, "convert"},
    {"im_tga8_grey_rle", "convert", "convert {in} -flip -compress RLE {out}", Source::Grey, ".tga",
     8, false, "convert"},
    {"im_tga32_raw", "convert", "convert {in} -flip -alpha set -compress None {out}", Source::Rich,
     ".tga", 24, false, "convert"},
    {"im_tga32_rle_top", "convert", "convert {in} -alpha set -compress RLE -orient TopLeft {out}",
     Source::Stripes, ".tga", 24, false, "convert"},
    // netpbm Targa (with an image ID field).
    {"netpbm_tga24_raw", "pamtotga", "pamtotga -rgb -norle {in} > {out}", Source::Rich, ".tga", 24,
     false, "tgatoppm"},
    {"netpbm_tga24_rle", "pamtotga", "pamtotga -rgb {in} > {out}", Source::Stripes, ".tga", 24,
     false, "tgatoppm"},
    {"netpbm_tga8_cmap_raw", "pamtotga", "pamtotga -cmap -norle {in} > {out}", Source::Few, ".tga",
     8, false, "tgatoppm"},
    {"netpbm_tga8_cmap_rle", "pamtotga", "pamtotga -cmap {in} > {out}", Source::Few, ".tga", 8,
     false, "tgatoppm"},
    {"netpbm_tga8_cmap15", "pamtotga", "pamtotga -cmap16 -norle {in} > {out}", Source::Few, ".tga",
     8, true, "tgatoppm"},
    {"netpbm_tga8_grey_raw", "pamtotga", "pamtotga -mono -norle {in} > {out}", Source::Grey, ".tga",
     8, false, "tgatoppm"},
    {"netpbm_tga8_grey_rle", "pamtotga", "pamtotga -mono {in} > {out}", Source::Grey, ".tga", 8,
     false, "tgatoppm"},
    {"netpbm_ppmtotga", "ppmtotga", "ppmtotga {in} > {out}", Source::Stripes, ".tga", 24, false,
     "tgatoppm"},
    // ImageMagick bitmaps: 40-byte, version 5 (124-byte) and core (BMP2) headers.
    {"im_bmp24_v3", "convert", "convert {in} BMP3:{out}", Source::Rich, ".bmp", 24, false,
     "convert"},
    {"im_bmp8_v3", "convert", "convert {in} -type Palette -compress None BMP3:{out}", Source::Few,
     ".bmp", 8, false, "convert"},
    {"im_bmp24_v5", "convert", "convert {in} {out}", Source::Rich, ".bmp", 24, false, "convert"},
    {"im_bmp8_v5", "convert", "convert {in} -type Palette -compress None {out}", Source::Few,
     ".bmp", 8, false, "convert"},
    {"im_bmp8_grey", "convert", "convert {in} -type Palette -compress None BMP3:{out}",
     Source::Grey, ".bmp", 8, false, "convert", false},
    {"im_bmp24_core", "convert", "convert {in} BMP2:{out}", Source::Rich, ".bmp", 24, false,
     "convert"},
    // netpbm bitmaps: Windows and OS/2 (core header).
    {"netpbm_bmp24_windows", "ppmtobmp", "ppmtobmp -windows -bpp=24 {in} > {out}", Source::Rich,
     ".bmp", 24, false, "bmptopnm"},
    {"netpbm_bmp8_windows", "ppmtobmp", "ppmtobmp -windows -bpp=8 {in} > {out}", Source::Few,
     ".bmp", 8, false, "bmptopnm"},
    {"netpbm_bmp24_os2", "ppmtobmp", "ppmtobmp -os2 -bpp=24 {in} > {out}", Source::Rich, ".bmp", 24,
     false, "bmptopnm"},
    {"netpbm_bmp8_os2", "ppmtobmp", "ppmtobmp -os2 -bpp=8 {in} > {out}", Source::Few, ".bmp", 8,
     false, "bmptopnm"},
};

INSTANTIATE_TEST_SUITE_P(Tools, ToolFiles, ::testing::ValuesIn(kToolFiles),
                         [](const auto& info) { return std::string(info.param.Name); });

// 1- and 4-bit bitmaps made by the tools pass read-info with their depth; the loader refuses them.
TEST_F(Interop, OneAndFourBitToolBitmapsPassReadInfoOnly) {
  struct Case {
    const char* Tool;
    const char* Command;
    int Colours;
    std::uint16_t Bits;
  };
  const Case cases[] = {{"ppmtobmp", "ppmtobmp -windows -bpp=1 {in} > {out}", 2, 1},
                        {"ppmtobmp", "ppmtobmp -windows -bpp=4 {in} > {out}", 16, 4},
                        {"ppmtobmp", "ppmtobmp -os2 -bpp=4 {in} > {out}", 16, 4},
                        {"convert", "convert {in} -type Bilevel BMP3:{out}", 2, 1},
                        {"convert", "convert {in} -type Palette -colors 16 BMP3:{out}", 16, 4}};
  int ran = 0;
  for (const Case& c : cases) {
    if (!HaveTool(c.Tool)) continue;
    const std::string in = dir.Path("in.ppm");
    WritePnm(in, Limited(21, 9, c.Colours), false);
    const std::string out = dir.Path("low.bmp");
    ASSERT_TRUE(RunShell(Replace(Replace(c.Command, "{in}", Quote(in)), "{out}", Quote(out))));
    ImageDescriptor d{};
    ASSERT_EQ(ReadImageInfo(d, out.c_str()), IMG_OK) << c.Command;
    EXPECT_EQ(d.BitsPerPixel, c.Bits) << c.Command;
    EXPECT_EQ(d.Width, 21);
    EXPECT_EQ(d.Height, 9);
    EXPECT_EQ(LoadImage(d, out.c_str()), IMG_ERR_FORMAT) << c.Command;
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "neither ppmtobmp nor convert is installed";
}

// 15- and 16-bit Targa pixels: no tool here writes them, so the file is built from bytes and the
// tools decode it; components agree up to each side's widening of 5 bits.
TEST_F(Interop, SixteenBitTargaDecodesLikeTheTools) {
  for (const char* decoder : {"convert", "tgatoppm"}) {
    if (!HaveTool(decoder)) continue;
    for (std::uint8_t type : {2, 10}) {
      for (std::uint8_t descriptor : {0x00, 0x20, 0x21}) {
        for (std::uint8_t depth : {15, 16}) {
          if (std::string(decoder) == "tgatoppm" && depth == 16 && (descriptor & 1) == 0) {
            continue;  // netpbm takes bit 15 of 16-bit pixels without attribute bits as... alpha
          }
          const std::uint16_t w = 19, h = 7;
          Bytes file = TgaHeaderBytes({.ImageType = type,
                                       .Width = w,
                                       .Height = h,
                                       .Depth = depth,
                                       .Descriptor = descriptor});
          for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w;) {
              const std::uint32_t count = std::min<std::uint32_t>(w - x, 1 + (x + y) % 5);
              const auto word = [&](std::uint32_t k) {
                return static_cast<std::uint16_t>(((x + k) * 1021 + y * 4093) & 0x7FFF);
              };
              if (type == 10 && (x + y) % 2 == 0) {
                file.push_back(static_cast<std::uint8_t>(0x80 | (count - 1)));
                Put16(file, word(0));
              } else if (type == 10) {
                file.push_back(static_cast<std::uint8_t>(count - 1));
                for (std::uint32_t k = 0; k < count; ++k) Put16(file, word(k));
              } else {
                for (std::uint32_t k = 0; k < count; ++k) Put16(file, word(k));
              }
              x += count;
            }
          }
          const std::string path = dir.Path("sixteen.tga");
          WriteFileBytes(path, file);
          std::int16_t rc;
          std::uint16_t bits;
          const Picture ours = Decode(path, rc, bits);
          ASSERT_EQ(rc, IMG_OK);
          Picture theirs;
          ASSERT_TRUE(ToolDecode(decoder, path, theirs)) << decoder;
          EXPECT_TRUE(SameFiveBitColours(ours, theirs))
              << decoder << " type " << int(type) << " depth " << int(depth) << " descriptor "
              << int(descriptor) << ": " << Describe(ours, theirs);
        }
      }
    }
  }
}

// ImageMagick writes palette bitmaps run-length compressed unless told otherwise: refused.
TEST_F(Interop, CompressedToolBitmapsAreRefused) {
  if (!HaveTool("convert")) GTEST_SKIP() << "convert is not installed";
  const std::string in = dir.Path("in.ppm");
  WritePnm(in, FewColours(37, 23), false);
  for (const char* command : {"convert {in} -type Palette -compress RLE BMP3:{out}",
                              "convert {in} -type Palette -colors 16 -compress RLE BMP3:{out}"}) {
    const std::string out = dir.Path("rle.bmp");
    ASSERT_TRUE(RunShell(Replace(Replace(command, "{in}", Quote(in)), "{out}", Quote(out))));
    const Bytes bytes = ReadFileBytes(out);
    ASSERT_GE(bytes.size(), 54u);
    ASSERT_NE(ReadLE32(&bytes[30]), 0u) << "not compressed: " << command;
    ImageDescriptor d{};
    EXPECT_EQ(ReadImageInfo(d, out.c_str()), IMG_ERR_FORMAT) << command;
    EXPECT_EQ(LoadImage(d, out.c_str()), IMG_ERR_FORMAT) << command;
  }
}

// Our files decoded by the tools.
struct OurCase {
  const char* Name;
  const char* Extension;
  int Bits;
  const char* Decoder;
};

void PrintTo(const OurCase& c, std::ostream* os) {
  *os << c.Name;
}

class OurFiles : public Interop, public ::testing::WithParamInterface<OurCase> {};

TEST_P(OurFiles, DecodeInTheTools) {
  const OurCase& c = GetParam();
  if (!HaveTool(c.Decoder)) GTEST_SKIP() << c.Decoder << " is not installed";
  for (auto [w, h] : {std::pair{37u, 23u}, std::pair{1u, 1u}, std::pair{1024u, 5u}}) {
    const Picture pic = c.Bits == 8 ? MakeGridPicture(w, h) : MakePicture(w, h, w + h);
    const std::string path = dir.Path(std::string("ours") + c.Extension);
    ASSERT_EQ(SavePicture(SaveImage, path, pic, c.Bits), IMG_OK);
    Picture theirs;
    ASSERT_TRUE(ToolDecode(c.Decoder, path, theirs)) << w << "x" << h;
    EXPECT_TRUE(theirs == pic) << w << "x" << h << ": " << Describe(theirs, pic);
  }
}

const OurCase kOurFiles[] = {
    {"tga24_convert", ".tga", 24, "convert"},   {"tga8_convert", ".tga", 8, "convert"},
    {"tga24_tgatoppm", ".tga", 24, "tgatoppm"}, {"tga8_tgatoppm", ".tga", 8, "tgatoppm"},
    {"bmp24_convert", ".bmp", 24, "convert"},   {"bmp8_convert", ".bmp", 8, "convert"},
    {"bmp24_bmptopnm", ".bmp", 24, "bmptopnm"}, {"bmp8_bmptopnm", ".bmp", 8, "bmptopnm"},
};

INSTANTIATE_TEST_SUITE_P(Tools, OurFiles, ::testing::ValuesIn(kOurFiles),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
