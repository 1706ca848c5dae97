// JPEG, PNG and WebP: files made by Pillow, ImageMagick and libwebp's tools decode to the pixels
// Pillow decodes; orvanel-cli makes the anaglyph of them, writes files Pillow reads back, honours
// --resize and the size limits, and refuses damaged and hostile files without writing anything.
// Tests that need Pillow (Debian's /usr/bin/python3 with PIL) or a tool skip without it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anaglyph/generate.h"
#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/jpeg.h"
#include "codecs/png.h"
#include "codecs/webp.h"
#include "image/image_store.h"
#include "image/resample.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps s in single quotes so the shell passes spaces, $ and * through untouched. A single quote
// inside closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Exit code of a shell command whose output goes to out (when given).
int Shell(const std::string& command, std::string* out = nullptr) {
  // The process id keeps test processes that share the temporary directory from overwriting each
  // other's output.
  const std::string file = testing::TempDir() + "/formats-shell-" + std::to_string(getpid());
  // The redirections are appended to the text, so command should be one simple command; with
  // several joined by a semicolon only the last would be captured. Input comes from /dev/null, so
  // a tool that reads it meets the end of the file instead of waiting.
  const int status = std::system((command + " >" + file + " 2>&1 </dev/null").c_str());
  if (out != nullptr) {
    std::ifstream in(file);
    *out = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::remove(file.c_str());
  // A command ended by a signal, or a shell that could not be started, gives -1, which equals
  // neither of the exit codes 0 and 1 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string SCRIPT = std::string(ORVANEL_SOURCE_DIR) + "/tests/codecs/pillow_pictures.py";

bool HavePillow() {
  // The static keeps the first answer, so Python is started for this question once per process,
  // however many tests ask.
  static const bool have = Shell("/usr/bin/python3 -c 'import PIL'") == 0;
  return have;
}
// The name goes to the shell unquoted, so it must be a plain word. The answer is not kept: each
// call starts a shell.
bool HaveTool(const std::string& name) {
  return Shell("command -v " + name) == 0;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before any picture is made; inside a helper it would leave only the helper.
#define REQUIRE_PILLOW() \
  if (!HavePillow()) GTEST_SKIP() << "no Pillow for /usr/bin/python3"

// One picture to make. The tests fill it by position, and the fields stand in the order in which
// MakePictures passes them to the script.
struct Spec {
  std::string Kind;
  int Width, Height, Seed;
  std::string Path;
};
// Makes all the pictures in one run of the script.
void MakePictures(const std::vector<Spec>& specs) {
  std::string command = "/usr/bin/python3 " + Quote(SCRIPT) + " make";
  for (const Spec& s : specs) {
    command += " " + s.Kind + " " + std::to_string(s.Width) + " " + std::to_string(s.Height) + " " +
               std::to_string(s.Seed) + " " + Quote(s.Path);
  }
  std::string out;
  // ASSERT_EQ leaves only this function, and needs it to return void. The calling test runs on
  // after a failure here, so its later steps may fail as well; the script's own message is in this
  // first one.
  ASSERT_EQ(Shell(command, &out), 0) << out;
}
void MakePicture(const std::string& kind, int w, int h, int seed, const std::string& path) {
  MakePictures({{kind, w, h, seed, path}});
}

// A picture as red, green, blue bytes, rows top first.
struct Rgb {
  // Pixels holds Width * Height * 3 bytes without row padding, so pixel (x, y) starts at 3 * (y *
  // Width + x). A picture left at 0 x 0 stands for a failed decoding.
  std::uint32_t Width = 0, Height = 0;
  Bytes Pixels;
};

// Pillow's decodings of the files, in one run of the script.
std::vector<Rgb> PillowDecodeAll(const std::vector<std::string>& paths) {
  std::string command = "/usr/bin/python3 " + Quote(SCRIPT) + " decode";
  // The script gets pairs of arguments: the picture, and the .raw file beside it that is to take
  // the pixels.
  for (const std::string& path : paths) command += " " + Quote(path) + " " + Quote(path + ".raw");
  // There is one entry per path, in the same order, even when the script fails; callers can index
  // the result and then find empty pictures.
  std::vector<Rgb> pictures(paths.size());
  std::string out;
  if (Shell(command, &out) != 0) {
    ADD_FAILURE() << "Pillow cannot decode them: " << out;
    return pictures;
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Rgb& rgb = pictures[i];
    const std::string raw = paths[i] + ".raw";
    std::ifstream in(raw, std::ios::binary);
    in >> rgb.Width >> rgb.Height;
    // The raw file starts with width and height as text and one separator byte, dropped here.
    // Skipping white space instead would also swallow leading pixel bytes with values such as 10
    // or 32.
    in.get();
    // Stream buffer iterators hand over the bytes as they are; reading with >> would lose those
    // that look like white space.
    rgb.Pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    EXPECT_EQ(rgb.Pixels.size(), std::size_t{rgb.Width} * rgb.Height * 3) << paths[i];
  }
  return pictures;
}
Rgb PillowDecode(const std::string& path) {
  return PillowDecodeAll({path})[0];
}

// Asks the script for one fact about a file and trims the end of the answer so that tests can
// compare it exactly. The exit code is not looked at: if the script fails, its error text is
// returned and shows up in the failed comparison.
std::string PillowSays(const std::string& what, const std::string& path) {
  std::string out;
  Shell("/usr/bin/python3 " + Quote(SCRIPT) + " " + what + " " + Quote(path), &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The two steps of reading one format: Info fills the descriptor from the header, Load delivers
// the pixels.
struct Codec {
  std::int16_t (*Info)(ImageDescriptor&, const char*);
  std::int16_t (*Load)(ImageDescriptor&, const char*);
};
Codec CodecFor(const std::string& path) {
  const std::string ext = path.substr(path.rfind('.'));
  if (ext == ".png") return {ReadPngInfo, LoadPng};
  if (ext == ".webp") return {ReadWebpInfo, LoadWebp};
  return {ReadJpegInfo, LoadJpeg};
}

// Our decoding through the program's road: read info, a slot's block, load through PutRow.
Rgb OurDecode(const std::string& path, std::int16_t* result = nullptr) {
  ResetImageStore();
  // GetRow takes no slot argument, so the current slot has to be the one whose descriptor is
  // filled here.
  CurrentSlot = SLOT_LEFT;
  ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
  const Codec codec = CodecFor(path);
  // The order matters: Info sets the size, AllocSlotPixels makes a block for that size, and only
  // then can Load send rows to the sink.
  std::int16_t r = codec.Info(d, path.c_str());
  Rgb rgb;
  if (r == IMG_OK) {
    EXPECT_TRUE(AllocSlotPixels(d));
    d.Sink = PutRow;
    r = codec.Load(d, path.c_str());
  }
  if (result != nullptr) *result = r;
  // The store is emptied on this path too, so a failed decoding leaves nothing for the next one.
  // The empty picture returned differs in size from any real one.
  if (r != IMG_OK) {
    ResetImageStore();
    return rgb;
  }
  rgb.Width = d.Width;
  rgb.Height = d.Height;
  Bytes row(SlotStride(d.Width) + 4);
  for (std::uint32_t y = 0; y < d.Height; ++y) {
    GetRow(row.data(), static_cast<std::uint16_t>(y));
    for (std::uint32_t x = 0; x < d.Width; ++x) {
      // Slot rows are stored blue, green, red; they are turned round here to match Pillow's order.
      rgb.Pixels.push_back(row[3 * x + 2]);
      rgb.Pixels.push_back(row[3 * x + 1]);
      rgb.Pixels.push_back(row[3 * x]);
    }
  }
  ResetImageStore();
  return rgb;
}

// The largest difference of one channel, or 999 when the sizes differ.
int MaxDifference(const Rgb& a, const Rgb& b) {
  // 999 is beyond any tolerance, as one channel can differ by 255 at most. Two empty pictures
  // compare as equal, so a failed decoding has to be caught by its own check.
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size()) return 999;
  int worst = 0;
  for (std::size_t i = 0; i < a.Pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int{a.Pixels[i]} - int{b.Pixels[i]}));
  }
  return worst;
}

// The image store, codec options, conversion settings and width limit are shared by the whole
// process, so they are reset before each test; what one test changes must not reach the next. The
// command line tests use the same fixture, mostly for its directory.
class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImageStore();
    ResetCodecOptions();
    ResetConversionSettings();
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
  }
  void TearDown() override {
    ResetImageStore();
    ResetCodecOptions();
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
  }
  std::string PathOf(const std::string& name) const { return dir.Path(name); }
  testsupport::TempDir dir;
};

// Every kind of file the issue lists, made by Pillow: our pixels are Pillow's.
TEST_F(FormatsTest, PillowFilesDecodeToPillowsPixels) {
  REQUIRE_PILLOW();
  struct Case {
    const char* kind;
    const char* file;
    int tolerance;
  };
  // JPEG decoders may round differently, hence a tolerance of 3 levels; PNG and WebP, lossy WebP
  // included, must match exactly. Orientations 5 to 8 turn 37 x 23 into 23 x 37, so a missed
  // rotation gives 999 from MaxDifference.
  const Case cases[] = {
      {"jpeg444", "a.jpg", 3},
      {"jpeg420", "b.jpeg", 3},
      {"jpegprogressive", "c.jpe", 3},
      {"jpeggrey", "d.jpg", 3},
      {"jpegorientation3", "o3.jpg", 3},
      {"jpegorientation6", "o6.jpg", 3},
      {"jpegorientation8", "o8.jpg", 3},
      {"jpegorientation5", "o5.jpg", 3},
      {"jpegorientation2", "o2.jpg", 3},
      {"jpegorientation4", "o4.jpg", 3},
      {"jpegorientation7", "o7.jpg", 3},
      {"pngrgb", "e.png", 0},
      {"pngrgba", "f.png", 0},
      {"pnggrey", "g.png", 0},
      {"pnggreyalpha", "h.png", 0},
      {"pngpalette", "i.png", 0},
      {"pngpalettetransparent", "j.png", 0},
      {"pngbilevel", "k.png", 0},
      {"pnggrey16", "l.png", 0},
      {"pnginterlaced", "m.png", 0},
      {"webplossless", "n.webp", 0},
      {"webplossy", "p.webp", 0},
      {"webpalpha", "q.webp", 0},
      {"webpanimated", "r.webp", 0},
  };
  std::vector<Spec> specs;
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    // Odd sizes: partial chroma blocks, rows not a multiple of 4 bytes.
    specs.push_back({c.kind, 37, 23, 5, PathOf(c.file)});
    paths.push_back(PathOf(c.file));
  }
  // All files are made in one run of Python and decoded in a second. cases, specs, paths and
  // pillow share one index, so they must be filled in the same order.
  MakePictures(specs);
  const std::vector<Rgb> pillow = PillowDecodeAll(paths);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::int16_t result = 0;
    const Rgb ours = OurDecode(paths[i], &result);
    // The result is checked apart from the pixels so that a refusal is reported with the codec's
    // reason, not just as a difference of 999.
    EXPECT_EQ(result, IMG_OK) << cases[i].kind << ": " << CodecProblem();
    EXPECT_LE(MaxDifference(ours, pillow[i]), cases[i].tolerance) << cases[i].kind;
  }
}

// ImageMagick and libwebp's own tools write these differently from Pillow.
TEST_F(FormatsTest, ImageMagickAndWebpToolFilesDecodeToPillowsPixels) {
  REQUIRE_PILLOW();
  if (!HaveTool("convert")) GTEST_SKIP() << "no ImageMagick";
  MakePicture("pngrgb", 41, 29, 2, PathOf("source.png"));
  const std::string src = Quote(PathOf("source.png"));
  struct Case {
    // Ends where the output name is to follow. After "PNG8:" there is no space on purpose: the
    // shell joins the prefix and the quoted path into one argument.
    std::string command;
    const char* file;
    int tolerance;
  };
  const std::vector<Case> cases = {
      {"convert " + src + " -sampling-factor 1x1 -quality 93 ", "im444.jpg", 3},
      {"convert " + src + " -sampling-factor 2x2 -quality 85 ", "im420.jpg", 3},
      {"convert " + src + " -sampling-factor 2x1 -interlace JPEG ", "improg.jpg", 3},
      {"convert " + src + " -colorspace Gray ", "imgrey.jpg", 3},
      {"convert " + src + " ", "imrgb.png", 0},
      {"convert " + src + " -alpha set -channel A -evaluate set 40% +channel ", "imrgba.png", 0},
      {"convert " + src + " -colorspace Gray -define png:color-type=0 ", "imgrey.png", 0},
      {"convert " + src + " -colorspace Gray -alpha set -define png:color-type=4 ", "imla.png", 0},
      {"convert " + src + " -colors 100 PNG8:", "impal.png", 0},
      {"convert " + src + " -depth 16 ", "im16.png", 0},
      {"convert " + src + " -colorspace Gray -depth 16 -define png:color-type=0 ", "imgrey16.png",
       0},
      {"convert " + src + " -interlace PNG ", "iminterlaced.png", 0},
      {"cwebp -quiet -lossless " + src + " -o ", "cw-lossless.webp", 0},
      {"cwebp -quiet -q 70 " + src + " -o ", "cw-lossy.webp", 0},
  };
  // Points into cases, which is const and so never moves its elements. made and paths grow
  // together and keep a common index even when cases are left out.
  std::vector<const Case*> made;
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    // Without cwebp only its two cases are dropped; the ImageMagick ones still run.
    if (c.command.rfind("cwebp", 0) == 0 && !HaveTool("cwebp")) continue;
    ASSERT_EQ(Shell(c.command + Quote(PathOf(c.file))), 0) << c.command;
    made.push_back(&c);
    paths.push_back(PathOf(c.file));
  }
  const std::vector<Rgb> pillow = PillowDecodeAll(paths);
  for (std::size_t i = 0; i < made.size(); ++i) {
    std::int16_t result = 0;
    const Rgb ours = OurDecode(paths[i], &result);
    EXPECT_EQ(result, IMG_OK) << made[i]->file << ": " << CodecProblem();
    EXPECT_LE(MaxDifference(ours, pillow[i]), made[i]->tolerance) << made[i]->file;
  }
}

TEST_F(FormatsTest, CmykJpegIsRefusedSayingSo) {
  REQUIRE_PILLOW();
  MakePicture("jpegcmyk", 16, 16, 1, PathOf("cmyk.jpg"));
  // A descriptor outside the store is enough here, because reading the info needs no pixel block.
  ImageDescriptor d{};
  EXPECT_EQ(ReadJpegInfo(d, PathOf("cmyk.jpg").c_str()), IMG_ERR_FORMAT);
  EXPECT_NE(CodecProblem().find("CMYK"), std::string::npos) << CodecProblem();
}

// The desktop program keeps 1024; a program that raises the limit reads wider pictures. A
// header over the limit is refused by read-info, before any block exists, naming the size.
TEST_F(FormatsTest, WidthLimitAndHostileHeaders) {
  REQUIRE_PILLOW();
  // 1025 is one more than the desktop limit of 1024. The hostile kinds are given zeros for their
  // size, since the size that counts is the one in their headers, 60000 x 60000.
  MakePictures({{"pngrgb", 1025, 2, 1, PathOf("wide.png")},
                {"jpeg420", 1025, 2, 1, PathOf("wide.jpg")},
                {"webplossless", 1025, 2, 1, PathOf("wide.webp")},
                {"pnghostile", 0, 0, 0, PathOf("pnghostile.png")},
                {"jpeghostile", 0, 0, 0, PathOf("jpeghostile.jpg")},
                {"webphostile", 0, 0, 0, PathOf("webphostile.webp")}});
  for (const char* name : {"wide.png", "wide.jpg", "wide.webp"}) {
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
    ImageDescriptor d{};
    // The same file is tried under both limits: refused at the small one, decoded at the large
    // one, so it is the limit that refuses it and not the file's content.
    EXPECT_EQ(CodecFor(name).Info(d, PathOf(name).c_str()), IMG_ERR_NOMEM) << name;
    EXPECT_NE(CodecProblem().find("1025 x 2"), std::string::npos) << CodecProblem();
    SetImageWidthLimit(LARGE_IMAGE_WIDTH);
    // A failed decoding returns width 0, so this also catches an error from OurDecode.
    EXPECT_EQ(OurDecode(PathOf(name)).Width, 1025u) << name;
  }
  // Even the larger limit must refuse these headers.
  SetImageWidthLimit(LARGE_IMAGE_WIDTH);
  for (const char* kind : {"pnghostile", "jpeghostile", "webphostile"}) {
    // The first letter of the kind gives the extension, which CodecFor then uses to choose the
    // reader.
    const std::string path = PathOf(std::string(kind) + (kind[0] == 'p'   ? ".png"
                                                         : kind[0] == 'j' ? ".jpg"
                                                                          : ".webp"));
    // Counted before the call and compared after it: a refused header must not leave a block
    // allocated.
    const long blocks = MemBlocksOutstanding();
    ImageDescriptor d{};
    EXPECT_EQ(CodecFor(path).Info(d, path.c_str()), IMG_ERR_NOMEM) << kind;
    EXPECT_NE(CodecProblem().find("60000 x 60000"), std::string::npos) << CodecProblem();
    EXPECT_EQ(MemBlocksOutstanding(), blocks);
  }
}

// Reducing averages areas: 4 x 4 blocks of one colour each become exactly that colour, and a
// reduction by 4 of fine detail gives the block means (a cubic filter would mix in neighbours).
TEST_F(FormatsTest, ReducingAveragesAreas) {
  REQUIRE_PILLOW();
  MakePicture("pngrgb", 64, 48, 9, PathOf("fine.png"));
  // Taken first, because OurDecode empties the store before it returns. The picture is then loaded
  // again below and stays in the slot for ResampleSlot.
  const Rgb full = OurDecode(PathOf("fine.png"));
  ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
  CurrentSlot = SLOT_LEFT;
  ASSERT_EQ(ReadPngInfo(d, PathOf("fine.png").c_str()), IMG_OK);
  ASSERT_TRUE(AllocSlotPixels(d));
  d.Sink = PutRow;
  ASSERT_EQ(LoadPng(d, PathOf("fine.png").c_str()), IMG_OK);
  // 64 x 48 to 16 x 12 is a reduction by exactly 4 both ways, so each result pixel covers 16 whole
  // source pixels. d refers to the slot's own descriptor and shows the new size afterwards.
  ASSERT_EQ(ResampleSlot(16, 12), IMG_OK);
  EXPECT_EQ(d.Width, 16);
  EXPECT_EQ(d.Height, 12);
  Bytes row(SlotStride(16) + 4);
  int worst = 0;
  for (std::uint32_t y = 0; y < 12; ++y) {
    GetRow(row.data(), static_cast<std::uint16_t>(y));
    for (std::uint32_t x = 0; x < 16; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (std::uint32_t j = 0; j < 4; ++j) {
          for (std::uint32_t i = 0; i < 4; ++i) {
            // For x = 2, y = 1, i = 1, j = 3 this is column 9 of row 7 in the full picture, 64
            // pixels to a row.
            sum += full.Pixels[3 * ((4 * y + j) * 64 + 4 * x + i) + c];
          }
        }
        // The slot row has blue first and full has red first, hence 2 - c.
        const int got = row[3 * x + 2 - c];
        // Comparing 16 times the result with the sum avoids rounding the mean. With a sum of 1608
        // (mean 100.5), both 100 and 101 are off by 8; a whole level is 16.
        worst = std::max(worst, std::abs(got * 16 - sum));
      }
    }
  }
  // Within one level of the mean.
  EXPECT_LE(worst, 16);
}

// The library decodes at 1/2, 1/4 or 1/8 when that still covers the size asked for.
TEST_F(FormatsTest, JpegDecodesAtTheScaleClosestAboveTheRequestedSize) {
  REQUIRE_PILLOW();
  MakePicture("jpegorientation6", 160, 120, 1, PathOf("p.jpg"));  // upright: 120 x 160
  struct Case {
    std::uint16_t w, h;
    std::uint16_t gotW, gotH;
  };
  // The size asked for applies to the upright picture, and 0 leaves that side free. Width 15 is
  // met by 1/8 (15 x 20); 16 is just too wide for that, so 1/4 gives 30 x 40; 31 needs 1/2 and 61
  // the full size. Asking for 240 also gives the full size, as decoding does not enlarge.
  const Case cases[] = {
      {0, 0, 120, 160}, {15, 0, 15, 20}, {16, 0, 30, 40},   {30, 40, 30, 40},
      {31, 0, 60, 80},  {0, 80, 60, 80}, {61, 0, 120, 160}, {240, 0, 120, 160},
  };
  for (const Case& c : cases) {
    // The options are global, so they act on ReadJpegInfo here and on OurDecode below. Both fields
    // are set each time, so nothing remains from the case before.
    CodecOptions.ResizeWidth = c.w;
    CodecOptions.ResizeHeight = c.h;
    ImageDescriptor d{};
    ASSERT_EQ(ReadJpegInfo(d, PathOf("p.jpg").c_str()), IMG_OK);
    EXPECT_EQ(d.Width, c.gotW) << c.w << "x" << c.h;
    EXPECT_EQ(d.Height, c.gotH) << c.w << "x" << c.h;
    // The size announced by read-info must be the size decoded, because the slot's block is
    // allocated from it.
    const Rgb ours = OurDecode(PathOf("p.jpg"));
    EXPECT_EQ(ours.Width, c.gotW);
    EXPECT_EQ(ours.Height, c.gotH);
  }
}

}  // namespace

namespace {

// orvanel-cli as a user runs it.
struct CliRun {
  // -1 when the program was ended by a signal, so a crash is not taken for the ordinary failure
  // code 1.
  int Exit;
  std::string Output;
};
// Arguments are quoted one by one, so patterns such as L* reach the program unexpanded. It runs as
// its own process: options and limits set in this test process do not affect it.
CliRun Cli(const std::vector<std::string>& arguments) {
  std::string line = Quote(ORVANEL_CLI);
  for (const std::string& a : arguments) line += " " + Quote(a);
  CliRun run;
  run.Exit = Shell(line, &run.Output);
  return run;
}

// The anaglyph of two pictures under the default settings, by the engine's pixel rule.
Rgb Anaglyph(const Rgb& left, const Rgb& right) {
  // Rows are computed from the global settings, so they are put back to the defaults first,
  // whatever ran before.
  ResetConversionSettings();
  Rgb out;
  // The result covers only the area both pictures have; columns and rows beyond the smaller size
  // are left out.
  out.Width = std::min(left.Width, right.Width);
  out.Height = std::min(left.Height, right.Height);
  Bytes l(out.Width * 3), r(out.Width * 3), a(out.Width * 3);
  for (std::uint32_t y = 0; y < out.Height; ++y) {
    for (std::uint32_t x = 0; x < out.Width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Each picture is indexed with its own width, which may be larger than the result's. 2 - c
        // turns red, green, blue into the blue-first rows that ComputeAnaglyphRow is given; the
        // loop after it turns the result back.
        l[3 * x + c] = left.Pixels[3 * (y * left.Width + x) + 2 - c];
        r[3 * x + c] = right.Pixels[3 * (y * right.Width + x) + 2 - c];
      }
    }
    ComputeAnaglyphRow(l.data(), r.data(), a.data(), out.Width);
    for (std::uint32_t x = 0; x < out.Width; ++x) {
      for (int c = 2; c >= 0; --c) out.Pixels.push_back(a[3 * x + c]);
    }
  }
  return out;
}

using FormatsCliTest = FormatsTest;

TEST_F(FormatsCliTest, AnaglyphOfEveryKindIsTheGreyRuleOfPillowsPixels) {
  REQUIRE_PILLOW();
  struct Case {
    const char *leftKind, *left, *rightKind, *right;
    int tolerance;
  };
  const Case cases[] = {
      {"jpeg420", "l.jpg", "jpeg444", "r.jpeg", 3},
      {"jpegprogressive", "l.jpg", "jpeggrey", "r.jpg", 3},
      {"jpegorientation6", "l.jpg", "jpegorientation8", "r.jpg", 3},
      {"jpegorientation3", "l.jpg", "pngrgb", "r.png", 3},
      {"pngpalette", "l.png", "webplossless", "r.webp", 0},
      {"pnggrey16", "l.png", "pngrgba", "r.png", 0},
      {"pnginterlaced", "l.png", "pnggreyalpha", "r.png", 0},
      {"webpanimated", "l.webp", "webpalpha", "r.webp", 0},
  };
  std::vector<Spec> specs;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // File names repeat between cases, so the index in front keeps them apart: 0l.jpg, 1l.jpg.
    const std::string n = std::to_string(i);
    // Square pictures keep their size under orientations 6 and 8, so the two eyes always match.
    specs.push_back({c.leftKind, 45, 45, 1, PathOf(n + c.left)});
    specs.push_back({c.rightKind, 45, 45, 2, PathOf(n + c.right)});
    // specs holds two entries per case and paths three: left, right and output at 3 * i, 3 * i + 1
    // and 3 * i + 2. MakePictures sees only specs, so the output is left for the program to write.
    paths.insert(paths.end(), {specs[2 * i].Path, specs[2 * i + 1].Path, PathOf(n + "out.png")});
  }
  MakePictures(specs);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CliRun run = Cli({"convert", paths[3 * i], paths[3 * i + 1], paths[3 * i + 2]});
    ASSERT_EQ(run.Exit, 0) << run.Output;
  }
  const std::vector<Rgb> pillow = PillowDecodeAll(paths);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The expected picture is built from Pillow's decoding of the eyes, not ours, so an error in
    // our readers cannot cancel itself out.
    const Rgb expected = Anaglyph(pillow[3 * i], pillow[3 * i + 1]);
    EXPECT_LE(MaxDifference(pillow[3 * i + 2], expected), cases[i].tolerance)
        << cases[i].leftKind << " + " << cases[i].rightKind;
  }
}

TEST_F(FormatsCliTest, OurFilesOpenInPillowWithTheExpectedPixels) {
  REQUIRE_PILLOW();
  MakePictures({{"pngrgb", 50, 30, 1, PathOf("l.png")}, {"pngrgb", 50, 30, 2, PathOf("r.png")}});
  const std::vector<Rgb> eyes = PillowDecodeAll({PathOf("l.png"), PathOf("r.png")});
  const Rgb expected = Anaglyph(eyes[0], eyes[1]);
  // Converts the same two eyes each time; only the output name, whose extension selects the
  // format, and the options change.
  auto convert = [&](const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> a{"convert", PathOf("l.png"), PathOf("r.png"), PathOf(out)};
    a.insert(a.end(), options.begin(), options.end());
    const CliRun run = Cli(a);
    EXPECT_EQ(run.Exit, 0) << out << ": " << run.Output;
  };

  convert("out.png", {});
  EXPECT_EQ(PillowSays("mode", PathOf("out.png")), "PNG RGB");
  EXPECT_EQ(MaxDifference(PillowDecode(PathOf("out.png")), expected), 0);

  // 8 bits: the grid palette's colour of each pixel's index.
  convert("out8.png", {"--colors", "256"});
  EXPECT_EQ(PillowSays("mode", PathOf("out8.png")), "PNG P");
  // Only the descriptor's palette is used, to work out what the 8 bit file should show.
  ImageDescriptor palette{};
  BuildGridPalette(palette, CHANNEL_RED, CHANNEL_BLUE);
  Rgb indexed = expected;
  for (std::size_t i = 0; i < indexed.Pixels.size(); i += 3) {
    // GridIndex is given blue first, while expected has red first.
    const std::uint8_t bgr[3] = {expected.Pixels[i + 2], expected.Pixels[i + 1],
                                 expected.Pixels[i]};
    const PaletteEntry& e = palette.Palette[GridIndex(bgr, CHANNEL_RED, CHANNEL_BLUE)];
    indexed.Pixels[i] = e.Red;
    indexed.Pixels[i + 1] = e.Green;
    indexed.Pixels[i + 2] = e.Blue;
  }
  EXPECT_EQ(MaxDifference(PillowDecode(PathOf("out8.png")), indexed), 0);

  // 4:4:4 keeps the colour edges: close to the anaglyph everywhere.
  convert("out.jpg", {});
  // 0 is Pillow's number for 4:4:4, that is, no chroma subsampling.
  EXPECT_EQ(PillowSays("sampling", PathOf("out.jpg")), "0");
  const Rgb jpeg = PillowDecode(PathOf("out.jpg"));
  ASSERT_EQ(jpeg.Pixels.size(), expected.Pixels.size());
  long total = 0;
  for (std::size_t i = 0; i < jpeg.Pixels.size(); ++i) {
    total += std::abs(int{jpeg.Pixels[i]} - int{expected.Pixels[i]});
  }
  // JPEG is lossy, so the mean difference over all channel values is limited, not the largest one.
  EXPECT_LT(static_cast<double>(total) / static_cast<double>(jpeg.Pixels.size()), 2.0);
  convert("low.jpg", {"--quality", "30"});
  EXPECT_LT(std::filesystem::file_size(PathOf("low.jpg")),
            std::filesystem::file_size(PathOf("out.jpg")));

  convert("out.webp", {});
  EXPECT_EQ(PillowSays("mode", PathOf("out.webp")), "WEBP RGB");
  EXPECT_EQ(MaxDifference(PillowDecode(PathOf("out.webp")), expected), 0);
  // --quality makes it lossy: a "VP8 " bit stream instead of the lossless "VP8L".
  convert("lossy.webp", {"--quality", "80"});
  const Bytes lossy = testsupport::ReadFileBytes(PathOf("lossy.webp"));
  // The RIFF header takes 12 bytes and the first chunk's name the next 4, so 16 bytes must be
  // there before they are read.
  ASSERT_GE(lossy.size(), 16u);
  EXPECT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
}

TEST_F(FormatsCliTest, LargePairConvertsAndResizeGivesTheSizesItNames) {
  REQUIRE_PILLOW();
  MakePictures(
      {{"jpeg420", 4000, 3000, 1, PathOf("l.jpg")}, {"jpeg420", 4000, 3000, 2, PathOf("r.jpg")}});
  struct Case {
    const char* output;
    const char* resize;
    const char* size;
  };
  // A side that is 0 or left out follows from the shape of the picture: 1024 wide gives 3000 *
  // 1024 / 4000 = 768 high, and 600 high gives 800 wide.
  const Case cases[] = {
      {"big.jpg", nullptr, "4000x3000"},  {"big.tga", nullptr, "4000x3000"},
      {"a.png", "1024x0", "1024x768"},    {"b.jpg", "x600", "800x600"},
      {"c.webp", "1000x750", "1000x750"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> a{"convert", PathOf("l.jpg"), PathOf("r.jpg"), PathOf(c.output)};
    if (c.resize != nullptr) a.insert(a.end(), {"--resize", c.resize});
    const CliRun run = Cli(a);
    ASSERT_EQ(run.Exit, 0) << run.Output;
    const CliRun info = Cli({"info", PathOf(c.output)});
    // The spaces on both sides make the match exact; without them 800x600 would also be found in
    // 1800x6000.
    EXPECT_NE(info.Output.find(std::string(" ") + c.size + " "), std::string::npos)
        << c.output << ": " << info.Output;
  }
}

// A pair large enough to be decoded side by side in bands (on 8 threads, however many processors
// there are) gives the anaglyph of the pixels Pillow decodes exactly (as Targa eyes, which take no
// JPEG road), and a damaged eye of it is named.
TEST_F(FormatsCliTest, LargePairOnThreadsIsThePairOfItsPixelsAndNamesADamagedEye) {
  REQUIRE_PILLOW();
  MakePictures(
      {{"jpeg420", 2000, 1200, 1, PathOf("l.jpg")}, {"jpeg444", 2000, 1200, 2, PathOf("r.jpg")}});
  // sys.argv[0] is "-c", so the odd arguments are the sources and the even ones the Targa files to
  // write, taken in pairs.
  ASSERT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; import sys; "
                  "[Image.open(a).save(b) for a, b in zip(sys.argv[1::2], sys.argv[2::2])]\" " +
                  Quote(PathOf("l.jpg")) + " " + Quote(PathOf("l.tga")) + " " +
                  Quote(PathOf("r.jpg")) + " " + Quote(PathOf("r.tga"))),
            0);
  ASSERT_EQ(
      Cli({"convert", PathOf("l.jpg"), PathOf("r.jpg"), PathOf("jpeg.tga"), "--threads", "8"}).Exit,
      0);
  ASSERT_EQ(
      Cli({"convert", PathOf("l.tga"), PathOf("r.tga"), PathOf("targa.tga"), "--threads", "8"})
          .Exit,
      0);
  // Compares whole files with no tolerance: a single pixel that differed between the banded JPEG
  // road and the Targa road would fail.
  EXPECT_TRUE(testsupport::ReadFileBytes(PathOf("jpeg.tga")) ==
              testsupport::ReadFileBytes(PathOf("targa.tga")));
  // To a JPEG, stripes are generated as the eyes' rows arrive: the same file as from the eyes
  // as Targa, whatever the rule.
  const std::vector<std::vector<std::string>> options = {
      {}, {"--mode", "dubois"}, {"--ghost", "4,6"}, {"--offset", "-31"}, {"--offset", "50"}};
  for (const std::vector<std::string>& extra : options) {
    std::vector<std::string> fromJpeg{"convert",          PathOf("l.jpg"), PathOf("r.jpg"),
                                      PathOf("jpeg.jpg"), "--threads",     "8"};
    std::vector<std::string> fromTarga{"convert",           PathOf("l.tga"), PathOf("r.tga"),
                                       PathOf("targa.jpg"), "--threads",     "8"};
    // The same extra options go to both commands, so the kind of eye file is the only difference
    // between the two outputs.
    fromJpeg.insert(fromJpeg.end(), extra.begin(), extra.end());
    fromTarga.insert(fromTarga.end(), extra.begin(), extra.end());
    ASSERT_EQ(Cli(fromJpeg).Exit, 0);
    ASSERT_EQ(Cli(fromTarga).Exit, 0);
    EXPECT_TRUE(testsupport::ReadFileBytes(PathOf("jpeg.jpg")) ==
                testsupport::ReadFileBytes(PathOf("targa.jpg")))
        << (extra.empty() ? "" : extra[0]);
  }

  // A damaged eye: named, and an output there before is left as it was. The damage is either
  // a cut, or junk after the last row, which only reading on to the end marker finds: by then
  // every row of that eye is in, and the anaglyph must still not be published. With junk in
  // both eyes, the eye whose rows come in last is always one whose verdict comes later still.
  const Bytes before{'o', 'l', 'd'};
  // Kept in memory because damage() overwrites the files on disk; each round builds its damage
  // from these and restores from them at the end.
  const Bytes wholeLeft = testsupport::ReadFileBytes(PathOf("l.jpg"));
  const Bytes wholeRight = testsupport::ReadFileBytes(PathOf("r.jpg"));
  const auto damage = [&](const char* eye, bool junk) {
    const Bytes& whole = std::string(eye) == "l.jpg" ? wholeLeft : wholeRight;
    // Drops the last two bytes, the JPEG end marker, so that junk can go in front of it.
    Bytes bytes(whole.begin(), whole.end() - 2);
    if (junk) {
      // 16 MiB of filler, after which the end marker is put back.
      bytes.insert(bytes.end(), std::size_t{16} << 20, 'x');
      bytes.insert(bytes.end(), whole.end() - 2, whole.end());
    } else {
      // Keeps two thirds of the original length: a file of 300 bytes is cut to 200.
      bytes.resize(whole.size() * 2 / 3);
    }
    testsupport::WriteFileBytes(PathOf(eye), bytes);
  };
  struct Damage {
    std::vector<const char*> eyes;  // the first is the one named
    bool junk;
  };
  const Damage damages[] = {{{"l.jpg"}, false},
                            {{"r.jpg"}, false},
                            {{"l.jpg"}, true},
                            {{"r.jpg"}, true},
                            {{"l.jpg", "r.jpg"}, true}};
  for (const Damage& d : damages) {
    for (const char* eye : d.eyes) damage(eye, d.junk);
    const std::string what = std::string(d.eyes.size() == 2 ? "both eyes" : d.eyes[0]) +
                             (d.junk ? ", junk after the last row" : ", cut");
    // new.jpg does not exist beforehand and must not appear; old.jpg is given known content before
    // the run and must keep it.
    for (const char* out : {"new.jpg", "old.jpg"}) {
      if (std::string(out) == "old.jpg") testsupport::WriteFileBytes(PathOf(out), before);
      const CliRun run =
          Cli({"convert", PathOf("l.jpg"), PathOf("r.jpg"), PathOf(out), "--threads", "8"});
      EXPECT_EQ(run.Exit, 1) << what << ": " << run.Output;
      // The full path with a colon ties the message to the damaged eye. When both are damaged, the
      // left one must be named.
      EXPECT_NE(run.Output.find(PathOf(d.eyes[0]) + ": "), std::string::npos) << run.Output;
      EXPECT_NE(run.Output.find("Error reading file"), std::string::npos) << run.Output;
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("new.jpg"))) << what;
    EXPECT_TRUE(testsupport::ReadFileBytes(PathOf("old.jpg")) == before) << what;
    // Both eyes are restored, so the next round has only its own damage.
    testsupport::WriteFileBytes(PathOf("l.jpg"), wholeLeft);
    testsupport::WriteFileBytes(PathOf("r.jpg"), wholeRight);
  }
}

TEST_F(FormatsCliTest, DamagedAndHostileFilesFailWithNothingWritten) {
  REQUIRE_PILLOW();
  struct Case {
    const char* kind;  // a picture kind, or "cut:<kind>" for its first half
    const char* file;
    const char* cause;
  };
  // The cause is text the program's message must contain, so a file refused for another reason
  // fails the test.
  const Case cases[] = {
      {"cut:jpeg420", "cut.jpg", "Error reading file"},
      {"cut:pngrgb", "cut.png", "Error reading file"},
      {"cut:webplossless", "cut.webp", "Error"},
      {"jpegcorrupt", "corrupt.jpg", "Error reading file"},
      {"pngbadcrc", "badcrc.png", "CRC"},
      {"webpcorrupt", "corrupt.webp", "Error reading file"},
      {"jpeghostile", "hostile.jpg", "60000 x 60000"},
      {"pnghostile", "hostile.png", "60000 x 60000"},
      {"webphostile", "hostile.webp", "60000 x 60000"},
  };
  std::vector<Spec> specs{{"pngrgb", 64, 64, 1, PathOf("good.png")}};
  for (const Case& c : cases) {
    const std::string kind = c.kind;
    // The "cut:" prefix is meant for this test alone; the script is given the bare kind, and the
    // file is halved afterwards.
    const bool cut = kind.rfind("cut:", 0) == 0;
    specs.push_back({cut ? kind.substr(4) : kind, 64, 64, 3, PathOf(c.file)});
  }
  MakePictures(specs);
  for (const Case& c : cases) {
    const std::string path = PathOf(c.file);
    if (std::string(c.kind).rfind("cut:", 0) == 0) {
      Bytes bytes = testsupport::ReadFileBytes(path);
      bytes.resize(bytes.size() / 2);
      testsupport::WriteFileBytes(path, bytes);
    }
    // Both output formats are tried, because a JPEG is generated while the eyes' rows arrive and
    // must be held back just the same.
    for (const char* out : {"out.png", "out.jpg"}) {
      // The good picture is the left eye, so the message has to name the right one.
      const CliRun run = Cli({"convert", PathOf("good.png"), path, PathOf(out)});
      EXPECT_EQ(run.Exit, 1) << c.kind << ": " << run.Output;
      EXPECT_NE(run.Output.find(path + ": "), std::string::npos) << run.Output;
      EXPECT_NE(run.Output.find(c.cause), std::string::npos) << run.Output;
      EXPECT_FALSE(std::filesystem::exists(PathOf(out))) << c.kind;
    }
  }
  // The directory holds only the good picture and one file per case; an output or a leftover
  // partial file would raise the count.
  EXPECT_EQ(dir.Files().size(), 1u + std::size(cases));
}

}  // namespace

namespace {

TEST_F(FormatsCliTest, BatchTakesJpegAndPngAndWritesPng) {
  REQUIRE_PILLOW();
  MakePictures({{"jpeg420", 40, 30, 1, PathOf("L1.jpg")},
                {"pngpalette", 40, 30, 2, PathOf("L2.png")},
                {"pngrgb", 40, 30, 3, PathOf("R1.png")},
                {"jpegprogressive", 40, 30, 4, PathOf("R2.jpeg")}});
  // The program expands the patterns itself. Pairs follow name order, L1 with R1 and L2 with R2,
  // and the star in the output becomes a four digit number counted from 0000.
  const CliRun run = Cli({"batch", PathOf("L*"), PathOf("R*"), PathOf("OUT*.png")});
  ASSERT_EQ(run.Exit, 0) << run.Output;
  // Three pictures per pair, left, right and output, so the outputs are p[2] and p[5].
  const std::vector<Rgb> p =
      PillowDecodeAll({PathOf("L1.jpg"), PathOf("R1.png"), PathOf("OUT0000.png"), PathOf("L2.png"),
                       PathOf("R2.jpeg"), PathOf("OUT0001.png")});
  // The left eye of this pair is a palette picture; the output must be full colour all the same.
  EXPECT_EQ(PillowSays("mode", PathOf("OUT0001.png")), "PNG RGB");
  // There is a JPEG eye in both pairs, hence the tolerance of 3.
  EXPECT_LE(MaxDifference(p[2], Anaglyph(p[0], p[1])), 3);
  EXPECT_LE(MaxDifference(p[5], Anaglyph(p[3], p[4])), 3);
}

}  // namespace
