// Every reader through every failure point of the file layer (the open, and a read that comes
// short at the n-th buffer fill), and headers that promise 65535 rows that never come: each ends
// with the code of its table, with every file closed and every block given back.
#include <gtest/gtest.h>

#include "fault_support.h"
#include "image/memory.h"

namespace faults {
namespace {

// The codes a reader's table gives for a short header and for pixel data that ends early.
struct ReaderCodes {
  std::int16_t LoadShortHeader;
  std::int16_t LoadShortData;
};

ReaderCodes CodesOf(const Codec& codec) {
  if (&codec == &BITMAP) return {IMG_ERR_READ, IMG_ERR_READ};
  // Data that ends before the end code is a broken LZW stream.
  if (&codec == &GIF) return {IMG_ERR_FORMAT, IMG_ERR_FORMAT};
  return {IMG_ERR_FORMAT, IMG_ERR_READ};
}

class ReaderFaults : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    UseNoisePicture(700, 120);
    path = folder.Path(std::string("in") + GetParam().Format->Extension);
    SaveFixture(GetParam(), path);
  }
  void TearDown() override { ClearFileFaults(); }

  const Codec& Format() const { return *GetParam().Format; }
  // A descriptor filled by a fault-free read-info, with the counting sink.
  ImageDescriptor Described() {
    ImageDescriptor d{};
    EXPECT_EQ(Format().ReadInfo(d, path.c_str()), IMG_OK);
    d.Sink = CountingSink;
    SinkRows = 0;
    return d;
  }

  TempDir folder;
  std::string path;
};

TEST_P(ReaderFaults, OpenFailsOrFileMissing) {
  for (CodecOperation op : {Format().ReadInfo, Format().Load}) {
    ImageDescriptor d = Described();
    SetFileFaults(OpenFault(1));
    EXPECT_EQ(op(d, path.c_str()), IMG_ERR_OPEN);
    ClearFileFaults();
    EXPECT_EQ(SinkRows, 0);
    const std::string missing = folder.Path("missing") + Format().Extension;
    EXPECT_EQ(op(d, missing.c_str()), IMG_ERR_OPEN);
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

TEST_P(ReaderFaults, ReadInfoMeetsAShortRead) {
  ImageDescriptor d{};
  SetFileFaults(ReadShortFault(1));
  EXPECT_EQ(Format().ReadInfo(d, path.c_str()), IMG_ERR_FORMAT);
  EXPECT_EQ(OpenFileCount(), 0);
  // The header and tables sit in the first buffer: a later fault is never met. (An 8-bit PCX
  // file seeks to its palette at the end, where a failed read looks like a file without one.)
  if (&Format() == &PCX && GetParam().Bits == 8) return;
  SetFileFaults(ReadShortFault(2));
  EXPECT_EQ(Format().ReadInfo(d, path.c_str()), IMG_OK);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_P(ReaderFaults, LoadMeetsAShortReadAtEveryBufferFill) {
  const ReaderCodes codes = CodesOf(Format());
  int n = 1;
  for (;; ++n) {
    ImageDescriptor d = Described();
    SetFileFaults(ReadShortFault(n));
    const std::int16_t rc = Format().Load(d, path.c_str());
    ClearFileFaults();
    EXPECT_EQ(OpenFileCount(), 0) << "fault at fill " << n;
    if (rc == IMG_OK) {
      EXPECT_EQ(SinkRows, 120);
      break;
    }
    EXPECT_EQ(rc, n == 1 ? codes.LoadShortHeader : codes.LoadShortData) << "fault at fill " << n;
    EXPECT_LT(SinkRows, 120) << "fault at fill " << n;
    if (n == 1) {
      EXPECT_EQ(SinkRows, 0);
    }
    if (n > 50) FAIL() << "the load never stops meeting the fault";
  }
  EXPECT_GE(n, 3) << "the file should span several buffers";
}

INSTANTIATE_TEST_SUITE_P(AllReaders, ReaderFaults, ::testing::ValuesIn(AllWriters()),
                         [](const auto& info) { return info.param.Name(); });

// Headers of 16 or 1024 pixels by 65535 rows with no pixel data after them.
Bytes TgaTallHeader(std::uint16_t width) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, width);
  Put16(b, 65535);
  b.push_back(24);
  b.push_back(0x20);
  return b;
}

Bytes BmpTallHeader(std::uint16_t width) {
  Bytes b = {'B', 'M'};
  Put32(b, 54);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, width);
  Put32(b, 65535);
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  return b;
}

Bytes GifTallHeader(std::uint16_t width) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, width);
  Put16(b, 65535);
  b.insert(b.end(), {0xF7, 0, 0});
  b.resize(b.size() + 768, 0x40);
  b.push_back(',');
  Put32(b, 0);
  Put16(b, width);
  Put16(b, 65535);
  b.push_back(0);
  b.push_back(8);  // the code size; no sub-block follows
  return b;
}

Bytes PcxTallHeader(std::uint16_t width, std::uint8_t planes) {
  Bytes b = {0x0A, 5, 1, 8};
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, width - 1u);
  Put16(b, 65534);
  b.resize(65, 0);
  b.push_back(planes);
  Put16(b, width);
  Put16(b, 1);
  b.resize(128, 0);
  return b;
}

TEST(TallHeaderWithoutData, EveryDecoderFailsAtOnceAndGivesEverythingBack) {
  struct Case {
    const Codec* Format;
    Bytes File;
    std::int16_t Result;
  };
  std::vector<Case> cases;
  for (std::uint16_t width : {16, 1024}) {
    cases.push_back({&TARGA, TgaTallHeader(width), IMG_ERR_READ});
    cases.push_back({&BITMAP, BmpTallHeader(width), IMG_ERR_READ});
    // The GIF reader's table calls LZW data that ends before its end code a format error.
    cases.push_back({&GIF, GifTallHeader(width), IMG_ERR_FORMAT});
    cases.push_back({&PCX, PcxTallHeader(width, 1), IMG_ERR_READ});
    cases.push_back({&PCX, PcxTallHeader(width, 3), IMG_ERR_READ});
  }
  TempDir folder;
  for (const Case& c : cases) {
    const std::string path = folder.Path(std::string("tall") + c.Format->Extension);
    WriteFileBytes(path, c.File);
    const long blocks = MemBlocksOutstanding();
    CurrentSlot = SLOT_LEFT;
    EXPECT_EQ(OpenIntoSlot(*c.Format, path), c.Result) << c.Format->Name << " " << c.File.size();
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.Height, 65535) << c.Format->Name;
    EXPECT_EQ(OpenFileCount(), 0) << c.Format->Name;
    FreeSlot();
    EXPECT_EQ(MemBlocksOutstanding(), blocks) << c.Format->Name;
  }
}

}  // namespace
}  // namespace faults
