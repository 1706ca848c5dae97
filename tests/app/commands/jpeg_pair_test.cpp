// The desktop's Open, Generate and Save on a pair of large JPEG files take the roads of
// orvanel-cli: each eye's file read once, the anaglyph encoded in stripes joined by restart
// markers, and the very file `orvanel-cli convert` writes.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "image/image_store.h"
#include "res/menu_ids.h"
#include "support/tools.h"

namespace {

using testsupport::Bytes;

// Bytes this process has read so far (every read call counts, the page cache's too).
std::uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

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
      const std::uint64_t before = BytesRead();
      OpenFile(commands[eye], eyes[eye]);
      EXPECT_LE(BytesRead() - before, size + size / 10 + 65536) << "the file is read once";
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
TEST_F(CommandsTest, OpenReadsEachFileOnce) {
  if (testsupport::FindTool("convert").empty()) GTEST_SKIP() << "no ImageMagick (convert)";
  const std::string tga = folder.Path("eye.tga");
  WriteTexture(tga, 640, 480, 3);
  std::vector<std::string> files = {tga};
  for (const char* name : {"eye.jpg", "eye.png", "eye.bmp"}) {
    files.push_back(folder.Path(name));
    ASSERT_TRUE(testsupport::Shell("convert " + testsupport::Quote(tga) + " " +
                                   testsupport::Quote(files.back())));
  }
  RunProgram([&] {
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      const std::uint64_t size = testsupport::ReadFileBytes(file).size();
      const std::uint64_t before = BytesRead();
      OpenFile(IDM_OPEN_LEFT, file);
      EXPECT_LE(BytesRead() - before, size + size / 10 + 65536);
      EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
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
    const std::uint64_t before = BytesRead();
    OpenFile(IDM_OPEN_STEREO, mpo);
    EXPECT_LE(BytesRead() - before, size + size / 10 + 65536);
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Width, 640);
  });
}

}  // namespace
