// Failure rows of both writers: no file is left behind, and an existing target is untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/engine/dispatch.h"
#include "codec_test_util.h"
#include "codecs/bitmap.h"
#include "codecs/targa.h"

using namespace codectest;
namespace fs = std::filesystem;

namespace {

// One row per save function, extension and depth. The tests derive paths from Extension and
// expected file sizes from Extension and Bits, so these must agree with what Save writes.
struct WriterCase {
  const char* Name;
  Op Save;
  const char* Extension;
  int Bits;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriterCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const WriterCase& c, std::ostream* os) {
  *os << c.Name;
}

class WriterFailure : public ::testing::TestWithParam<WriterCase> {
 protected:
  // Eight known bytes stand at the target before each test, so a failed save can be told from one
  // that truncated or replaced the file.
  void SetUp() override {
    target = dir.Path(std::string("out") + GetParam().Extension);
    WriteFileBytes(target, old);
  }
  // The faults are set by a free function and outlive the fixture, so they are cleared here even
  // when a fatal assertion ends a test early.
  void TearDown() override { ClearFileFaults(); }
  // The old file is still there with its bytes, and nothing else is in the folder.
  void ExpectOldFileUntouched() {
    // A handle left open would not show in the bytes or in the folder listing.
    EXPECT_EQ(OpenFileCount(), 0);
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{fs::path(target).filename().string()}));
  }
  std::int16_t Save(const Picture& pic, SourceRecord* src = nullptr) {
    return SavePicture(GetParam().Save, target, pic, GetParam().Bits, src);
  }
  TempDir dir;
  std::string target;
  const Bytes old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
};

TEST_P(WriterFailure, SucceedsAndReplacesTheOldFile) {
  EXPECT_EQ(Save(MakeGridPicture(4, 3)), IMG_OK);
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_NE(ReadFileBytes(target), old);
  // A count of one means that no working file stays beside the result.
  EXPECT_EQ(dir.Files().size(), 1u);
}

TEST_P(WriterFailure, MissingFolderIsCreateError) {
  const std::string path = dir.Path("no/such/folder/x") + GetParam().Extension;
  EXPECT_EQ(SavePicture(GetParam().Save, path, MakePicture(2, 2), GetParam().Bits), IMG_ERR_CREATE);
  EXPECT_FALSE(FileExists(path));
  ExpectOldFileUntouched();
}

TEST_P(WriterFailure, FailedCreationIsCreateError) {
  // Each number picks the call that fails, and 0 switches that fault off. The first one is for
  // creation, so 1 fails the first file created.
  SetFileFaults({1, 0, 0, 0, 0, 0});
  EXPECT_EQ(Save(MakePicture(2, 2)), IMG_ERR_CREATE);
  ExpectOldFileUntouched();
}

TEST_P(WriterFailure, ReadOnlyTargetIsCreateError) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  // Renaming over a file needs write permission on the folder, not on the file. A writer that only
  // renamed its result into place would therefore succeed here, so the target itself has to be
  // refused.
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_EQ(Save(MakePicture(2, 2)), IMG_ERR_CREATE);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  ExpectOldFileUntouched();
}

TEST_P(WriterFailure, TargetThatIsAFolderIsCreateError) {
  const std::string folder = dir.Path(std::string("folder") + GetParam().Extension);
  fs::create_directory(folder);
  EXPECT_EQ(SavePicture(GetParam().Save, folder, MakePicture(2, 2), GetParam().Bits),
            IMG_ERR_CREATE);
  EXPECT_TRUE(fs::is_directory(folder));
  // fs::remove throws for a folder that is not empty, so this also shows that nothing was written
  // inside it.
  fs::remove(folder);
  ExpectOldFileUntouched();
}

TEST_P(WriterFailure, Width1025IsRefusedWithNoFileLeft) {
  CaptionRecorder captions;
  EXPECT_EQ(Save(MakePicture(1025, 2)), IMG_ERR_NOMEM);
  // The width is refused before the first progress caption.
  EXPECT_TRUE(captions.Captions.empty());
  ExpectOldFileUntouched();
  // The second save has no old file to keep: a refusal must not create one either.
  const std::string fresh = dir.Path(std::string("fresh") + GetParam().Extension);
  EXPECT_EQ(SavePicture(GetParam().Save, fresh, MakePicture(1025, 1), GetParam().Bits),
            IMG_ERR_NOMEM);
  EXPECT_FALSE(FileExists(fresh));
}

TEST_P(WriterFailure, Width1024Saves) {
  EXPECT_EQ(Save(MakeGridPicture(1024, 2)), IMG_OK);
  // A bitmap has 14 + 40 = 54 header bytes, and 256 * 4 more for an 8-bit palette, which makes
  // 1078. Targa has 18, and 256 * 3 = 768 more. Rows of 1024 and 3072 bytes are multiples of 4, so
  // bitmaps need no row padding: bmp8 gives 1078 + 2048 = 3126 bytes.
  const std::size_t header = GetParam().Extension == std::string(".bmp")
                                 ? (GetParam().Bits == 8 ? 1078 : 54)
                                 : (GetParam().Bits == 8 ? 18 + 768 : 18);
  EXPECT_EQ(ReadFileBytes(target).size(), header + 2u * 1024u * (GetParam().Bits == 8 ? 1 : 3));
}

// Each fault of the file layer that a write can meet: the first or a later buffer flush fails
// or comes short, the close reports an error, the rename fails.
struct Fault {
  const char* Name;
  FileFaults Faults;
  std::uint32_t Height;  // 2: everything is written at the end; 200: buffers flush on the way
};

TEST_P(WriterFailure, EveryWriteFaultIsWriteError) {
  // The numbers are ordinals as in FailedCreationIsCreateError: the third fails a write, the
  // fourth cuts one short, the fifth fails the close and the sixth the rename. Two rows of 1000
  // pixels take at most 6000 bytes, 200 rows at least 200000, so only the tall picture reaches a
  // second or third flush.
  const Fault faults[] = {
      {"first write fails", {0, 0, 1, 0, 0, 0}, 2},
      {"first write short", {0, 0, 0, 1, 0, 0}, 2},
      {"first flush of a big file fails", {0, 0, 1, 0, 0, 0}, 200},
      {"second flush of a big file fails", {0, 0, 2, 0, 0, 0}, 200},
      {"later flush comes short", {0, 0, 0, 3, 0, 0}, 200},
      {"close fails", {0, 0, 0, 0, 1, 0}, 2},
      {"rename fails", {0, 0, 0, 0, 0, 1}, 2},
  };
  for (const Fault& f : faults) {
    SetFileFaults(f.Faults);
    EXPECT_EQ(Save(MakeGridPicture(1000, f.Height)), IMG_ERR_WRITE) << f.Name;
    ClearFileFaults();
    // The rows share one target, which works because every failure must leave the old bytes for
    // the next row.
    ExpectOldFileUntouched();
  }
}

TEST_P(WriterFailure, SourceStoppingLeavesNoFile) {
  SourceRecord src;
  src.StopAt = 6;
  CaptionRecorder captions;
  EXPECT_EQ(Save(MakePicture(3, 30), &src), IMG_ABORTED);
  // The row at which the source stops is counted, and no further row is asked for after it.
  EXPECT_EQ(src.Order.size(), 6u);
  ExpectOldFileUntouched();
  // The last percentage caption stays; no 100%.
  ASSERT_FALSE(captions.Captions.empty());
  // Captions come every 20 rows, so the six rows asked for give only the one of row 0.
  EXPECT_EQ(captions.Captions.back(), "Orvanel - Writing " + target + ": 0%");

  const std::string fresh = dir.Path(std::string("fresh") + GetParam().Extension);
  SourceRecord first;
  // Stopping at the very first row must also leave nothing at a path that was free.
  first.StopAt = 1;
  EXPECT_EQ(SavePicture(GetParam().Save, fresh, MakePicture(3, 30), GetParam().Bits, &first),
            IMG_ABORTED);
  EXPECT_FALSE(FileExists(fresh));
}

TEST_P(WriterFailure, NoSourceCreatesNothing) {
  // Every field not set below is zero, so the writer gets no row source. It is called directly
  // because SavePicture works from a picture.
  ImageDescriptor d{};
  d.Width = 2;
  d.Height = 2;
  d.BitsPerPixel = static_cast<std::uint16_t>(GetParam().Bits);
  EXPECT_EQ(GetParam().Save(d, target.c_str()), IMG_ABORTED);
  ExpectOldFileUntouched();
}

TEST_P(WriterFailure, ZeroRowsShowOnly100Percent) {
  CaptionRecorder captions;
  // With height 0 a percentage of the rows would divide by zero, so only the closing caption may
  // appear.
  EXPECT_EQ(Save(MakePicture(5, 0)), IMG_OK);
  EXPECT_EQ(captions.Captions,
            (std::vector<std::string>{"Orvanel - Writing " + target + ": 100%"}));
}

TEST_P(WriterFailure, SevenRowsShow0And100Percent) {
  CaptionRecorder captions;
  // Rows 1 to 6 add nothing, as the next caption would be due at row 20.
  EXPECT_EQ(Save(MakePicture(5, 7)), IMG_OK);
  EXPECT_EQ(captions.Captions,
            (std::vector<std::string>{"Orvanel - Writing " + target + ": 0%",
                                      "Orvanel - Writing " + target + ": 100%"}));
}

TEST_P(WriterFailure, A768RowImageRisesSteadilyTo98) {
  CaptionRecorder captions;
  EXPECT_EQ(Save(MakePicture(2, 768)), IMG_OK);
  ASSERT_EQ(captions.Captions.size(), 40u);  // rows 0, 20, ..., 760 and the 100% caption
  int last = -1;
  // The last caption is left out of the loop, since 100% does not follow the row formula.
  for (std::size_t i = 0; i + 1 < captions.Captions.size(); ++i) {
    const std::string& c = captions.Captions[i];
    // The path may hold spaces, so the number is taken after the last one; stoi stops at the
    // percent sign.
    const int percent = std::stoi(c.substr(c.rfind(' ') + 1));
    // Caption i belongs to row i * 20. For i = 38 that is 760 * 100 / 768 = 98, rounded down. A
    // step of 20 rows is about 2.6 percent, so no value repeats.
    EXPECT_EQ(percent, static_cast<int>(i * 20 * 100 / 768));
    EXPECT_GT(percent, last);
    last = percent;
  }
  EXPECT_EQ(last, 98);
  EXPECT_EQ(captions.Captions.back(), "Orvanel - Writing " + target + ": 100%");
}

const WriterCase kWriters[] = {
    {"tga24", SaveTga, ".tga", 24},       {"tga8", SaveTga, ".tga", 8},
    {"bmp24", SaveBmp, ".bmp", 24},       {"bmp8", SaveBmp, ".bmp", 8},
    {"image_tga", SaveImage, ".tga", 24}, {"image_bmp", SaveImage, ".bmp", 8},
};

// GoogleTest builds test names from these, so each Name must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writers, WriterFailure, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
