// The Targa and bitmap files of the shared corpus (ORVANEL_CORPUS_DIR, see its MANIFEST.md):
// every file answers the result it deserves (a table of them all, with why), never crashes and
// leaves no file open; where ImageMagick decodes a file the same way the Parts do, the pixels
// are compared with its decoding; files of one picture stored in different ways decode alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "app/engine/dispatch.h"
#include "codec_test_util.h"

using namespace codectest;
namespace fs = std::filesystem;

namespace {

// Decoded starts both of its results at this value, so a load that was never tried compares equal
// to the table's entry without a special case in the test.
constexpr std::int16_t NOT_RUN = -1;  // read-info failed, so no load

// How strictly the pixels are held against ImageMagick. EXACT wants equal bytes. FIVE_BIT wants
// our byte to be a multiple of 8 and the other one to lie within 1 of the same component scaled to
// 255. NO_COMPARE ends the test after the result, size and row checks.
enum Check { EXACT, FIVE_BIT, NO_COMPARE };

// One row of expectations. Width, Height and Bits are checked only when read-info succeeds, so
// rows with a failing Info carry zeros there. Compare matters only when Load is IMG_OK, because an
// incomplete picture is never compared.
struct CorpusFile {
  const char* Name;
  std::int16_t Info;
  std::int16_t Load;
  std::uint16_t Width;
  std::uint16_t Height;
  // The depth the descriptor reports, which need not be the depth stored in the file: the Targa
  // file with 32-bit pixels of type 11 is listed with 24, while the 32-bit bitmaps are listed with
  // 32.
  std::uint16_t Bits;
  // Counted for failed loads too: a picture of 70 rows whose data runs out is listed with 67,
  // which pins down how far the decoder gets before it answers IMG_ERR_READ.
  std::size_t Rows;  // rows delivered
  Check Compare;
  // Printed when the info or load result differs from the table.
  const char* Note;
};

// The table and the corpus directories must agree both ways: a row without its file fails in
// AnswersWhatTheFileDeserves, and a file without its row fails in CorpusListing. Names must also
// stay distinct once their punctuation has become underscores, since they serve as test names.
// When a decoder changes what it accepts, the Info, Load and Rows values of the files concerned
// change together.
const CorpusFile kCorpus[] = {
    {"imagers-b5-attrib.tga", IMG_OK, IMG_OK, 4, 4, 24, 4, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"imagers-b5-cmap.tga", IMG_OK, IMG_OK, 4, 4, 8, 4, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"imagers-b5-noattrib.tga", IMG_OK, IMG_OK, 4, 4, 24, 4, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"imagers-b5-unused-cmap.tga", IMG_OK, IMG_OK, 4, 4, 24, 4, NO_COMPARE,
     "16-bit true colour with a colour map to skip; ImageMagick refuses it"},
    {"imagers-black_white.tga", IMG_OK, IMG_ERR_NOMEM, 1280, 720, 24, 0, NO_COMPARE,
     "1280 pixels wide: over MAX_IMAGE_WIDTH"},
    {"imagers-bottom_left.tga", IMG_OK, IMG_ERR_READ, 75, 70, 24, 67, NO_COMPARE,
     "run-length packets cross rows; the decoder cuts them at the row end, so the data runs out"},
    {"imagers-bottom_right.tga", IMG_OK, IMG_ERR_READ, 75, 70, 24, 67, NO_COMPARE,
     "as bottom_left"},
    {"imagers-cmap_offset.tga", IMG_OK, IMG_OK, 12, 6, 8, 6, EXACT, ""},
    {"imagers-regression-bad-color-map.tga", IMG_OK, IMG_ERR_READ, 0, 0, 24, 0, NO_COMPARE,
     "0x0, but its ID field runs past the end of the file"},
    {"imagers-regression-flip-zero-height.tga", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "image type 163"},
    {"imagers-regression-orientation-zero-width.tga", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0,
     NO_COMPARE, "image type 0: no image data"},
    {"imagers-regression-overfull-image.tga", IMG_OK, IMG_ERR_READ, 10, 1, 24, 0, NO_COMPARE,
     "the run packet's pixel value lacks 2 of its 4 bytes"},
    {"imagers-regression-sixteen-bit-gray-colormap2.tga", IMG_OK, IMG_OK, 1, 1, 24, 1, NO_COMPARE,
     "type 11 with 32-bit pixels: read as colours (depth decides); ImageMagick refuses it"},
    {"imagers-regression-slice-copy-length.tga", IMG_OK, IMG_ERR_NOMEM, 8224, 32, 24, 0, NO_COMPARE,
     "8224 pixels wide: over MAX_IMAGE_WIDTH"},
    {"imagers-top_left.tga", IMG_OK, IMG_ERR_READ, 75, 70, 24, 67, NO_COMPARE, "as bottom_left"},
    {"imagers-top_right.tga", IMG_OK, IMG_ERR_READ, 75, 70, 24, 67, NO_COMPARE, "as bottom_left"},
    {"imagers-truevision-cbw8.tga", IMG_OK, IMG_OK, 128, 128, 8, 128, EXACT, ""},
    {"imagers-truevision-ccm8.tga", IMG_OK, IMG_OK, 128, 128, 8, 128, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"imagers-truevision-ctc24.tga", IMG_OK, IMG_OK, 128, 128, 24, 128, EXACT, ""},
    {"imagers-truevision-ubw8.tga", IMG_OK, IMG_OK, 128, 128, 8, 128, EXACT, ""},
    {"imagers-truevision-ucm8.tga", IMG_OK, IMG_OK, 128, 128, 8, 128, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"imagers-truevision-utc16.tga", IMG_OK, IMG_OK, 128, 128, 24, 128, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"imagers-truevision-utc24.tga", IMG_OK, IMG_OK, 128, 128, 24, 128, EXACT, ""},
    {"imagers-truevision-utc32.tga", IMG_OK, IMG_OK, 128, 128, 24, 128, EXACT, ""},
    {"pillow-1x1_l_bl_raw.tga", IMG_OK, IMG_OK, 1, 1, 8, 1, EXACT, ""},
    {"pillow-1x1_l_tl_rle.tga", IMG_OK, IMG_OK, 1, 1, 8, 1, EXACT, ""},
    {"pillow-200x32_l_bl_raw.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_l_bl_rle.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_l_tl_raw.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_l_tl_rle.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_la_bl_raw.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, NO_COMPARE,
     "16-bit grey+alpha: the decoder reads every 16-bit pixel as 5-5-5 colour"},
    {"pillow-200x32_la_bl_rle.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, NO_COMPARE,
     "as 200x32_la_bl_raw"},
    {"pillow-200x32_la_tl_raw.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, NO_COMPARE,
     "as 200x32_la_bl_raw"},
    {"pillow-200x32_la_tl_rle.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, NO_COMPARE,
     "as 200x32_la_bl_raw"},
    {"pillow-200x32_p_bl_raw.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_p_bl_raw_origin.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_p_bl_rle.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_p_tl_raw.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_p_tl_rle.tga", IMG_OK, IMG_OK, 200, 32, 8, 32, EXACT, ""},
    {"pillow-200x32_rgb_bl_raw.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, EXACT, ""},
    {"pillow-200x32_rgb_bl_rle.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, EXACT, ""},
    {"pillow-200x32_rgb_tl_rle.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, EXACT, ""},
    {"pillow-200x32_rgba_bl_raw.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, EXACT, ""},
    {"pillow-200x32_rgba_bl_rle.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, EXACT, ""},
    {"pillow-200x32_rgba_tl_raw.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, EXACT, ""},
    {"pillow-200x32_rgba_tl_rle.tga", IMG_OK, IMG_OK, 200, 32, 24, 32, EXACT, ""},
    {"pillow-cross_scan_line.tga", IMG_OK, IMG_OK, 2, 2, 8, 2, NO_COMPARE,
     "its first packet crosses into the next row: the decoder drops the extra pixel"},
    {"pillow-cross_scan_line_truncated.tga", IMG_OK, IMG_ERR_READ, 64, 64, 8, 62, NO_COMPARE,
     "pixel data cut short: rows before the cut are delivered"},
    {"pillow-la.tga", IMG_OK, IMG_OK, 64, 64, 24, 64, NO_COMPARE, "as 200x32_la_bl_raw"},
    {"pillow-p_16.tga", IMG_OK, IMG_OK, 128, 128, 8, 128, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"pillow-p_8.tga", IMG_OK, IMG_ERR_READ, 128, 128, 8, 0, NO_COMPARE,
     "header only: the colour map and pixels it claims are absent"},
    {"pillow-rgb32rle.tga", IMG_OK, IMG_OK, 199, 199, 24, 199, EXACT, ""},
    {"pillow-rgb32rle_bottom_right.tga", IMG_OK, IMG_OK, 199, 199, 24, 199, EXACT, ""},
    {"pillow-rgb32rle_top_right.tga", IMG_OK, IMG_OK, 199, 199, 24, 199, EXACT, ""},
    {"pillow-rgba16.tga", IMG_OK, IMG_OK, 2, 1, 24, 1, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"pillow-tga_id_field.tga", IMG_OK, IMG_OK, 100, 100, 24, 100, EXACT, ""},
    {"zigimg-font.tga", IMG_OK, IMG_OK, 192, 256, 24, 256, EXACT, ""},
    {"zigimg-stopsignsmallcompressed.tga", IMG_OK, IMG_OK, 216, 480, 24, 480, EXACT, ""},
    {"imagers-Core_8_Bit.bmp", IMG_OK, IMG_OK, 435, 353, 8, 353, EXACT, ""},
    {"imagers-Info_8_Bit.bmp", IMG_OK, IMG_OK, 6, 6, 8, 6, EXACT, ""},
    {"imagers-Info_R8_G8_B8.bmp", IMG_OK, IMG_OK, 6, 6, 24, 6, EXACT, ""},
    {"imagers-Info_R8_G8_B8_Top_Down.bmp", IMG_OK, IMG_OK, 6, 6, 24, 6, EXACT, ""},
    {"imagers-bad-Bad_clrsUsed.bmp", IMG_OK, IMG_OK, 6, 6, 8, 6, NO_COMPARE,
     "clrUsed is ignored (the table has 256 entries); ImageMagick refuses it"},
    {"imagers-bad-Bad_height.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "height beyond 16 bits"},
    {"imagers-bad-Bad_width.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "negative width"},
    {"imagers-imagemagick_invalid_run_length_issue_2321.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0,
     NO_COMPARE, "run-length compressed: refused"},
    {"imagers-lenient-rle_overflow.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "run-length compressed: refused"},
    {"imagers-rgb24rle24.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "compression 4 (24-bit RLE): refused"},
    {"pillow-bmpsuite-b-badbitcount.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "bit count 30000"},
    {"pillow-bmpsuite-b-badbitssize.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-b-baddens1.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-b-baddens2.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-b-badfilesize.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-b-badheadersize.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-b-badpalettesize.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, NO_COMPARE,
     "clrUsed 305402420 is ignored; ImageMagick refuses it"},
    {"pillow-bmpsuite-b-badplanes.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-b-badrle.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "run-length compressed: refused"},
    {"pillow-bmpsuite-b-badwidth.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "negative width"},
    {"pillow-bmpsuite-b-pal8badindex.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, NO_COMPARE,
     "indices past the 101 colours read whatever the 256-entry table holds there"},
    {"pillow-bmpsuite-b-reallybig.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "dimensions beyond 16 bits"},
    {"pillow-bmpsuite-b-rletopdown.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "run-length compressed: refused"},
    {"pillow-bmpsuite-b-shortfile.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-g-pal1.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-g-pal4.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 4, 0, NO_COMPARE,
     "4 bits per pixel: read-info only"},
    {"pillow-bmpsuite-g-pal4rle.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "run-length compressed: refused"},
    {"pillow-bmpsuite-g-pal8-0.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-g-pal8.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-g-pal8nonsquare.bmp", IMG_OK, IMG_OK, 127, 32, 8, 32, EXACT, ""},
    {"pillow-bmpsuite-g-pal8os2.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-g-pal8rle.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "run-length compressed: refused"},
    {"pillow-bmpsuite-g-pal8topdown.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-g-pal8v4.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-g-pal8v5.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-g-pal8w124.bmp", IMG_OK, IMG_OK, 124, 61, 8, 61, EXACT, ""},
    {"pillow-bmpsuite-g-pal8w125.bmp", IMG_OK, IMG_OK, 125, 62, 8, 62, EXACT, ""},
    {"pillow-bmpsuite-g-pal8w126.bmp", IMG_OK, IMG_OK, 126, 63, 8, 63, EXACT, ""},
    {"pillow-bmpsuite-g-rgb16.bmp", IMG_OK, IMG_OK, 127, 64, 16, 64, FIVE_BIT,
     "5-bit components: ours times 8, ImageMagick scaled to 255"},
    {"pillow-bmpsuite-g-rgb24.bmp", IMG_OK, IMG_OK, 127, 64, 24, 64, EXACT, ""},
    {"pillow-bmpsuite-g-rgb24pal.bmp", IMG_OK, IMG_OK, 127, 64, 24, 64, EXACT, ""},
    {"pillow-bmpsuite-g-rgb32.bmp", IMG_OK, IMG_OK, 127, 64, 32, 64, EXACT, ""},
    {"pillow-bmpsuite-q-pal1p1.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 1, 0, NO_COMPARE,
     "1 bit per pixel: read-info only"},
    {"pillow-bmpsuite-q-pal2.bmp", IMG_OK, IMG_ERR_FORMAT, 127, 64, 2, 0, NO_COMPARE,
     "2 bits per pixel: read-info only"},
    {"pillow-bmpsuite-q-pal8offs.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-q-pal8os2sp.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-q-pal8os2v2-16.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, EXACT, ""},
    {"pillow-bmpsuite-q-pal8os2v2.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, NO_COMPARE,
     "ImageMagick reads the table of a 64-byte OS/2 2.x header from the wrong place; ours equals "
     "g-pal8"},
    {"pillow-bmpsuite-q-pal8oversizepal.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, NO_COMPARE,
     "clrUsed 300 is ignored; ImageMagick refuses it"},
    {"pillow-bmpsuite-q-pal8rletrns.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "run-length compressed: refused"},
    {"pillow-bmpsuite-q-rgb16-231.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "bit fields (compression 3): refused"},
    {"pillow-bmpsuite-q-rgb24jpeg.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "JPEG inside: refused"},
    {"pillow-bmpsuite-q-rgb24largepal.bmp", IMG_OK, IMG_OK, 127, 64, 24, 64, EXACT, ""},
    {"pillow-bmpsuite-q-rgb24lprof.bmp", IMG_OK, IMG_OK, 127, 64, 24, 64, EXACT, ""},
    {"pillow-bmpsuite-q-rgb24png.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "PNG inside: refused"},
    {"pillow-bmpsuite-q-rgb24prof.bmp", IMG_OK, IMG_OK, 127, 64, 24, 64, EXACT, ""},
    {"pillow-bmpsuite-q-rgb32fakealpha.bmp", IMG_OK, IMG_OK, 127, 64, 32, 64, EXACT, ""},
    {"pillow-bmpsuite-q-rgba32.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "bit fields (compression 3): refused"},
    {"pillow-hopper.bmp", IMG_OK, IMG_OK, 128, 128, 24, 128, EXACT, ""},
    {"pillow-l2rgb_read.bmp", IMG_ERR_FORMAT, NOT_RUN, 0, 0, 0, 0, NO_COMPARE,
     "nonsense fields: width beyond 16 bits"},
    {"pillow-mmap_error.bmp", IMG_OK, IMG_OK, 127, 64, 8, 64, NO_COMPARE,
     "pixel offset 54 lies in the colour table: rows are read from there; ImageMagick refuses it"},
    {"zigimg-simple_v4.bmp", IMG_OK, IMG_OK, 8, 1, 24, 1, EXACT, ""},
};

// The build's ORVANEL_CORPUS_DIR; an environment variable of that name overrides it.
fs::path CorpusDir() {
  // An empty variable counts as unset, so the build's directory is used then as well.
  if (const char* env = std::getenv("ORVANEL_CORPUS_DIR"); env != nullptr && *env != '\0') {
    return fs::path(env);
  }
  return fs::path(ORVANEL_CORPUS_DIR);
}

// The extension doubles as the subdirectory: pillow-hopper.bmp is looked up as
// bmp/pillow-hopper.bmp below the corpus directory. The name therefore needs an extension; without
// a dot, rfind gives npos, adding 1 wraps to 0, and the whole name would be taken as the
// directory.
fs::path CorpusPath(const std::string& name) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  return CorpusDir() / ext / name;
}

// Asks the shell whether it can find the program, without running it. Exit status 0 means found,
// and the redirections keep the test output quiet.
bool HaveConvert() {
  return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// ImageMagick's decoding, turned the way the file's origin says.
bool ConvertDecode(const fs::path& file, const TempDir& dir, Picture& out);

// Our decoding through the dispatch, with the row numbers checked on the way.
struct Decoded {
  // Only a successful read-info leads to a load, so after a failed one Load still holds NOT_RUN
  // and Record holds no rows, matching the 0 in the table's Rows column.
  std::int16_t Info = NOT_RUN;
  std::int16_t Load = NOT_RUN;
  ImageDescriptor Descriptor{};
  SinkRecord Record;
};

// Runs read-info and then the load on the same descriptor, which carries the size, and whatever
// else read-info found, from one call to the other. It asserts nothing itself, so the callers can
// use it both for files that must fail and for files that must decode.
Decoded DecodeCorpusFile(const std::string& path) {
  Decoded d;
  d.Info = ReadImageInfo(d.Descriptor, path.c_str());
  if (d.Info != IMG_OK) return d;
  // The recorder is sized from the descriptor, so this cannot move above read-info. It is also the
  // only call here that is handed the record, so it has to come before the load that delivers rows
  // to RecordingSink.
  BeginRecording(d.Record, d.Descriptor.Width, d.Descriptor.Height);
  // The load delivers its rows through this callback, so it must be set before LoadImage runs.
  d.Descriptor.Sink = RecordingSink;
  d.Load = LoadImage(d.Descriptor, path.c_str());
  return d;
}

// GoogleTest finds this function through the parameter's namespace and prints the file name for
// the parameter; otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const CorpusFile& c, std::ostream* os) {
  *os << c.Name;
}

// GoogleTest creates a new fixture object for each file, so every test has its own temporary
// directory and the fixed name of the converted picture cannot clash between tests.
class Corpus : public ::testing::TestWithParam<CorpusFile> {
 protected:
  void SetUp() override {
    // The tga directory stands for the whole corpus. Skipping in SetUp keeps the test body from
    // running, so a machine without the corpus reports skips instead of failures.
    if (!fs::is_directory(CorpusDir() / "tga")) GTEST_SKIP() << "no corpus at " << CorpusDir();
  }
  TempDir dir;
};

// Goes from the cheap checks to the costly one: results, size, delivered rows, then pixels. The
// early checks use EXPECT so that one run shows everything that is off for a file, while the pixel
// loop uses ASSERT and stops at the first wrong byte instead of reporting thousands.
TEST_P(Corpus, AnswersWhatTheFileDeserves) {
  const CorpusFile& c = GetParam();
  const fs::path path = CorpusPath(c.Name);
  ASSERT_TRUE(fs::exists(path)) << path;
  Decoded d = DecodeCorpusFile(path.string());
  // Checked for failing files as well as good ones, because an early return inside a decoder is
  // where a file handle is most easily left open.
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_EQ(d.Info, c.Info) << c.Note;
  EXPECT_EQ(d.Load, c.Load) << c.Note;
  // After a failed read-info the size is not part of the contract, so it is not checked. A size of
  // 0 x 0 can still be an expected value: the bad-color-map file passes read-info with it.
  if (d.Info == IMG_OK) {
    EXPECT_EQ(d.Descriptor.Width, c.Width);
    EXPECT_EQ(d.Descriptor.Height, c.Height);
    EXPECT_EQ(d.Descriptor.BitsPerPixel, c.Bits);
  }
  EXPECT_EQ(d.Record.Order.size(), c.Rows);
  // Rows may arrive in any order, but each number must be below the height and come only once.
  // Together with the count above this proves completeness: 4 deliveries of distinct numbers below
  // 4 can only be rows 0 to 3.
  std::set<std::uint16_t> seen;
  for (std::uint16_t r : d.Record.Order) {
    EXPECT_LT(r, d.Descriptor.Height);
    EXPECT_TRUE(seen.insert(r).second) << "row " << r << " delivered twice";
  }
  // The rows of a load that failed were counted above, but the picture is incomplete, so its
  // pixels are not compared.
  if (d.Load != IMG_OK || c.Compare == NO_COMPARE) return;
  // The result and row checks have already run by now, so a machine without ImageMagick still
  // tests them and skips only the pixels.
  if (!HaveConvert()) GTEST_SKIP() << "convert is not installed";
  Picture theirs;
  // A file that ImageMagick refuses fails the test here, which is why such files have to be listed
  // as NO_COMPARE.
  ASSERT_TRUE(ConvertDecode(path, dir, theirs));
  const Picture ours = RecordedPicture(d.Record);
  // Both sizes must agree before the loops start, because these index their rows with our width
  // and height.
  ASSERT_EQ(ours.Width, theirs.Width);
  ASSERT_EQ(ours.Height, theirs.Height);
  for (std::uint32_t y = 0; y < ours.Height; ++y) {
    // Walks bytes, not pixels: a recorded row has three bytes for each pixel whatever the file's
    // depth, so byte 7 is byte 1 of pixel 2.
    for (std::uint32_t i = 0; i < ours.Width * 3; ++i) {
      const int o = ours.Rows[y][i];
      const int t = theirs.Rows[y][i];
      if (c.Compare == EXACT) {
        ASSERT_EQ(o, t) << "row " << y << " pixel " << i / 3 << " byte " << i % 3;
      } else {
        // Ours: component c * 8; ImageMagick: c scaled to 255.
        ASSERT_EQ(o % 8, 0) << "row " << y << " pixel " << i / 3;
        // o / 8 recovers the 5-bit component, and adding 15, about half of 31, rounds the division
        // to nearest. For o = 80 the component is 10, and (2550 + 15) / 31 gives 82; for o = 248
        // it is 31, and 7920 / 31 gives 255. The tolerance of 1 absorbs a different way of
        // rounding.
        ASSERT_NEAR(t, (o / 8 * 255 + 15) / 31, 1) << "row " << y << " pixel " << i / 3;
      }
    }
  }
}

// Names each test after its file, so that one file can be picked with a filter. GoogleTest accepts
// only letters, digits and underscores here, so pillow-200x32_l_bl_raw.tga becomes
// pillow_200x32_l_bl_raw_tga.
INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(kCorpus), [](const auto& info) {
  std::string name = info.param.Name;
  for (char& ch : name) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// Lets ImageMagick write an 8-bit PPM into the temporary directory and reads that back, so its
// samples can be compared with ours byte for byte. The quotes keep paths with spaces in one piece.
// The error text is discarded, and a failure shows only in the answer: false when the command
// exits with an error, otherwise whatever ReadPnm says.
bool ConvertDecode(const fs::path& file, const TempDir& dir, Picture& out) {
  const std::string ppm = dir.Path("im.ppm");
  const std::string cmd =
      "convert '" + file.string() + "' -auto-orient -depth 8 ppm:'" + ppm + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  return ReadPnm(ppm, out);
}

// Guards the table against going stale: a file added to the corpus without an expectation would
// otherwise go untested without notice.
TEST(CorpusListing, EveryTargaAndBitmapFileIsInTheTable) {
  if (!fs::is_directory(CorpusDir() / "tga")) GTEST_SKIP() << "no corpus at " << CorpusDir();
  std::set<std::string> listed;
  for (const CorpusFile& c : kCorpus) listed.insert(c.Name);
  // The subdirectories named here are the ones CorpusPath derives from the extensions in the
  // table.
  for (const char* sub : {"tga", "bmp"}) {
    for (const auto& entry : fs::directory_iterator(CorpusDir() / sub)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      // An EXPECT, so that one run names all the unlisted files and each of them still goes
      // through the decoder below.
      EXPECT_TRUE(listed.count(name)) << name << " is not in the table";
      // Whatever it is, it decodes without leaving a file open.
      DecodeCorpusFile(entry.path().string());
      EXPECT_EQ(OpenFileCount(), 0) << name;
    }
  }
}

// Files that store one picture in different ways decode to the same rows.
TEST(CorpusGroups, OnePictureStoredDifferentlyDecodesAlike) {
  if (!fs::is_directory(CorpusDir() / "tga")) GTEST_SKIP() << "no corpus at " << CorpusDir();
  // The first file of each group is the reference for the others. Members may differ in depth, as
  // the 8-bit ucm8 and the 24-bit utc16 do, because the comparison works on recorded pictures.
  // Several files marked NO_COMPARE in the table, such as pal8os2v2 and b5-unused-cmap, get their
  // pixels checked here against a file that ImageMagick does confirm. No converter is needed for
  // this test.
  const std::vector<std::vector<const char*>> groups = {
      {"pillow-200x32_l_bl_raw.tga", "pillow-200x32_l_bl_rle.tga", "pillow-200x32_l_tl_raw.tga",
       "pillow-200x32_l_tl_rle.tga"},
      {"pillow-200x32_p_bl_raw.tga", "pillow-200x32_p_bl_rle.tga", "pillow-200x32_p_tl_raw.tga",
       "pillow-200x32_p_tl_rle.tga", "pillow-200x32_p_bl_raw_origin.tga"},
      {"pillow-200x32_rgb_bl_raw.tga", "pillow-200x32_rgb_bl_rle.tga",
       "pillow-200x32_rgb_tl_rle.tga", "pillow-200x32_rgba_bl_raw.tga",
       "pillow-200x32_rgba_bl_rle.tga", "pillow-200x32_rgba_tl_raw.tga",
       "pillow-200x32_rgba_tl_rle.tga"},
      {"pillow-200x32_la_bl_raw.tga", "pillow-200x32_la_bl_rle.tga", "pillow-200x32_la_tl_raw.tga",
       "pillow-200x32_la_tl_rle.tga"},
      {"imagers-truevision-utc24.tga", "imagers-truevision-ctc24.tga",
       "imagers-truevision-utc32.tga"},
      {"imagers-truevision-ubw8.tga", "imagers-truevision-cbw8.tga"},
      {"imagers-truevision-ucm8.tga", "imagers-truevision-ccm8.tga",
       "imagers-truevision-utc16.tga"},
      {"imagers-b5-noattrib.tga", "imagers-b5-attrib.tga", "imagers-b5-cmap.tga",
       "imagers-b5-unused-cmap.tga"},
      {"pillow-bmpsuite-g-pal8.bmp", "pillow-bmpsuite-g-pal8-0.bmp",
       "pillow-bmpsuite-g-pal8os2.bmp", "pillow-bmpsuite-g-pal8topdown.bmp",
       "pillow-bmpsuite-g-pal8v4.bmp", "pillow-bmpsuite-g-pal8v5.bmp",
       "pillow-bmpsuite-q-pal8offs.bmp", "pillow-bmpsuite-q-pal8os2sp.bmp",
       "pillow-bmpsuite-q-pal8os2v2-16.bmp", "pillow-bmpsuite-q-pal8os2v2.bmp",
       "pillow-bmpsuite-q-pal8oversizepal.bmp"},
      {"pillow-bmpsuite-g-rgb24.bmp", "pillow-bmpsuite-g-rgb24pal.bmp",
       "pillow-bmpsuite-g-rgb32.bmp", "pillow-bmpsuite-q-rgb24largepal.bmp",
       "pillow-bmpsuite-q-rgb24lprof.bmp", "pillow-bmpsuite-q-rgb24prof.bmp",
       "pillow-bmpsuite-q-rgb32fakealpha.bmp"},
  };
  for (const auto& group : groups) {
    Decoded first = DecodeCorpusFile(CorpusPath(group[0]).string());
    // Without a reference there is nothing to compare with, so this ends the whole test, later
    // groups included. Only files whose Load is IMG_OK in the table belong in a group.
    ASSERT_EQ(first.Load, IMG_OK) << group[0];
    const Picture reference = RecordedPicture(first.Record);
    for (std::size_t i = 1; i < group.size(); ++i) {
      Decoded other = DecodeCorpusFile(CorpusPath(group[i]).string());
      ASSERT_EQ(other.Load, IMG_OK) << group[i];
      // Compares pictures, not the order in which rows were delivered, so a file stored bottom row
      // first can equal one stored top row first. EXPECT_TRUE on the comparison reports just the
      // two names, where EXPECT_EQ would also print both pictures, and the remaining members are
      // still checked after a mismatch.
      EXPECT_TRUE(RecordedPicture(other.Record) == reference) << group[i] << " vs " << group[0];
    }
  }
}

}  // namespace
