// The desktop's Save of both eyes: the dialog offers JPS and MPO once both eyes are loaded, and
// the files hold the two eyes, framed as the anaglyph is.
#include <cstdlib>
#include <cstring>

#include "app/commands/commands.h"
#include "app/commands/file_dialogs.h"
#include "app/frame.h"
#include "codecs/jpeg.h"
#include "codecs/mp_index.h"
#include "platform/platform.h"
#include "res/menu_ids.h"
#include "support/tools.h"
#include "tests/app/commands/commands_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class DesktopStereoSaveTest : public CommandsTest {
 protected:
  // The descriptions of a dialog filter's pairs.
  static std::vector<std::string> Descriptions(const char* filter) {
    std::vector<std::string> names;
    for (int i = 0; *filter != '\0'; ++i) {
      if (i % 2 == 0) names.emplace_back(filter);
      filter += std::strlen(filter) + 1;
    }
    return names;
  }
};

TEST_F(DesktopStereoSaveTest, DialogOffersBothEyesFilesOnlyWithBothEyes) {
  RunProgram([&] {
    const std::string left = folder.Path("l.tga");
    testsupport::WriteTga24(left, 12, 9, 3);
    OpenFile(IDM_OPEN_LEFT, left);
    const std::vector<std::string> one =
        Descriptions(FileDialogRequest(MainWindow, true).lpstrFilter);
    EXPECT_THAT(one, ::testing::Not(Contains("MPO (*.MPO)")));
    OpenBothAndGenerate();
    const std::vector<std::string> both =
        Descriptions(FileDialogRequest(MainWindow, true).lpstrFilter);
    EXPECT_THAT(both,
                ElementsAre("TGA Files (*.TGA)", "BMP Files (*.BMP)", "PNG Files (*.PNG)",
                            "JPEG Files (*.JPG)", "Side-by-side JPEG (*.JPS)", "MPO (*.MPO)"));
  });
}

TEST_F(DesktopStereoSaveTest, SavesAnMpoOfTwoPicturesAndAJpsTwiceAsWide) {
  const std::string mpo = folder.Path("pair.MPO"), jps = folder.Path("pair.jps");
  RunProgram([&] {
    OpenBothAndGenerate();
    for (const std::string& path : {mpo, jps}) {
      headless::AnswerFileDialog(path);
      Mark();
      Command(IDM_SAVE);
      EXPECT_THAT(Since("messagebox"),
                  ElementsAre(Box("Save Anaglyph", "Anaglyph saved!", "information")));
    }
  });
  const auto bytes = testsupport::ReadFileBytes(mpo);
  std::vector<MpPicture> pictures;
  ASSERT_EQ(ReadMpIndex(bytes.data(), bytes.size(), pictures), IMG_OK);
  EXPECT_EQ(pictures.size(), 2u);
  // Our reader takes the JPS as the two eyes of 12 x 9.
  ImageDescriptor d{};
  ASSERT_EQ(ReadJpegInfo(d, jps.c_str()), IMG_OK);
  EXPECT_EQ(d.Width, 24);
  EXPECT_EQ(d.Height, 9);
}

}  // namespace
