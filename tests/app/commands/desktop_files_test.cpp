// The desktop's Open, Generate and Save on the codecs on values: a pair of large JPEG files takes
// the roads of orvanel-cli (each eye's file read once, the anaglyph encoded in stripes joined by
// restart markers, the very file `orvanel-cli convert` writes); every file is read once; the
// 8-bit files of a matrix mode hold the nearest entries of the median cut.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "anaglyph/modes.h"
#include "app/engine/anaglyph_settings.h"
#include "commands_fixture.h"
#include "image/image_store.h"
#include "image/memory.h"
#include "image/work_pool.h"
#include "res/menu_ids.h"
#include "support/tools.h"

namespace {

using testsupport::Bytes;

// A textured 24-bit Targa, so the JPEG is a photograph's size rather than a flat one's.
void WriteTexture(const std::string& path, std::uint16_t width, std::uint16_t height, int seed) {
  Bytes b{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  testsupport::Put16(b, width);
  testsupport::Put16(b, height);
  b.push_back(24);
  b.push_back(0x20);
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(seed);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const auto noise = static_cast<std::uint8_t>((state >> 24) & 31);
      b.push_back(
          static_cast<std::uint8_t>(((x + static_cast<std::uint32_t>(seed)) / 7) * 9 + noise));
      b.push_back(static_cast<std::uint8_t>((y / 5) * 3 + noise));
      b.push_back(static_cast<std::uint8_t>((x ^ y) + noise));
    }
  }
  testsupport::WriteFileBytes(path, b);
}

std::size_t ThreadsOfThisProcess() {
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

int RestartMarkers(const Bytes& file) {
  int markers = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) ++markers;
  }
  return markers;
}

// 1024 x 3072: as wide as the desktop opens and above the size at which JPEG pictures use the
// processors.
TEST_F(CommandsTest, LargeJpegPairGivesTheCommandLinesFile) {
  if (testsupport::FindTool("convert").empty()) GTEST_SKIP() << "no ImageMagick (convert)";
  const std::string eyes[2] = {folder.Path("left.jpg"), folder.Path("right.jpg")};
  for (int eye = 0; eye < 2; ++eye) {
    const std::string tga = folder.Path("eye" + std::to_string(eye) + ".tga");
    WriteTexture(tga, 1024, 3072, 40 * eye);
    ASSERT_TRUE(testsupport::Shell("convert " + testsupport::Quote(tga) + " -quality 90 " +
                                   testsupport::Quote(eyes[eye])));
  }
  const std::string desktop = folder.Path("desktop.jpg");
  RunProgram([&] {
    const WPARAM commands[2] = {IDM_OPEN_LEFT, IDM_OPEN_RIGHT};
    for (int eye = 0; eye < 2; ++eye) {
      SCOPED_TRACE(eyes[eye]);
      const std::uint64_t size = testsupport::ReadFileBytes(eyes[eye]).size();
      const std::uint64_t before = testsupport::BytesReadSoFar();
      const std::size_t threads = ThreadsOfThisProcess();
      OpenFile(commands[eye], eyes[eye]);
      EXPECT_LE(testsupport::BytesReadSoFar() - before, size + size / 10 + 65536)
          << "the file is read once";
      // The bands are decoded on the work pool: a process that has not started it yet (a test
      // run on its own) has more threads afterwards.
      if (eye == 0 && threads == 1 && UsableProcessors() > 1) {
        EXPECT_GT(ThreadsOfThisProcess(), 1u) << "not decoded in bands";
      }
      ASSERT_TRUE(ImageSlots[eye].Loaded);
      EXPECT_EQ(ImageSlots[eye].Descriptor.Height, 3072);
    }
    Command(IDM_GENERATE);
    Mark();
    headless::AnswerFileDialog(desktop);
    Command(IDM_SAVE);
    EXPECT_THAT(Since("messagebox"),
                ::testing::ElementsAre(Box("Save Anaglyph", "Anaglyph saved!", "information")));
  });
  const std::string cli = folder.Path("cli.jpg");
  const testsupport::RunResult run = testsupport::RunCaptured(
      testsupport::CommandLine(ORVANEL_CLI, {"convert", eyes[0], eyes[1], cli, "-q"}),
      folder.Dir());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Bytes written = testsupport::ReadFileBytes(desktop);
  EXPECT_GT(RestartMarkers(written), 0) << "not encoded in stripes";
  EXPECT_TRUE(written == testsupport::ReadFileBytes(cli)) << "the desktop's file differs";
}

// Every file the Open command reads is read once, whatever its format and size: the probe for a
// picture to offer reduced is the open that then decodes it.
// Blocks of at least a picture's size obtained since the count was started.
int pictureBlocks = 0;
std::size_t pictureBytes = 0;
std::uint8_t* CountingAllocate(std::size_t size) {
  if (size >= pictureBytes) ++pictureBlocks;
  return static_cast<std::uint8_t*>(std::calloc(size, 1));
}
void CountingRelease(std::uint8_t* data, std::size_t) {
  std::free(data);
}

// The file is read once and decoded straight into the one block the slot keeps: no picture is
// decoded whole into a buffer of the reader's and copied from there.
TEST_F(CommandsTest, OpenReadsEachFileOnce) {
  if (testsupport::FindTool("convert").empty()) GTEST_SKIP() << "no ImageMagick (convert)";
  const std::string tga = folder.Path("eye.tga");
  WriteTexture(tga, 640, 480, 3);
  std::vector<std::string> files = {tga};
  const std::pair<const char*, const char*> made[] = {{"eye.jpg", ""},
                                                      {"eye.png", ""},
                                                      {"eye.webp", ""},
                                                      {"eye.bmp", ""},
                                                      {"rle.tga", "-compress RLE"},
                                                      {"eight.bmp", "-type palette -compress None"},
                                                      {"up.tga", "-orient bottom-left"}};
  for (const auto& [name, options] : made) {
    files.push_back(folder.Path(name));
    ASSERT_TRUE(testsupport::Shell("convert " + testsupport::Quote(tga) + " " + options + " " +
                                   testsupport::Quote(files.back())));
  }
  const BlockAllocator counting{CountingAllocate, CountingRelease};
  pictureBytes = std::size_t{480} * SlotStride(640);
  RunProgram([&] {
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      const std::uint64_t size = testsupport::ReadFileBytes(file).size();
      const std::uint64_t before = testsupport::BytesReadSoFar();
      pictureBlocks = 0;
      SetBlockAllocator(&counting);
      OpenFile(IDM_OPEN_LEFT, file);
      SetBlockAllocator(nullptr);
      EXPECT_LE(testsupport::BytesReadSoFar() - before, size + size / 10 + 65536);
      EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
      EXPECT_EQ(pictureBlocks, 1) << "blocks of the picture's size";
    }
  });
  // Both eyes of an MPO from one reading of the file.
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  }
  const std::string mpo = folder.Path("pair.mpo");
  const std::string script = "from PIL import Image; e = Image.open('" + files[1] + "'); e.save('" +
                             mpo + "', 'MPO', save_all=True, append_images=[e])";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
  RunProgram([&] {
    const std::uint64_t size = testsupport::ReadFileBytes(mpo).size();
    const std::uint64_t before = testsupport::BytesReadSoFar();
    OpenFile(IDM_OPEN_STEREO, mpo);
    EXPECT_LE(testsupport::BytesReadSoFar() - before, size + size / 10 + 65536);
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Width, 640);
  });
}

// Colour mode, 8 bits: Targa, bitmap and PNG read back by Pillow show, at every pixel, a colour
// of the saved palette close to the anaglyph's own (the grid rule of the grey mode would put
// other colours there), and more than a few of them.
TEST_F(CommandsTest, EightBitFilesOfAMatrixModeHoldTheNearestEntries) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  }
  const std::string left = folder.Path("l.tga"), right = folder.Path("r.tga");
  WriteTexture(left, 48, 32, 0);
  WriteTexture(right, 48, 32, 90);
  std::vector<std::uint8_t> anaglyph;  // the slot's pixels, top row first, blue green red
  std::vector<std::string> saved;
  RunProgram([&] {
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, right);
    ModeSettings.Mode = MODE_COLOR;
    ModeSettings.Glasses = GLASSES_RED_CYAN;
    ConversionSettings.TrueColorOutput = 0;
    Command(IDM_GENERATE);
    ASSERT_TRUE(ImageSlots[SLOT_ANAGLYPH].Loaded);
    CurrentSlot = SLOT_ANAGLYPH;
    std::vector<std::uint8_t> row(SlotStride(48) + 4);
    for (std::uint16_t y = 0; y < 32; ++y) {
      GetRow(row.data(), y);
      anaglyph.insert(anaglyph.end(), row.begin(), row.begin() + 48 * 3);
    }
    for (const char* name : {"a.tga", "a.bmp", "a.png"}) {
      saved.push_back(folder.Path(name));
      headless::AnswerFileDialog(saved.back());
      Command(IDM_SAVE);
    }
  });
  for (const std::string& file : saved) {
    SCOPED_TRACE(file);
    const std::string dump = file + ".rgb";
    const std::string script = "from PIL import Image; im = Image.open('" + file +
                               "'); assert im.mode == 'P', im.mode; open('" + dump +
                               "', 'wb').write(im.convert('RGB').tobytes())";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
    const Bytes rgb = testsupport::ReadFileBytes(dump);
    ASSERT_EQ(rgb.size(), anaglyph.size());
    int far = 0;
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int{rgb[i + c]} - int{anaglyph[i + 2 - c]}) > 40) ++far;
      }
      colours.push_back((std::uint32_t{rgb[i]} << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
    }
    EXPECT_EQ(far, 0) << "channels far from the anaglyph's";
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 8);
  }
}

// The progress captions of an open and a save, every 20 rows and at the end, as the descriptor
// codecs showed them.
TEST_F(CommandsTest, OpenAndSaveShowTheirProgressEveryTwentyRows) {
  const std::string left = folder.Path("l.tga"), right = folder.Path("r.tga");
  WriteTexture(left, 8, 45, 0);
  WriteTexture(right, 8, 45, 1);
  for (const char* name : {"out.tga", "out.bmp"}) {
    SCOPED_TRACE(name);
    const std::string out = folder.Path(name);
    RunProgram([&] {
      Mark();
      OpenFile(IDM_OPEN_LEFT, left);
      const std::string loading = "caption Orvanel - Loading " + left + ": ";
      EXPECT_THAT(Since("caption Orvanel - "),
                  ::testing::ElementsAre(loading + "0%", loading + "44%", loading + "88%",
                                         loading + "100%"));
      OpenFile(IDM_OPEN_RIGHT, right);
      Command(IDM_GENERATE);
      Mark();
      headless::AnswerFileDialog(out);
      Command(IDM_SAVE);
      const std::string writing = "caption Orvanel - Writing " + out + ": ";
      EXPECT_THAT(Since("caption Orvanel - "),
                  ::testing::ElementsAre(writing + "0%", writing + "44%", writing + "88%",
                                         writing + "100%"));
    });
  }
}

// A PNG or JPEG picture too wide even to offer reduced is refused by its header with the message
// the desktop always gave for it, although the reader would have told the size.
TEST_F(CommandsTest, PictureTooWideToOfferIsRefusedAsBefore) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  }
  RunProgram([&] {
    for (const char* name : {"huge.png", "huge.jpg"}) {
      SCOPED_TRACE(name);
      const std::string file = folder.Path(name);
      const std::string script =
          "from PIL import Image; Image.new('RGB', (17000, 2)).save('" + file + "')";
      ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
      Mark();
      OpenFile(IDM_OPEN_LEFT, file);
      EXPECT_THAT(Since("messagebox"),
                  ::testing::ElementsAre(ErrorBox("Error getting information\nImage wider than "
                                                  "1024 pixels, or not enough memory.")));
      EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr);
    }
  });
}

}  // namespace
