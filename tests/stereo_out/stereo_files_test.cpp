// JPS, MPO and wiggle files written by orvanel-cli, read back by Pillow, exiftool, ffmpeg,
// webpmux and our own readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "codecs/stereo_writers.h"
#include "tests/stereo_out/stereo_fixture.h"

namespace {

// Every test begins with left.png and right.png in its directory and the same two pictures decoded
// in left and right. They are 64 x 48 and come from two different ffmpeg patterns, so comparing a
// decoded eye with each of them shows which eye it is.
class StereoFileTest : public StereoOutTest {
 protected:
  void SetUp() override {
    StereoOutTest::SetUp();
    // GTEST_SKIP in the base only returns from the base's SetUp. Without this check the code below
    // would go on to call ffmpeg where it is missing, and the test would fail instead of being
    // skipped.
    if (IsSkipped()) return;
    if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    Source("left.png", "testsrc2", 64, 48);
    Source("right.png", "testsrc", 64, 48);
    left = Read("left.png");
    right = Read("right.png");
  }
  // The written file's pictures as Pillow decodes them, saved as frame<i>.png; their count.
  int PillowFrames(const std::string& name) const {
    // The script runs inside the test's directory, so name is a bare file name. A script that
    // fails prints no count and atoi then gives 0, so asserting the count first keeps callers from
    // reading frames left by an earlier call.
    const std::string out = Pillow(
        "from PIL import Image\n"
        "im = Image.open('" +
        name +
        "')\n"
        "for i in range(im.n_frames):\n"
        "    im.seek(i)\n"
        "    im.convert('RGB').save('frame%d.png' % i)\n"
        "print(im.n_frames)\n");
    return std::atoi(out.c_str());
  }
  std::string Exiftool(const std::vector<std::string>& arguments) const {
    const RunResult r = Shell(testsupport::CommandLine("exiftool", arguments));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Stderr is joined on, so a search for "Warning" covers both streams.
    return r.out + r.err;
  }
  bool HaveExiftool() const { return !testsupport::FindTool("exiftool").empty(); }

  Rgb left, right;
};

// Within what JPEG at the default quality changes of these pictures.
constexpr double JPEG_ERROR = 3.0;

TEST_F(StereoFileTest, MpoHoldsBothEyesForPillowExiftoolAndUs) {
  const RunResult r = Cli({"convert", PathOf("left.png"), PathOf("right.png"), PathOf("pair.mpo")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pillow("from PIL import Image\nprint(Image.open('pair.mpo').format)\n"), "MPO\n");
  ASSERT_EQ(PillowFrames("pair.mpo"), 2);
  EXPECT_LE(MeanDifference(Read("frame0.png"), left), JPEG_ERROR);
  EXPECT_LE(MeanDifference(Read("frame1.png"), right), JPEG_ERROR);

  // Our reader: both eyes, left first.
  const RunResult back =
      Cli({"convert", PathOf("pair.mpo"), PathOf("back.png"), "--output-layout", "sbsl"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  const Rgb both = Read("back.png");
  // Two eyes of 64 columns make 128, with the right eye starting at x = 64. The width is asserted
  // first because Part does no bounds check of its own.
  ASSERT_EQ(both.Width, 128);
  EXPECT_LE(MeanDifference(both.Part(0, 0, 64, 48), left), JPEG_ERROR);
  EXPECT_LE(MeanDifference(both.Part(64, 0, 64, 48), right), JPEG_ERROR);

  // The skip stands after the picture checks, so those still run where exiftool is missing.
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  const std::string tags = Exiftool({"-a", "-G1", "-warning", "-validate", PathOf("pair.mpo")});
  EXPECT_EQ(tags.find("Warning"), std::string::npos) << tags;
  // Exiftool pads tag names to a fixed column before the colon, so the spaces in the expected
  // strings matter.
  EXPECT_NE(tags.find("Validate                        : OK"), std::string::npos) << tags;
  const std::string mpf = Exiftool({"-a", "-G1", "-MPF:all", PathOf("pair.mpo")});
  for (const char* tag : {"Number Of Images                : 2", "Baseline MP Primary Image",
                          "Representative image", "Multi-frame Disparity", "Image UID List"}) {
    EXPECT_NE(mpf.find(tag), std::string::npos) << tag << "\n" << mpf;
  }
}

TEST_F(StereoFileTest, MpoCarriesTheLeftEyesExifUpright) {
  // The skip comes first here, since exiftool is needed to make the input as well as to check the
  // output.
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  // A camera's left eye stored on its side, to be shown a quarter turn round.
  Source("side.png", "testsrc2", 48, 64);
  ASSERT_EQ(
      Shell("ffmpeg -v error -y -i " + Quote(PathOf("side.png")) + " " + Quote(PathOf("side.jpg")))
          .exitCode,
      0);
  // Orientation 6 asks for a quarter turn, so the 48 x 64 picture is shown as 64 x 48, the size of
  // right.png. The stored size goes into the EXIF tags so that the checks below can tell whether
  // it was swapped along with the pixels. The # writes the orientation as a number.
  Exiftool({"-q", "-overwrite_original", "-Make=Orvanel Test Camera", "-Orientation#=6",
            "-ExifIFD:ExifImageWidth=48", "-ExifIFD:ExifImageHeight=64", PathOf("side.jpg")});
  const RunResult r = Cli({"convert", PathOf("side.jpg"), PathOf("right.png"), PathOf("pair.mpo")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // -ee: the second picture's tags too.
  const std::string tags = Exiftool({"-a", "-ee", "-G3", "-s", "-Make", "-Orientation#",
                                     "-ExifImageWidth", "-ExifImageHeight", PathOf("pair.mpo")});
  // With -G3 each line begins with the document it belongs to. Collecting the lines of one
  // document at a time keeps a tag found in one picture from standing in for the same tag missing
  // from the other.
  for (const char* doc : {"[Main]", "[Doc2]"}) {
    SCOPED_TRACE(doc);
    std::istringstream lines(tags);
    std::string line, picture;
    while (std::getline(lines, line)) {
      if (line.rfind(doc, 0) == 0) picture += line + "\n";
    }
    EXPECT_NE(picture.find("Orvanel Test Camera"), std::string::npos) << tags;
    // The pixels are already turned, so the orientation has to be 1. If it stayed 6, a viewer
    // would turn the picture a second time.
    EXPECT_NE(picture.find("Orientation                     : 1"), std::string::npos) << tags;
    EXPECT_NE(picture.find("ExifImageWidth                  : 64"), std::string::npos) << tags;
    EXPECT_NE(picture.find("ExifImageHeight                 : 48"), std::string::npos) << tags;
  }
}

TEST_F(StereoFileTest, JpsIsSideBySideWithTheRightEyeFirst) {
  const RunResult r = Cli({"convert", PathOf("left.png"), PathOf("right.png"), PathOf("both.jps")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Rgb file = Read("both.jps");
  ASSERT_EQ(file.Width, 128);
  ASSERT_EQ(file.Height, 48);
  // The right eye fills columns 0 to 63 and the left eye 64 to 127, the reverse of the sbsl
  // pictures read back below.
  EXPECT_LE(MeanDifference(file.Part(0, 0, 64, 48), right), JPEG_ERROR);
  EXPECT_LE(MeanDifference(file.Part(64, 0, 64, 48), left), JPEG_ERROR);
  // Read back as the two eyes: by the format's own layout and by --layout.
  for (const std::vector<std::string>& layout :
       {std::vector<std::string>{}, std::vector<std::string>{"--layout", "sbsr"}}) {
    // The first pass names no input layout and the second names sbsr. Both must give the same
    // result, with the halves swapped so that the left eye comes out at x = 0.
    std::vector<std::string> command = {"convert", PathOf("both.jps"), PathOf("back.png"),
                                        "--output-layout", "sbsl"};
    command.insert(command.end(), layout.begin(), layout.end());
    const RunResult back = Cli(command);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    const Rgb both = Read("back.png");
    EXPECT_LE(MeanDifference(both.Part(0, 0, 64, 48), left), JPEG_ERROR);
    EXPECT_LE(MeanDifference(both.Part(64, 0, 64, 48), right), JPEG_ERROR);
  }
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  const std::string tags = Exiftool({"-a", "-G1", "-warning", "-JPS:all", PathOf("both.jps")});
  EXPECT_EQ(tags.find("Warning"), std::string::npos) << tags;
  for (const char* tag :
       {"JPS Layout                      : Side By Side",
        "JPS Type                        : Stereo", "JPS Flags                       : (none)"}) {
    EXPECT_NE(tags.find(tag), std::string::npos) << tag << "\n" << tags;
  }
}

TEST_F(StereoFileTest, WiggleGifAlternatesTheViewsAtTheGivenDelay) {
  // GIF counts delays in hundredths of a second, so 120 ms is stored exactly, as 12.
  const RunResult r = Cli({"convert", PathOf("left.png"), PathOf("right.png"), PathOf("w.gif"),
                           "--output-layout", "wiggle", "--wiggle-ms", "120", "--offset", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string info = Pillow(
      "from PIL import Image\n"
      "im = Image.open('w.gif')\n"
      "durations = []\n"
      "for i in range(im.n_frames):\n"
      "    im.seek(i)\n"
      "    durations.append(im.info['duration'])\n"
      "    im.convert('RGB').save('frame%d.png' % i)\n"
      "print(im.n_frames, durations, im.info.get('loop'))\n");
  // Two frames of 120 ms each; a loop count of 0 means repeating for ever.
  EXPECT_EQ(info, "2 [120, 120] 0\n");
  // The views under the offset, in one palette: the window point stays, the rest rocks.
  const RunResult views = Cli({"convert", PathOf("left.png"), PathOf("right.png"),
                               PathOf("views.png"), "--output-layout", "sbsl", "--offset", "4"});
  ASSERT_EQ(views.exitCode, 0) << views.err;
  const Rgb both = Read("views.png");
  // The frames are compared with views made under the same offset, since left and right themselves
  // are not shifted.
  const Rgb first = Read("frame0.png"), second = Read("frame1.png");
  // The bound is wider than JPEG_ERROR because a GIF frame has at most 256 colours to draw with.
  EXPECT_LE(MeanDifference(first, both.Part(0, 0, 64, 48)), 10.0);
  EXPECT_LE(MeanDifference(second, both.Part(64, 0, 64, 48)), 10.0);
  // The first frame must also be far from the other view, or two equal or swapped frames could go
  // unnoticed.
  EXPECT_GT(MeanDifference(first, both.Part(64, 0, 64, 48)), 20.0);
  // ffmpeg's GIF decoder reads both frames too.
  EXPECT_LE(MeanDifference(Read("w.gif", 1), Read("frame1.png")), 0.5);
}

// Noise fills the LZW table many times over in each frame: every restart of the codes has to
// decode as Pillow, ffmpeg and giflib read it.
TEST_F(StereoFileTest, WiggleGifOfNoiseDecodesAlikeEverywhere) {
  // A frame has 301 * 203 = 61103 pixels, while an LZW table holds 4096 codes, and noise offers
  // few long runs to shorten the code stream.
  Source("nl.png", "nullsrc", 301, 203,
         "format=rgb24,geq=r='random(1)*255':g='random(2)*255':b='random(3)*255'");
  Source("nr.png", "nullsrc", 301, 203, "format=rgb24,geq=r='random(4)*255':g='X':b='Y'");
  const RunResult r = Cli({"convert", PathOf("nl.png"), PathOf("nr.png"), PathOf("n.gif"),
                           "--output-layout", "wiggle"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(PillowFrames("n.gif"), 2);
  const Rgb first = Read("frame0.png"), second = Read("frame1.png");
  // Noise suffers badly from a small palette, so the sources are matched only loosely.
  EXPECT_LE(MeanDifference(first, Read("nl.png")), 20.0);
  EXPECT_LE(MeanDifference(second, Read("nr.png")), 20.0);
  // Decoding a GIF loses nothing, so ffmpeg and Pillow must agree on every byte, unlike the loose
  // match with the sources above.
  EXPECT_TRUE(Read("n.gif") == first);
  EXPECT_TRUE(Read("n.gif", 1) == second);
  if (!testsupport::FindTool("giftext").empty()) {
    const RunResult text = Shell("giftext " + Quote(PathOf("n.gif")));
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // A complaint on stderr fails the test even when the exit code is 0.
    EXPECT_EQ(text.err, "");
  }
}

TEST_F(StereoFileTest, WiggleWebpIsLosslessOrAtTheGivenQuality) {
  for (const char* quality : {"", "80"}) {
    SCOPED_TRACE(quality);
    std::vector<std::string> command = {
        "convert",         PathOf("left.png"), PathOf("right.png"), PathOf("w.webp"),
        "--output-layout", "wiggle",           "--wiggle-ms",       "250"};
    if (*quality != '\0') command.insert(command.end(), {"--quality", quality});
    const RunResult r = Cli(command);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Pillow sets a WebP frame's timestamp and duration when it decodes the frame, so the script
    // converts first and reads them afterwards.
    const std::string info = Pillow(
        "from PIL import Image\n"
        "im = Image.open('w.webp')\n"
        "stamps = []\n"
        "for i in range(im.n_frames):\n"
        "    im.seek(i)\n"
        "    im.convert('RGB').save('frame%d.png' % i)\n"
        "    stamps.append((im.info.get('timestamp'), im.info.get('duration')))\n"
        "print(im.n_frames, im.is_animated, im.info.get('loop'), stamps)\n");
    // The second frame starts where the first ends, at 250 ms.
    EXPECT_EQ(info, "2 True 0 [(0, 250), (250, 250)]\n");
    // Lossy WebP halves the colours' resolution.
    const double most = *quality == '\0' ? 0.0 : 16.0;
    // A bound of 0.0 passes only when every byte is equal, which is what the pass without
    // --quality demands.
    EXPECT_LE(MeanDifference(Read("frame0.png"), left), most);
    EXPECT_LE(MeanDifference(Read("frame1.png"), right), most);
    // Moving on with continue, not GTEST_SKIP, lets the other quality still be tested.
    if (testsupport::FindTool("webpmux").empty()) continue;
    const RunResult mux = Shell("webpmux -info " + Quote(PathOf("w.webp")));
    ASSERT_EQ(mux.exitCode, 0) << mux.err;
    EXPECT_NE(mux.out.find("Number of frames: 2"), std::string::npos) << mux.out;
    // Each frame's line ends in its duration, blend and dispose columns.
    std::istringstream lines(mux.out);
    std::string line;
    int durations = 0;
    while (std::getline(lines, line)) {
      // The colon picks out the numbered rows, and the spaces around 250 keep it from matching
      // inside a longer number such as 1250.
      if (line.find(":") != std::string::npos && line.find("  250 ") != std::string::npos) {
        ++durations;
      }
    }
    EXPECT_EQ(durations, 2) << mux.out;
  }
}

// A header's EXIF block comes from an untrusted file: a broken one is left out (a minimal one
// is written then), never read past its end.
TEST(StereoWriters, BrokenExifIsNotCopied) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("orvanel-exif-" + std::to_string(getpid()) + ".jpg");
  // SOI, APP1 "Exif" whose IFD0 claims 0x7FFF entries in a block of a few bytes, then SOS.
  const std::vector<std::uint8_t> broken = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x14, 'E',  'x',
                                            'i',  'f',  0,    0,    'M',  'M',  0,    42,
                                            0,    0,    0,    8,    0x7F, 0xFF, 0xFF, 0xDA};
  // The same with a whole IFD0 of one entry: the orientation, turned upright.
  const std::vector<std::uint8_t> whole = {
      0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i',  'f',  0,    0,   'I', 'I',
      42,   0,    8,    0,    0,    0,    1,   0,   0x12, 0x01, 3,    0,   1,   0,
      0,    0,    8,    0,    0,    0,    0,   0,   0,    0,    0xFF, 0xDA};
  // The broken block claims 32767 entries of 12 bytes, 393204 bytes in a file of 24, so it must
  // come back empty. The whole one holds exactly what it claims and must be kept.
  for (const auto& [bytes, expectKept] : {std::pair{broken, false}, std::pair{whole, true}}) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before ReadJpegExif opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::vector<std::uint8_t> exif = ReadJpegExif(path.string(), 10, 10);
    EXPECT_EQ(!exif.empty(), expectKept);
    if (expectKept) {
      // The segment length 0x22 is 34 and counts its own two bytes, which leaves 32. Asserting the
      // size also guards the index below.
      ASSERT_EQ(exif.size(), 32u);
      // The index skips the 6-byte Exif prefix, the 8-byte TIFF header, the 2-byte entry count and
      // the entry's tag, type and count, 8 bytes more. That is byte 24, which held 8 in the file.
      EXPECT_EQ(exif[6 + 8 + 2 + 8], 1);  // the orientation's value, upright
    }
  }
  std::filesystem::remove(path);
  // A file that cannot be opened gives an empty block too.
  EXPECT_TRUE(ReadJpegExif("/nonexistent/file.jpg", 1, 1).empty());
}

}  // namespace
