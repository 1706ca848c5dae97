// Every writer through every failure point of the file layer: each ends with the code of its
// table, closes its file, leaves no file (nor a hidden temporary) behind, and leaves a file that
// was already there byte for byte as it was.
#include <gtest/gtest.h>

#include "fault_support.h"

namespace faults {
namespace {

class WriterFaults : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override { UseNoisePicture(700, 120); }
  void TearDown() override { ClearFileFaults(); }

  std::string Target() const {
    return folder.Path(std::string("out") + GetParam().Format->Extension);
  }
  void PlaceOldFile() { WriteFileBytes(Target(), old); }
  std::int16_t Save(ImageDescriptor d) { return GetParam().Format->Save(d, Target().c_str()); }
  std::int16_t Save() { return Save(PictureDescriptor(GetParam().Bits)); }
  // The GIF writer reports every failure after the file was created as a write error.
  std::int16_t Expected(std::int16_t code) const {
    return GetParam().Format == &GIF ? IMG_ERR_WRITE : code;
  }

  void ExpectNothingLeft(bool oldFilePlaced, const std::string& what) {
    EXPECT_EQ(OpenFileCount(), 0) << what;
    if (oldFilePlaced) {
      EXPECT_EQ(folder.Files(),
                std::vector<std::string>{"out" + std::string(GetParam().Format->Extension)})
          << what;
      EXPECT_EQ(ReadFileBytes(Target()), old) << what;
    } else {
      EXPECT_TRUE(folder.Files().empty()) << what;
    }
  }

  TempDir folder;
  const Bytes old = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
};

// n-th buffer flush failing or coming short, from the first on until the save no longer meets
// it: the picture's file spans several buffers, so the header, middle rows and the last flush
// are all hit.
TEST_P(WriterFaults, EveryFailedOrShortWriteIsAWriteError) {
  for (bool withOld : {false, true}) {
    for (FileFaults (*fault)(int) : {WriteFailFault, WriteShortFault}) {
      int n = 1;
      for (;; ++n) {
        if (withOld) PlaceOldFile();
        SetFileFaults(fault(n));
        const std::int16_t rc = Save();
        ClearFileFaults();
        if (rc == IMG_OK) break;
        const std::string what =
            "write fault at call " + std::to_string(n) + (withOld ? ", old file present" : "");
        EXPECT_EQ(rc, IMG_ERR_WRITE) << what;
        ExpectNothingLeft(withOld, what);
        if (n > 50) FAIL() << "the save never stops meeting the fault";
      }
      EXPECT_GE(n, 3) << "the file should span several buffers";
      std::filesystem::remove(Target());
    }
  }
}

TEST_P(WriterFaults, OpenCloseAndRenameFaults) {
  struct Case {
    const char* Name;
    FileFaults Faults;
    std::int16_t Result;
  };
  const Case cases[] = {
      {"creation fails", OpenFault(1), IMG_ERR_CREATE},
      {"close reports an error", CloseFault(1), IMG_ERR_WRITE},
      {"rename over the target fails", RenameFault(1), IMG_ERR_WRITE},
  };
  for (bool withOld : {false, true}) {
    for (const Case& c : cases) {
      if (withOld) PlaceOldFile();
      SetFileFaults(c.Faults);
      EXPECT_EQ(Save(), c.Result) << c.Name;
      ClearFileFaults();
      ExpectNothingLeft(withOld, c.Name);
    }
  }
}

int stopAtRow = 0;
std::int16_t StoppingSource(std::uint8_t* buffer, std::uint16_t rowNumber) {
  NoiseSource(buffer, rowNumber);
  return rowNumber == stopAtRow ? 1 : 0;
}

TEST_P(WriterFaults, SourceStoppingAndTooWidePictures) {
  for (bool withOld : {false, true}) {
    for (int stop : {0, 60, 119}) {
      if (withOld) PlaceOldFile();
      stopAtRow = stop;
      ImageDescriptor d = PictureDescriptor(GetParam().Bits);
      d.Source = StoppingSource;
      EXPECT_EQ(Save(d), Expected(IMG_ABORTED)) << "source stops at row " << stop;
      ExpectNothingLeft(withOld, "source stops");
    }
    if (withOld) PlaceOldFile();
    UseNoisePicture(1025, 2);
    EXPECT_EQ(Save(), Expected(IMG_ERR_NOMEM));
    ExpectNothingLeft(withOld, "1025 pixels wide");
    UseNoisePicture(700, 120);
  }
}

// Where the file system gives no unnamed files, the output is built under a hidden name beside
// the target: every way a save is abandoned (a write failing mid-file, the rows stopping) must
// remove that name again.
TEST_P(WriterFaults, AbandonedNamedTemporaryIsRemoved) {
  UseUnnamedTemporaries(false);
  for (bool withOld : {false, true}) {
    if (withOld) PlaceOldFile();
    SetFileFaults(WriteFailFault(2));
    EXPECT_EQ(Save(), IMG_ERR_WRITE);
    ClearFileFaults();
    ExpectNothingLeft(withOld, "a write fails after the first buffer");
    if (withOld) PlaceOldFile();
    stopAtRow = 60;
    ImageDescriptor d = PictureDescriptor(GetParam().Bits);
    d.Source = StoppingSource;
    EXPECT_EQ(Save(d), Expected(IMG_ABORTED));
    ExpectNothingLeft(withOld, "source stops");
  }
  UseUnnamedTemporaries(true);
}

TEST_P(WriterFaults, TargetThatCannotBeReplaced) {
  // A folder of that name.
  std::filesystem::create_directory(Target());
  EXPECT_EQ(Save(), IMG_ERR_CREATE);
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Target()));
  std::filesystem::remove(Target());
  // A folder that does not exist.
  const std::string missing = folder.Path("missing/out") + GetParam().Format->Extension;
  ImageDescriptor d = PictureDescriptor(GetParam().Bits);
  EXPECT_EQ(GetParam().Format->Save(d, missing.c_str()), IMG_ERR_CREATE);
  EXPECT_TRUE(folder.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(AllWriters, WriterFaults, ::testing::ValuesIn(AllWriters()),
                         [](const auto& info) { return info.param.Name(); });

}  // namespace
}  // namespace faults
