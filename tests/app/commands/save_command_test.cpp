// The Save command: dialog, depth and palette, cursor rules and messages.
#include "anaglyph/grid_palette.h"
#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "app/engine/dispatch.h"
#include "app/frame.h"
#include "commands_fixture.h"
#include "image/image_store.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

namespace {

using ::testing::ElementsAre;
using testsupport::FileDepth;

// Runs the Save command on the headless platform: a test queues the dialog answers, sends the
// command and compares the recorded lines with the expected ones. Prepare has to run first inside
// the program, because the command saves the anaglyph slot and Steps reads from the mark that
// Prepare sets.
class SaveTest : public CommandsTest {
 protected:
  // Opens two pictures and generates their anaglyph.
  void Prepare() {
    // The mark comes after the opening and generating, so the lines of that work stay out of what
    // Steps and Since return.
    OpenBothAndGenerate();
    Mark();
  }
  // The transcript of the save without its progress captions.
  std::vector<std::string> Steps() const {
    std::vector<std::string> lines = Since();
    // The places it keeps are another test's.
    std::erase_if(lines, [](const std::string& l) {
      // The prefix with the dash drops captions that carry more text after the program's name,
      // while the plain "caption Orvanel" that ends a save stays and can be checked. An rfind from
      // position 0 that returns 0 means "starts with".
      return l.rfind("caption Orvanel - ", 0) == 0 || l.rfind("store ", 0) == 0;
    });
    return lines;
  }
  // The complete line of the success box, with title and icon, so one comparison checks them all.
  const std::string saved = Box("Save Anaglyph", "Anaglyph saved!", "information");
  const std::string notSaved = Box("Save Anaglyph", "Error saving anaglyph!", "error");
};

TEST_F(SaveTest, TargaWithoutTheHourglassWhileWriting) {
  const std::string path = folder.Path("out.tga");
  RunProgram([&] {
    Prepare();
    // The answer is queued before the command, since the command runs the dialog itself and
    // returns after the save is over.
    headless::AnswerFileDialog(path);
    EXPECT_EQ(Command(IDM_SAVE), 0);
    // ElementsAre demands these lines in this order and no others. The arrow is set twice here and
    // once for a bitmap; in both cases it is back before the message box opens.
    EXPECT_THAT(Steps(), ElementsAre("menu 103 enabled", "save Save Anaglyph As -> " + path,
                                     "cursor IDC_WAIT", "cursor IDC_ARROW", "cursor IDC_ARROW",
                                     saved, "caption Orvanel"));
    EXPECT_EQ(FileDepth(path), 24);
    EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
    EXPECT_EQ(CurrentFilterIndex, FILTER_TGA);
  });
}

TEST_F(SaveTest, ANameTypedWithoutExtensionTakesTheChosenFileTypes) {
  RunProgram([&] {
    Prepare();
    // Save: "PNG Files" is the third type, "JPEG Files" the fourth.
    const struct {
      const char* typed;
      int type;
      const char* written;
      // Just the leading bytes are compared; they tell the formats apart whatever the picture
      // holds.
      testsupport::Bytes magic;
    } saves[] = {{"F2_anag", 3, "F2_anag.png", {0x89, 'P', 'N', 'G'}},
                 {"F3_anag", 4, "F3_anag.jpg", {0xFF, 0xD8, 0xFF}},
                 {"F4_anag", 1, "F4_anag.tga", {0, 0, 2}}};
    for (const auto& c : saves) {
      SCOPED_TRACE(c.typed);
      headless::AnswerFileDialog(folder.Path(c.typed), c.type);
      Command(IDM_SAVE);
      const testsupport::Bytes bytes = testsupport::ReadFileBytes(folder.Path(c.written));
      // Guards the iterator arithmetic below: with a file shorter than its expected start, begin()
      // + size would run past the end. The fatal check leaves the lambda, so the open step is
      // skipped too.
      ASSERT_GE(bytes.size(), c.magic.size());
      EXPECT_EQ(testsupport::Bytes(bytes.begin(), bytes.begin() + c.magic.size()), c.magic);
    }
    // Open: "Pictures" is the third type; the file on disk has its extension in any case.
    Mark();
    // Needs the F2_anag.png that the first round of the loop wrote. The transcript must show the
    // completed name although the bare one was typed.
    headless::AnswerFileDialog(folder.Path("F2_anag"), 3);
    Command(IDM_OPEN_LEFT);
    EXPECT_EQ(Since("open").front(), "open Open Image File -> " + folder.Path("F2_anag.png"));
    EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.Width, 12);
  });
}

TEST_F(SaveTest, LowerCaseBmpWritesABitmapUnderTheHourglass) {
  const std::string path = folder.Path("out.bmp");
  RunProgram([&] {
    Prepare();
    headless::AnswerFileDialog(path);
    Command(IDM_SAVE);
    EXPECT_THAT(Steps(),
                ElementsAre("menu 103 enabled", "save Save Anaglyph As -> " + path,
                            "cursor IDC_WAIT", "cursor IDC_ARROW", saved, "caption Orvanel"));
    // at() throws on an empty file, so a save that wrote nothing fails here instead of reading out
    // of range.
    EXPECT_EQ(testsupport::ReadFileBytes(path).at(0), 'B');
    EXPECT_EQ(CurrentFilterIndex, FILTER_BMP);
  });
}

TEST_F(SaveTest, NamesWithoutOrWithOtherExtensionsGetTarga) {
  RunProgram([&] {
    Prepare();
    headless::AnswerFileDialog(folder.Path("plain"));
    Command(IDM_SAVE);
    EXPECT_EQ(FileDepth(folder.Path("plain.tga")), 24);  // a new file: lower case
    headless::AnswerFileDialog(folder.Path("other.pcx"));
    Command(IDM_SAVE);
    // A foreign extension stays in the name, and the content is Targa all the same.
    EXPECT_EQ(testsupport::ReadFileBytes(folder.Path("other.pcx")).at(2), 2);  // Targa image type 2
    EXPECT_THAT(Since("messagebox"), ElementsAre(saved, saved));
  });
}

TEST_F(SaveTest, EightBitsWithTheGridPalette) {
  const std::string path = folder.Path("eight.tga");
  RunProgram([&] {
    Prepare();
    // Changed after Prepare has generated the anaglyph, so it is the save that must bring the
    // picture to the depth set now.
    ConversionSettings.TrueColorOutput = 0;
    ConversionSettings.LeftMask = CHANNEL_RED | CHANNEL_GREEN;
    headless::AnswerFileDialog(path);
    Command(IDM_SAVE);
    EXPECT_EQ(FileDepth(path), 8);
    // A reference, not a copy: the last check reads the depth that the second save leaves in the
    // same slot.
    const ImageDescriptor& anaglyph = ImageSlots[SLOT_ANAGLYPH].Descriptor;
    EXPECT_EQ(anaglyph.BitsPerPixel, 8);
    ImageDescriptor grid{};
    // The expected colours, built apart from the slot. The right eye's blue is not set by this
    // test but taken from the default settings.
    BuildGridPalette(grid, CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE);
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
      EXPECT_EQ(anaglyph.Palette[i].Red, grid.Palette[i].Red) << i;
      EXPECT_EQ(anaglyph.Palette[i].Green, grid.Palette[i].Green) << i;
      EXPECT_EQ(anaglyph.Palette[i].Blue, grid.Palette[i].Blue) << i;
    }
    // Back to 24 bits for the next save.
    ConversionSettings.TrueColorOutput = 1;
    headless::AnswerFileDialog(path);
    Command(IDM_SAVE);
    EXPECT_EQ(FileDepth(path), 24);
    EXPECT_EQ(anaglyph.BitsPerPixel, 24);
  });
}

TEST_F(SaveTest, CancelSaysNothingAndWriterFailureIsReported) {
  RunProgram([&] {
    Prepare();
    headless::CancelFileDialog();
    Command(IDM_SAVE);
    EXPECT_THAT(Steps(), ElementsAre("menu 103 enabled", "save Save Anaglyph As -> cancel",
                                     "caption Orvanel"));

    // A folder under the chosen name cannot be created as a file.
    std::filesystem::create_directory(folder.Path("taken.tga"));
    Mark();
    headless::AnswerFileDialog(folder.Path("taken.tga"));
    Command(IDM_SAVE);
    // Exactly one box: a folder of that name does not bring up the question about replacing, and
    // the reason follows the general message on a second line.
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(Box("Save Anaglyph", "Error saving anaglyph!\nCannot create the file.",
                                "error")));
    // Looks at the last cursor line alone: however the write ended, the hourglass must not stay.
    EXPECT_EQ(Since("cursor").back(), "cursor IDC_ARROW");
  });
}

TEST_F(SaveTest, ReplacingAnExistingFileIsAskedFirst) {
  const std::string path = folder.Path("old.tga");
  testsupport::WriteFileBytes(path, {9, 9, 9});
  // The recorded line ends with the number of the button pressed, appended by the checks below: 1
  // for IDOK, 2 for IDCANCEL.
  const std::string question =
      "messagebox Save Anaglyph As|old.tga already exists. Replace it?|exclamation|OK+Cancel -> ";
  RunProgram([&] {
    Prepare();
    // Cancel goes back to the dialog, which is cancelled then: the file stays as it was.
    headless::AnswerFileDialog(path);
    headless::AnswerMessageBox(IDCANCEL);
    Command(IDM_SAVE);
    // No result box follows the question, so the refused save ends without a message.
    EXPECT_THAT(Since("messagebox"), ElementsAre(question + "2"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), (std::vector<std::uint8_t>{9, 9, 9}));
    Mark();
    headless::AnswerFileDialog(path);
    headless::AnswerMessageBox(IDOK);
    Command(IDM_SAVE);
    EXPECT_THAT(Since("messagebox"), ElementsAre(question + "1", saved));
    EXPECT_EQ(FileDepth(path), 24);
  });
}

}  // namespace
