// The streamed road against the slot road: the same bytes for every row-local setting and every
// layout of uncompressed 24-bit Targa and bitmap files, nothing done where it does not apply, and
// failures after the output was started reported as the slot road reports them, the old output
// kept.
#include "app/engine/streamed_conversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "anaglyph/framing.h"
#include "anaglyph/ghost.h"
#include "anaglyph/modes.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/bitmap.h"
#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "codecs/targa.h"
#include "image/memory.h"
#include "image/result.h"
#include "support/bytes.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Bytes;
using testsupport::Picture;
using testsupport::TempDir;

// These formats name the header, load and save functions that the slot road works with. The
// members left out take their defaults.
const ImageFormat TARGA{".tga", "TGA", ReadTgaInfo, LoadTga, SaveTga, false, false};
const ImageFormat BITMAP{".bmp", "BMP", ReadBmpInfo, LoadBmp, SaveBmp, false, false};

// The orvanel-cli rule for the two formats: by the extension.
const ImageFormat* TwoFormats(const std::string& path, std::string& problem) {
  // The length check keeps compare from starting before the beginning of the path. A name such as
  // o.gif falls through to null with problem filled, which one of the cases left to the slot road
  // relies on.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0) return &BITMAP;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tga") == 0) return &TARGA;
  problem = path + ": no format";
  return nullptr;
}

// Both roads report into this one list, so a test that compares their reports has to copy and
// clear it between the two runs.
std::vector<std::string> failures;

ConversionReport Recorder() {
  ConversionReport report{};
  report.Failure = [](void*, const char* text, const char* path, std::int16_t result) {
    failures.push_back(std::string(text) + "|" + path + "|" + std::to_string(result));
  };
  return report;
}

// Names the file type and the row stored first. Both types can store their rows in either order,
// so a reader must take the order from the header.
enum class Layout { TgaTopFirst, TgaBottomFirst, BmpBottomFirst, BmpTopFirst };

// picture as an uncompressed 24-bit file of the layout; a Targa file with an ID field.
void WriteEye(const std::string& path, Layout layout, const Picture& picture) {
  const std::uint32_t w = picture.Width, h = picture.Height;
  const bool tga = layout == Layout::TgaTopFirst || layout == Layout::TgaBottomFirst;
  const bool topFirst = layout == Layout::TgaTopFirst || layout == Layout::BmpTopFirst;
  // Targa rows are packed, while bitmap rows are padded to a multiple of four bytes: 37 pixels
  // take 111 bytes in Targa and 112 in a bitmap.
  const std::uint32_t rowBytes = tga ? w * 3 : BmpRowSize(w, 24);
  Bytes b;
  if (tga) {
    // The leading 3 is the length of the ID field and must agree with the three bytes appended
    // after the header. Pixels therefore start at 18 + 3 = 21, and a reader that assumed 18 would
    // be out by one pixel.
    b = {3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    testsupport::Put16(b, w);
    testsupport::Put16(b, h);
    b.push_back(24);
    b.push_back(topFirst ? 0x20 : 0);
    b.insert(b.end(), {'i', 'd', '!'});
  } else {
    b = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header, so it serves both in the file
    // size here and as the pixel offset below.
    testsupport::Put32(b, 54 + rowBytes * h);
    testsupport::Put32(b, 0);
    testsupport::Put32(b, 54);
    testsupport::Put32(b, 40);
    testsupport::Put32(b, w);
    // A negative height is how a bitmap says that its top row comes first; a height of 10 is
    // stored as the 32-bit pattern of -10.
    testsupport::Put32(b, topFirst ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)) : h);
    testsupport::Put16(b, 1);
    testsupport::Put16(b, 24);
    // Fills the rest of the 40-byte info header, 16 bytes of which are written above. The zeros
    // include the compression field, where zero means uncompressed.
    b.insert(b.end(), 24, 0);
  }
  for (std::uint32_t k = 0; k < h; ++k) {
    // Rows of the picture are held top first, so a bottom-first file takes them backwards: k = 0
    // writes row h - 1.
    const Bytes& row = picture.Rows[topFirst ? k : h - 1 - k];
    b.insert(b.end(), row.begin(), row.begin() + w * 3);
    b.insert(b.end(), rowBytes - w * 3, 0xA5);  // padding that must not reach the output
  }
  testsupport::WriteFileBytes(path, b);
}

class StreamedConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // A failed assertion can leave a test while file faults are still set, so they are cleared here
  // as well as in the test.
  void TearDown() override {
    Reset();
    ClearFileFaults();
  }
  // The settings, the slots and the failure list are global state. The tests also call this before
  // each case, so that no setting carries over from the case before.
  static void Reset() {
    ResetConversionSettings();
    ResetModeSettings();
    ResetFramingSettings();
    ResetGhostSettings();
    ResetCodecOptions();
    ResetImageStore();
    failures.clear();
  }
  PairJob Job(const std::string& left, const std::string& right, const std::string& output) {
    PairJob job;
    job.Left = dir_.Path(left);
    job.Right = dir_.Path(right);
    job.Output = dir_.Path(output);
    return job;
  }
  TempDir dir_;
};

// A named change to the global settings, applied right after Reset so that it starts from the
// defaults.
struct Setting {
  const char* Name;
  std::function<void()> Apply;
};

TEST_F(StreamedConversionTest, GivesTheSlotRoadsBytes) {
  // An offset of 300 or -301 exceeds the widths 1, 37 and 40, so those rows have no overlap
  // between the eyes at all; at 701 pixels the same offsets still leave about 400 shared columns.
  const std::vector<Setting> settings = {
      {"default", [] {}},
      {"offset 7", [] { ConversionSettings.ImageOffset = 7; }},
      {"offset -8", [] { ConversionSettings.ImageOffset = -8; }},
      {"offset wider than the picture", [] { ConversionSettings.ImageOffset = 300; }},
      {"offset -301", [] { ConversionSettings.ImageOffset = -301; }},
      {"masks rg/b, no right",
       [] {
         ConversionSettings.LeftMask = CHANNEL_RED | CHANNEL_GREEN;
         ConversionSettings.RightMask = 0;
       }},
      {"masks rgb/rgb", [] { ConversionSettings.LeftMask = ConversionSettings.RightMask = 7; }},
      {"intensities 37/255, weights 1 0 0",
       [] {
         ConversionSettings.LeftIntensity = 37;
         ConversionSettings.RightIntensity = 255;
         ConversionSettings.RedScale = 1;
         ConversionSettings.GreenScale = 0;
         ConversionSettings.BlueScale = 0;
       }},
      {"large weights", [] { ConversionSettings.RedScale = ConversionSettings.BlueScale = 255; }},
      {"Dubois red-cyan, offset 5",
       [] {
         ModeSettings.Mode = MODE_DUBOIS;
         ModeSettings.Glasses = GLASSES_RED_CYAN;
         ConversionSettings.ImageOffset = 5;
       }},
      {"half colour amber-blue, intensity 60",
       [] {
         ModeSettings.Mode = MODE_HALF_COLOR;
         ModeSettings.Glasses = GLASSES_AMBER_BLUE;
         ConversionSettings.LeftIntensity = 60;
       }},
  };
  struct Sizes {
    std::uint32_t LeftWidth, LeftHeight, RightWidth, RightHeight;
  };
  // Odd widths (bitmap padding), a single pixel, eyes of different sizes, and rows enough for
  // several chunks.
  const std::vector<Sizes> sizes = {
      {37, 23, 37, 23}, {1, 1, 1, 1}, {40, 30, 37, 33}, {701, 150, 701, 150}};
  const Layout layouts[] = {Layout::TgaTopFirst, Layout::TgaBottomFirst, Layout::BmpBottomFirst,
                            Layout::BmpTopFirst};
  int n = 0;
  for (const Sizes& size : sizes) {
    const Picture leftPicture = testsupport::MakePicture(size.LeftWidth, size.LeftHeight, 11);
    const Picture rightPicture = testsupport::MakePicture(size.RightWidth, size.RightHeight, 12);
    for (std::size_t i = 0; i < std::size(layouts); ++i) {
      // Each eye of another layout than the other's.
      const Layout leftLayout = layouts[i], rightLayout = layouts[(i + 1) % std::size(layouts)];
      const bool leftTga =
          leftLayout == Layout::TgaTopFirst || leftLayout == Layout::TgaBottomFirst;
      const bool rightTga =
          rightLayout == Layout::TgaTopFirst || rightLayout == Layout::TgaBottomFirst;
      // TwoFormats goes by the extension alone, so the name has to agree with the layout written.
      const std::string left = std::string("left") + (leftTga ? ".tga" : ".bmp");
      const std::string right = std::string("right") + (rightTga ? ".tga" : ".bmp");
      WriteEye(dir_.Path(left), leftLayout, leftPicture);
      WriteEye(dir_.Path(right), rightLayout, rightPicture);
      for (const Setting& setting : settings) {
        for (const char* extension : {".tga", ".bmp"}) {
          SCOPED_TRACE(std::to_string(size.LeftWidth) + "x" + std::to_string(size.LeftHeight) +
                       " " + left + " " + right + " " + setting.Name + " " + extension);
          // The order matters: Reset would undo the setting if it came second. Both conversions
          // below then run under the same setting.
          Reset();
          setting.Apply();
          const PairJob slotJob = Job(left, right, std::string("slot") + extension);
          ASSERT_EQ(ConvertPair(slotJob, TwoFormats, Recorder()), IMG_OK);
          // Empties the slots filled by the slot road, so that the block count checked below
          // speaks for the streamed road alone. A full Reset here would also drop the setting
          // under test.
          ResetImageStore();
          const PairJob streamJob = Job(left, right, std::string("stream") + extension);
          // Starts as an error, so that IMG_OK below can only have been stored by the call.
          std::int16_t result = IMG_ERR_FORMAT;
          ASSERT_TRUE(ConvertPairStreamed(streamJob, TwoFormats, Recorder(), result));
          EXPECT_EQ(result, IMG_OK);
          EXPECT_TRUE(failures.empty());
          // Streaming holds no pixel block.
          EXPECT_EQ(MemBlocksOutstanding(), 0);
          const Bytes slot = testsupport::ReadFileBytes(slotJob.Output);
          // Two empty outputs would compare equal and prove nothing.
          ASSERT_FALSE(slot.empty());
          ASSERT_EQ(testsupport::ReadFileBytes(streamJob.Output), slot);
          ++n;
        }
      }
    }
  }
  // Four sizes, four layout pairs, eleven settings and two output types make 352 comparisons. The
  // count shows that no loop ended early, and it has to be changed along with the tables.
  EXPECT_EQ(n, 4 * 4 * 11 * 2);
}

TEST_F(StreamedConversionTest, LeavesWhatDoesNotStreamToTheSlotRoad) {
  const Picture picture = testsupport::MakePicture(20, 10, 3);
  WriteEye(dir_.Path("l.tga"), Layout::TgaTopFirst, picture);
  WriteEye(dir_.Path("r.tga"), Layout::TgaBottomFirst, picture);
  Bytes rle = testsupport::ReadFileBytes(dir_.Path("l.tga"));
  // Only the image type at index 2 is changed, to run-length true colour; the pixels stay as they
  // were, since the header alone has to turn the file away.
  rle[2] = 10;
  testsupport::WriteFileBytes(dir_.Path("rle.tga"), rle);
  Bytes mirrored = testsupport::ReadFileBytes(dir_.Path("l.tga"));
  // Bit 0x10 of the descriptor byte says that the pixels of a row run from right to left.
  mirrored[17] |= 0x10;
  testsupport::WriteFileBytes(dir_.Path("mirrored.tga"), mirrored);
  Bytes truncated = testsupport::ReadFileBytes(dir_.Path("l.tga"));
  // The full file has 18 + 3 + 20 * 10 * 3 = 621 bytes. With 620 the header is still good, so the
  // shortage has to be noticed from the file size before any output is begun.
  truncated.pop_back();
  testsupport::WriteFileBytes(dir_.Path("short.tga"), truncated);
  // An ordinary picture 20 pixels wide; it is too wide only in the case that lowers the limit to
  // 19.
  WriteEye(dir_.Path("wide.tga"), Layout::TgaTopFirst, picture);
  struct Case {
    const char* Name;
    const char* Left;
    const char* Output;
    std::function<void()> Apply;
  };
  // The first five cases are turned away because of the left eye, the last because of the output
  // name, and those between because of one setting each. The right eye is a good one throughout.
  const std::vector<Case> cases = {
      {"run-length eye", "rle.tga", "o.tga", [] {}},
      {"mirrored rows", "mirrored.tga", "o.tga", [] {}},
      {"a byte short", "short.tga", "o.tga", [] {}},
      {"wider than the limit", "wide.tga", "o.tga", [] { SetImageWidthLimit(19); }},
      {"missing eye", "none.tga", "o.tga", [] {}},
      {"256 colours", "l.tga", "o.tga", [] { ConversionSettings.TrueColorOutput = 0; }},
      {"crop", "l.tga", "o.tga", [] { FramingSettings.Crop = 1; }},
      {"vertical shift", "l.tga", "o.tga", [] { FramingSettings.VerticalShift = 1; }},
      {"ghost", "l.tga", "o.tga", [] { GhostSettings.RightLeak = 5; }},
      {"resize", "l.tga", "o.tga", [] { CodecOptions.ResizeWidth = 10; }},
      {"no grey weight", "l.tga", "o.tga",
       [] {
         ConversionSettings.RedScale = ConversionSettings.GreenScale =
             ConversionSettings.BlueScale = 0;
       }},
      {"matrix mode without a matrix", "l.tga", "o.tga",
       [] {
         ModeSettings.Mode = MODE_DUBOIS;
         ModeSettings.Glasses = GLASSES_RED_BLUE;
       }},
      {"output of another format", "l.tga", "o.gif", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    c.Apply();
    // An arbitrary value that must survive: when the call returns false it has not touched result,
    // reported a failure, kept a file open or created the output, so the caller can still take the
    // slot road from the start.
    std::int16_t result = 12345;
    EXPECT_FALSE(
        ConvertPairStreamed(Job(c.Left, "r.tga", c.Output), TwoFormats, Recorder(), result));
    // Put back at once, so that the lowered limit of one case cannot reach the next.
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
    EXPECT_EQ(result, 12345);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(OpenFileCount(), 0);
    EXPECT_FALSE(testsupport::FileExists(dir_.Path(c.Output)));
  }
}

TEST_F(StreamedConversionTest, FailuresAfterTheStartNameTheFileAndKeepTheOldOutput) {
  // Rows enough for several chunks, so that a read or write fails half-way.
  const Picture picture = testsupport::MakePicture(600, 300, 5);
  WriteEye(dir_.Path("l.tga"), Layout::TgaBottomFirst, picture);
  WriteEye(dir_.Path("r.bmp"), Layout::BmpBottomFirst, picture);
  const Bytes old = {'o', 'l', 'd'};
  // Expected ends with a bar because the result code is not fixed by the table; it is taken from
  // the call and appended.
  struct Case {
    const char* Name;
    FileFaults Faults;
    const char* Expected;  // text|file|result
  };
  // Reads: the two headers, then the left chunk, then the right one.
  const std::vector<Case> cases = {
      {"left eye short in its first chunk", {0, 3, 0, 0, 0, 0}, "Error reading file|l.tga|"},
      {"right eye short in its second chunk", {0, 6, 0, 0, 0, 0}, "Error reading file|r.bmp|"},
      {"a write fails", {0, 0, 2, 0, 0, 0}, "Error saving anaglyph!|o.tga|"},
      {"a write stores half", {0, 0, 0, 1, 0, 0}, "Error saving anaglyph!|o.tga|"},
      {"the output cannot be put in place", {0, 0, 0, 0, 0, 1}, "Error saving anaglyph!|o.tga|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    testsupport::WriteFileBytes(dir_.Path("o.tga"), old);
    const std::string expected = std::string(c.Expected);
    const std::size_t bar = expected.find('|');
    const std::string text = expected.substr(0, bar);
    // Takes what lies between the two bars. For the first case the string has 25 characters and
    // the bar is at 18, so the length is 25 - 18 - 2 = 5, which is l.tga.
    const std::string file = expected.substr(bar + 1, expected.size() - bar - 2);
    // Set only after the old output has been written, so that the faults strike the conversion and
    // not the preparation.
    SetFileFaults(c.Faults);
    const PairJob job = Job("l.tga", "r.bmp", "o.tga");
    std::int16_t result = IMG_OK;
    // True means only that the streamed road took the job on; the outcome is in result. A failure
    // at this stage must not be handed on to the slot road.
    ASSERT_TRUE(ConvertPairStreamed(job, TwoFormats, Recorder(), result));
    // Cleared before the output is read back, so that the checks work on undisturbed files.
    ClearFileFaults();
    EXPECT_NE(result, IMG_OK);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], text + "|" + dir_.Path(file) + "|" + std::to_string(result));
    EXPECT_EQ(testsupport::ReadFileBytes(dir_.Path("o.tga")), old);
    EXPECT_EQ(OpenFileCount(), 0);
    // The exact list shows that a failed conversion leaves no half-written extra file beside the
    // old output.
    EXPECT_EQ(dir_.Files(), (std::vector<std::string>{"l.tga", "o.tga", "r.bmp"}));
  }
  // A folder that does not exist: the output cannot be created.
  Reset();
  const PairJob job = Job("l.tga", "r.bmp", "no/o.tga");
  std::int16_t result = IMG_OK;
  ASSERT_TRUE(ConvertPairStreamed(job, TwoFormats, Recorder(), result));
  EXPECT_EQ(result, IMG_ERR_CREATE);
  ResetImageStore();
  // Copied because the slot road reports into the same list; the two reports can then be compared
  // word for word.
  const std::vector<std::string> streamed = failures;
  failures.clear();
  EXPECT_EQ(ConvertPair(job, TwoFormats, Recorder()), IMG_ERR_CREATE);
  EXPECT_EQ(streamed, failures);
}

}  // namespace
