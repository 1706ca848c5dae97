// The anaglyph modes through orvanel-cli, against ffmpeg's stereo3d filter where it is installed.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "anaglyph/modes.h"
#include "cli_runner.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit bitmap of pixels (blue, green, red, top row first).
void WriteBmp(const std::string& path, int width, int height, const Bytes& pixels) {
  // Bitmap rows are padded to a multiple of four bytes: 67 pixels take 201 bytes and are stored in
  // 204, while 96 pixels take 288 and need no padding.
  const int rowSize = (width * 3 + 3) / 4 * 4;
  Bytes b(54, 0);
  // Writes the low byte first whatever the byte order of the machine, as the bitmap header
  // requires.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + rowSize * height);
  // The pixels start right after the two headers, 14 + 40 = 54 bytes, because 24-bit pixels need
  // no colour table.
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  b[26] = 1;
  b[28] = 24;
  // A positive height in the header means that the bottom row is stored first, so the rows are
  // written from last to first. Written in order, the picture would be upside down.
  for (int y = height - 1; y >= 0; --y) {
    b.insert(b.end(), pixels.begin() + 3 * width * y, pixels.begin() + 3 * width * (y + 1));
    b.insert(b.end(), rowSize - 3 * width, 0);
  }
  WriteFile(path, b);
}

// Blue, green, red to red, green, blue and back.
Bytes SwapRedBlue(Bytes pixels) {
  // Testing i + 2 against the size keeps the swap inside the buffer for any length: of 7 bytes,
  // the triples at 0 and 3 are swapped and the last byte stays. The argument is a copy, so the
  // caller's eyes keep their order.
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

// The eyes live twice, as pixels in left and right and as left.bmp and right.bmp, and both must
// agree: Ffmpeg reads the members, Convert the files. Noise and PhotoLike set both along with
// width and height, so one of them must run before Ffmpeg. A test that fills the eyes by hand must
// write the bitmaps itself before Convert.
class CliModesTest : public CliTest {
 protected:
  // left.bmp and right.bmp of noise, or the synthetic photo-like pair; their pixels.
  void Noise(int width, int height) {
    // The seed is fixed and mt19937 is defined exactly by the standard, so a failure can be
    // repeated on any machine. One generator runs on through both eyes, which makes them differ.
    std::mt19937 rng(20261224);
    for (Bytes* eye : {&left, &right}) {
      eye->resize(static_cast<std::size_t>(width) * height * 3);
      for (auto& byte : *eye) byte = static_cast<std::uint8_t>(rng());
    }
    WriteBmp(PathOf("left.bmp"), width, height, left);
    WriteBmp(PathOf("right.bmp"), width, height, right);
    // The parameters hide the members of the same name, hence this->.
    this->width = width;
    this->height = height;
  }
  void PhotoLike(int width, int height) {
    // The pair tool writes Targa files. They are decoded and written again as bitmaps so that
    // Convert can use the same two names for either kind of pair.
    MakePair(width, height);
    Picture l, r;
    ASSERT_TRUE(Decode(PathOf("left.tga"), l));
    ASSERT_TRUE(Decode(PathOf("right.tga"), r));
    left = l.pixels;
    right = r.pixels;
    WriteBmp(PathOf("left.bmp"), width, height, left);
    WriteBmp(PathOf("right.bmp"), width, height, right);
    this->width = width;
    this->height = height;
  }

  // ffmpeg's hstack,stereo3d=in=sbsl:out=CODE for every code, fed the eyes as raw RGB, in one run.
  std::vector<Bytes> Ffmpeg() {
    WriteFile(PathOf("left.rgb"), SwapRedBlue(left));
    WriteFile(PathOf("right.rgb"), SwapRedBlue(right));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The stacked picture is split into one copy per code, and the number given to split must
    // equal the number of labels that follow. For code 4 the graph gains
    // ";[s4]stereo3d=in=sbsl:out=arcc[o4]", and the output labelled o4 goes to ff4.rgb.
    std::string graph = "[0][1]hstack,split=" + std::to_string(MODE_CODE_COUNT);
    std::string maps;
    for (int i = 0; i < MODE_CODE_COUNT; ++i) graph += "[s" + std::to_string(i) + "]";
    for (int i = 0; i < MODE_CODE_COUNT; ++i) {
      const std::string n = std::to_string(i);
      graph += ";[s" + n + "]stereo3d=in=sbsl:out=" + ModeCodes[i].Code + "[o" + n + "]";
      maps += " -map '[o" + n + "]' -f rawvideo -pix_fmt rgb24 " + Quote(PathOf("ff" + n + ".rgb"));
    }
    // Raw video has no header, so format and size must be stated in front of each input.
    const std::string input = " -f rawvideo -pix_fmt rgb24 -s " + size + " -i ";
    const RunResult r =
        Shell("ffmpeg -nostdin -v error -y" + input + Quote(PathOf("left.rgb")) + input +
              Quote(PathOf("right.rgb")) + " -filter_complex " + Quote(graph) + maps);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Bytes> outputs;
    for (int i = 0; i < MODE_CODE_COUNT; ++i) {
      const std::string text = ReadText(PathOf("ff" + std::to_string(i) + ".rgb"));
      // Back to blue, green, red, the order of Decode. The outputs stay in the order of ModeCodes,
      // so one index serves both.
      outputs.push_back(SwapRedBlue(Bytes(text.begin(), text.end())));
    }
    return outputs;
  }

  // The anaglyph orvanel-cli makes with the options.
  Bytes Convert(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"convert", PathOf("left.bmp"), PathOf("right.bmp"),
                                          PathOf("out.bmp")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult r = Cli(arguments);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Picture out;
    // An empty result stands for failure, which differs from any real picture in the comparisons.
    if (r.exitCode != 0 || !Decode(PathOf("out.bmp"), out)) return {};
    return out.pixels;
  }

  Bytes left, right;
  int width = 0, height = 0;
};

int LargestDifference(const Bytes& a, const Bytes& b) {
  // 256 is more than two bytes can differ by, so pictures of different sizes exceed any tolerance.
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// Indexed by the Mode and Glasses of a ModeCode, so the order of both lists must follow the values
// of those enumerations.
const char* const MODE_NAMES[] = {"gray", "half-color", "color", "dubois"};
const char* const GLASSES_NAMES[] = {"red-blue", "red-green", "red-cyan", "green-magenta",
                                     "amber-blue"};

TEST_F(CliModesTest, EveryCodeModeAndMatrixMatchesFfmpeg) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // Odd widths reach the kernels' tails; the photo-like pair has smooth areas and edges.
  for (int pair = 0; pair < 2; ++pair) {
    if (pair == 0) {
      Noise(67, 23);
    } else {
      PhotoLike(96, 64);
    }
    // Must come after the pair is made, since it reads the members just set. One run supplies the
    // expected pictures for the codes, the names and the matrices.
    const std::vector<Bytes> ffmpeg = Ffmpeg();
    for (int i = 0; i < MODE_CODE_COUNT; ++i) {
      const ModeCode& code = ModeCodes[i];
      ASSERT_EQ(Convert({"--mode", code.Code}), ffmpeg[i]) << code.Code << " pair " << pair;
      // The same anaglyph by mode and glasses: the matrices exactly, the grey rule (weights
      // 30, 59, 11 in place of 0.299, 0.587, 0.114) within one level.
      const Bytes named =
          Convert({"--mode", MODE_NAMES[code.Mode], "--glasses", GLASSES_NAMES[code.Glasses]});
      if (code.Mode == MODE_GRAY) {
        // The gap is widest for full yellow: 0.89 * 255 = 226.95 with the whole weights against
        // 0.886 * 255 = 225.93.
        EXPECT_LE(LargestDifference(named, ffmpeg[i]), 1) << code.Code << " pair " << pair;
      } else {
        EXPECT_EQ(named, ffmpeg[i]) << code.Code << " pair " << pair;
      }
    }
    // Matrices of one's own: colour red/cyan, and Dubois' red/cyan decimals.
    const int arcc = 4, arcd = 5;
    // The fixed positions 4 and 5 are checked first, so a reordered table stops the test here and
    // does not compare a matrix with the wrong picture.
    ASSERT_STREQ(ModeCodes[arcc].Code, "arcc");
    ASSERT_STREQ(ModeCodes[arcd].Code, "arcd");
    // Nine numbers for the left eye, then nine for the right, in rows for output red, green and
    // blue. The first 1 takes red from the left eye; the other two take green and blue from the
    // right.
    EXPECT_EQ(Convert({"--matrix", "1,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,1"}), ffmpeg[arcc]);
    EXPECT_EQ(Convert({"--matrix",
                       "0.456,0.5,0.176,-0.04,-0.038,-0.016,-0.015,-0.021,-0.005,"
                       "-0.043,-0.088,-0.002,0.378,0.734,-0.018,-0.072,-0.113,1.226"}),
              ffmpeg[arcd]);
  }
}

TEST_F(CliModesTest, ModeOptionsThatDoNotGoTogetherAreUsageErrors) {
  // The eyes are valid, so a refusal can only come from the options.
  Noise(8, 4);
  struct Case {
    std::vector<std::string> options;
    const char* says;
  };
  // Each text in says is the part the message must name. A code such as arcd already settles mode
  // and glasses, hence the clash with --glasses. The first matrix has 17 numbers instead of 18;
  // the second is the accepted colour matrix with 9 as its first number.
  const Case cases[] = {
      {{"--mode", "dubois", "--glasses", "red-blue"}, "red-blue"},
      {{"--mode", "half-color", "--glasses", "red-green"}, "red-green"},
      {{"--mode", "color", "--left", "g"}, "--left"},
      {{"--mode", "arcd", "--weights", "1,1,1"}, "--weights"},
      {{"--mode", "arcd", "--glasses", "red-cyan"}, "--glasses"},
      {{"--mode", "gray", "--glasses", "red-cyan", "--right", "g"}, "--glasses"},
      {{"--mode", "sepia"}, "sepia"},
      {{"--glasses", "blue-red"}, "blue-red"},
      {{"--matrix", "1,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0"}, "--matrix"},
      {{"--matrix", "9,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,1"}, "--matrix"},
      {{"--matrix", "1,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,1", "--mode", "color"}, "--matrix"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"convert", PathOf("left.bmp"), PathOf("right.bmp"),
                                          PathOf("refused.bmp")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult r = Cli(arguments);
    EXPECT_EQ(r.exitCode, 2) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("refused.bmp"))) << c.says;
  }
  // Grey with glasses takes their masks: red-cyan is --left r --right gb.
  EXPECT_EQ(Convert({"--mode", "gray", "--glasses", "red-cyan"}),
            Convert({"--left", "r", "--right", "gb"}));
}

TEST_F(CliModesTest, EightBitOutputOfAMatrixModeIsTheMedianCutOfTheAnaglyph) {
  // Eyes of four colours each: the colour anaglyph has at most 16, which the median cut keeps
  // apart, so every pixel shows its own colour cut to 4 bits.
  const int w = 32, h = 16;
  std::mt19937 rng(5);
  const std::uint8_t levels[4] = {0, 90, 170, 255};
  for (Bytes* eye : {&left, &right}) {
    eye->resize(w * h * 3);
    for (std::size_t p = 0; p < eye->size(); p += 3) {
      // One level fixes all three bytes, so an eye has four colours: 90 gives blue 165, green 90,
      // red 45. The anaglyph takes red from the left and the rest from the right, 4 * 4 = 16
      // colours, and the levels stay distinct when cut to 4 bits.
      const std::uint8_t v = levels[rng() % 4];
      (*eye)[p] = static_cast<std::uint8_t>(255 - v);
      (*eye)[p + 1] = v;
      (*eye)[p + 2] = static_cast<std::uint8_t>(v / 2);
    }
  }
  WriteBmp(PathOf("left.bmp"), w, h, left);
  WriteBmp(PathOf("right.bmp"), w, h, right);
  const Bytes full = Convert({"--mode", "arcc"});
  // With an empty reference the loop below would check nothing and pass.
  ASSERT_FALSE(full.empty());
  for (const char* output : {"eight.bmp", "eight.tga"}) {
    const RunResult r = Cli({"convert", PathOf("left.bmp"), PathOf("right.bmp"), PathOf(output),
                             "--mode", "arcc", "--colors", "256"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture eight;
    ASSERT_TRUE(Decode(PathOf(output), eight));
    // Decode gives three bytes a pixel for palette files too, so only the descriptor shows that
    // the file is 8-bit.
    EXPECT_EQ(eight.descriptor.BitsPerPixel, 8) << output;
    for (std::size_t p = 0; p < full.size(); ++p) {
      // The low four bits are dropped, not rounded: 165 becomes 160.
      ASSERT_EQ(eight.pixels[p], full[p] & 0xF0) << output << " byte " << p;
    }
  }
}

TEST_F(CliModesTest, BatchRunsInTheMode) {
  Noise(24, 10);
  // The copies make a second, identical pair, so both numbered outputs must equal the one expected
  // picture.
  std::filesystem::copy_file(PathOf("left.bmp"), PathOf("left1.bmp"));
  std::filesystem::copy_file(PathOf("right.bmp"), PathOf("right1.bmp"));
  // The reference spells the mode out by name and the batch uses its code, so this also holds the
  // two spellings to the same result with an offset.
  const Bytes expected = Convert({"--mode", "dubois", "--glasses", "amber-blue", "--offset", "4"});
  const RunResult r = Cli({"batch", PathOf("l*.bmp"), PathOf("r*.bmp"), PathOf("out*.bmp"),
                           "--mode", "aybd", "--offset", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"out0000.bmp", "out0001.bmp"}) {
    Picture out;
    ASSERT_TRUE(Decode(PathOf(name), out)) << name;
    EXPECT_EQ(out.pixels, expected) << name;
  }
}

}  // namespace
