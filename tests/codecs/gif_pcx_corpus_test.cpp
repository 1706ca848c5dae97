// The public corpus of GIF and PCX files made elsewhere: every file is read without harm, the
// hostile ones fail the way their header or data calls for, and the valid ones decode to the
// same pixels as ImageMagick or the corpus's reference pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "codecs/gif_reader.h"
#include "codecs/pcx.h"
#include "gifpcx_support.h"

namespace gifpcx {
namespace {

namespace fs = std::filesystem;

fs::path CorpusDir() {
  return fs::path(ORVANEL_CORPUS_DIR);
}

bool HaveCorpus() {
  std::error_code ec;
  return fs::is_directory(CorpusDir() / "gif", ec) && fs::is_directory(CorpusDir() / "pcx", ec);
}

struct Outcome {
  std::int16_t Info = -1;
  std::int16_t Load = -1;
  std::size_t Rows = 0;
  std::uint16_t Width = 0, Height = 0, Bits = 0;
};

// Rows must be numbered inside the picture and come at most once each.
struct CheckedRows {
  std::uint16_t Height = 0;
  std::set<std::uint16_t> Seen;
  bool Bad = false;
};
CheckedRows* checked = nullptr;
std::int16_t CheckingSink(std::uint8_t*, std::uint16_t number) {
  if (number >= checked->Height || !checked->Seen.insert(number).second) checked->Bad = true;
  return 0;
}

Outcome Decode(const fs::path& file, bool gif) {
  Outcome o;
  ImageDescriptor d{};
  const std::string path = file.string();
  o.Info = gif ? ReadGifInfo(d, path.c_str()) : ReadPcxInfo(d, path.c_str());
  EXPECT_EQ(OpenFileCount(), 0) << path;
  o.Width = d.Width;
  o.Height = d.Height;
  o.Bits = d.BitsPerPixel;
  if (o.Info != IMG_OK) return o;
  CheckedRows rows;
  rows.Height = d.Height;
  checked = &rows;
  d.Sink = CheckingSink;
  o.Load = gif ? LoadGif(d, path.c_str()) : LoadPcx(d, path.c_str());
  EXPECT_EQ(OpenFileCount(), 0) << path;
  EXPECT_FALSE(rows.Bad) << path;
  o.Rows = rows.Seen.size();
  return o;
}

class CorpusTest : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  }
};

TEST_F(CorpusTest, EveryFileIsReadWithoutHarm) {
  std::size_t files = 0;
  for (const char* kind : {"gif", "pcx"}) {
    for (const auto& entry : fs::directory_iterator(CorpusDir() / kind)) {
      if (!entry.is_regular_file() || entry.path().extension() != std::string(".") + kind) continue;
      SCOPED_TRACE(entry.path().filename().string());
      Decode(entry.path(), std::string(kind) == "gif");
      ++files;
    }
  }
  EXPECT_GT(files, 60u);
}

TEST_F(CorpusTest, HostileAndUnusualFilesGiveTheirResults) {
  struct Case {
    const char* File;
    std::int16_t Info;
    std::int16_t Load;  // -1: not loaded (info failed)
    std::size_t Rows;
  };
  const Case cases[] = {
      // No image at all, or a descriptor cut short.
      {"gif/zigimg-no-data.gif", IMG_ERR_FORMAT, -1, 0},
      {"gif/zigimg-zero-width.gif", IMG_ERR_FORMAT, -1, 0},
      {"gif/imagers-regression-zero-loop-count.gif", IMG_ERR_FORMAT, -1, 0},
      {"gif/zigimg-image-zero-size.gif", IMG_ERR_READ, -1, 0},
      // Beyond the width limit, or a code size no GIF has.
      {"gif/zigimg-max-width.gif", IMG_OK, IMG_ERR_NOMEM, 0},
      {"gif/pillow-decompression_bomb.gif", IMG_OK, IMG_ERR_FORMAT, 0},  // code size 143
      {"gif/pillow-zero_width.gif", IMG_OK, IMG_ERR_FORMAT, 0},
      {"gif/pillow-issue_2811.gif", IMG_OK, IMG_ERR_FORMAT, 0},
      // Damaged LZW data.
      {"gif/zigimg-invalid-code.gif", IMG_OK, IMG_ERR_FORMAT, 0},
      // Data that stops without an end code once every row is there: the rest is never read.
      {"gif/zigimg-no-eoi.gif", IMG_OK, IMG_OK, 1},
      {"gif/zigimg-no-clear-and-eoi.gif", IMG_OK, IMG_OK, 1},
      // Surplus pixels and bytes after the end code are dropped.
      {"gif/zigimg-extra-pixels.gif", IMG_OK, IMG_OK, 1},
      {"gif/zigimg-extra-data.gif", IMG_OK, IMG_OK, 1},
      {"gif/zigimg-no-clear.gif", IMG_OK, IMG_OK, 1},
      {"gif/zigimg-double-clears.gif", IMG_OK, IMG_OK, 8},
      {"gif/zigimg-max-height.gif", IMG_OK, IMG_OK, 65535},
      {"gif/zigimg-large-comment.gif", IMG_OK, IMG_OK, 1},
      {"gif/zigimg-plain-text.gif", IMG_OK, IMG_OK, 8},
      {"gif/zigimg-4095-codes.gif", IMG_OK, IMG_OK, 100},
      {"gif/zigimg-max-codes.gif", IMG_OK, IMG_ERR_FORMAT, 0},  // code size 11
      {"gif/zigimg-large-codes.gif", IMG_OK, IMG_OK, 100},
      // PCX rows that cannot hold the picture, or a window past the limit.
      {"pcx/pillow-01r_00.pcx", IMG_OK, IMG_ERR_FORMAT, 0},
      {"pcx/pillow-ossfuzz-4836216264589312.pcx", IMG_OK, IMG_ERR_FORMAT, 0},
      {"pcx/pillow-odd_stride.pcx", IMG_OK, IMG_OK, 150},
      {"pcx/imagers-256-palette.pcx", IMG_OK, IMG_OK, 353},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path file = CorpusDir() / c.File;
    if (!fs::exists(file)) continue;
    const Outcome o = Decode(file, file.extension() == ".gif");
    EXPECT_EQ(o.Info, c.Info);
    EXPECT_EQ(o.Load, c.Load);
    EXPECT_EQ(o.Rows, c.Rows);
  }
}

// Our 24-bit rows of a file against a picture.
void ExpectPixels(const fs::path& file, bool gif, const Picture& expected) {
  ImageDescriptor d{};
  const std::string path = file.string();
  ASSERT_EQ(gif ? ReadGifInfo(d, path.c_str()) : ReadPcxInfo(d, path.c_str()), IMG_OK);
  ASSERT_TRUE(d.BitsPerPixel == 8 || d.BitsPerPixel == 24);
  ASSERT_EQ(expected.Width, d.Width);
  ASSERT_EQ(expected.Height, d.Height);
  SinkRecord log;
  BeginRecording(log, d);
  ASSERT_EQ(gif ? LoadGif(d, path.c_str()) : LoadPcx(d, path.c_str()), IMG_OK);
  const Picture ours = DeliveredPicture(log, d.Height);
  for (std::uint32_t y = 0; y < d.Height; ++y) ASSERT_EQ(ours.Rows[y], expected.Rows[y]) << y;
}

TEST_F(CorpusTest, ValidFilesDecodeAsImageMagickAndTheReferencesShow) {
  if (FindTool("convert").empty()) GTEST_SKIP() << "convert is not installed";
  struct Case {
    const char* File;
    const char* Reference;  // decoded by ImageMagick; the file itself when empty
  };
  const Case cases[] = {
      {"gif/pillow-hopper.gif", ""},
      {"gif/pillow-hopper_resized.gif", ""},  // interlaced
      {"gif/pillow-hopper_zero_comment_subblocks.gif", ""},
      {"gif/pillow-text_mono.gif", ""},
      {"gif/pillow-chi.gif", ""},  // animation: the first image
      {"gif/imagers-interlaced.gif", ""},
      {"gif/zigimg-interlace.gif", ""},
      {"gif/zigimg-depth8.gif", ""},
      {"pcx/imagers-24bit.pcx", "pcx/reference/imagers-24bit.pcx.4210721a.png"},
      {"pcx/imagers-256-palette.pcx", "pcx/reference/imagers-256-palette.pcx.7308a650.png"},
      {"pcx/zigimg-test-bpp8.pcx", ""},
      {"pcx/zigimg-test-bpp24.pcx", ""},
      {"pcx/pillow-odd_stride.pcx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path file = CorpusDir() / c.File;
    const fs::path reference = *c.Reference ? CorpusDir() / c.Reference : file;
    if (!fs::exists(file) || !fs::exists(reference)) continue;
    const std::string ppm = dir_.Path("reference.ppm");
    ASSERT_TRUE(Shell("convert '" + reference.string() + "[0]' -depth 8 '" + ppm + "'"));
    Picture expected;
    ASSERT_TRUE(ReadPnm(ppm, expected));
    ExpectPixels(file, file.extension() == ".gif", expected);
  }
}

}  // namespace
}  // namespace gifpcx
