// The "Batch Process" command: the dialog, the run's messages in order, files, slots, menu and
// caption afterwards.
#include <algorithm>
#include <filesystem>

#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "app/engine/dispatch.h"
#include "app/frame.h"
#include "commands_fixture.h"
#include "image/image_store.h"
#include "platform/platform.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

using headless::Type;
using ::testing::ElementsAre;
using testsupport::TempDir;
using testsupport::WriteTga24;

// Builds the box expected after one pair; it names the files without their folders.
std::string Pair(const std::string& left, const std::string& right) {
  return Box("Generate Anaglyph", "Left: " + left + "   Right: " + right + "   Anaglyph Generated!",
             "information");
}

class BatchTest : public CommandsTest {
 public:
  // The lines up to the run's last box, "All files converted": without the showing of the
  // anaglyph after it.
  std::vector<std::string> RunOnly(std::vector<std::string> lines) const {
    // Keeps the last box itself and drops what follows. A run that ended without that box comes
    // back whole, so its lines can still be compared.
    const auto end = std::find(lines.begin(), lines.end(), done);
    if (end != lines.end()) lines.erase(end + 1, lines.end());
    return lines;
  }

 protected:
  // The base set-up comes first. The three folder strings end in a separator, which is why the
  // tests can append a file name or pattern to them directly.
  void SetUp() override {
    CommandsTest::SetUp();
    left = folder.Sub("L");
    right = folder.Sub("R");
    out = folder.Sub("A");
  }
  // The command with the three fields typed and "Begin" pressed.
  void Batch(const std::string& l, const std::string& r, const std::string& o) {
    // The answers are queued before the command because the dialog runs inside it, and there would
    // be no later chance to type. Mark then sets the point from which Since reports, which keeps
    // earlier messages out of the comparisons.
    headless::ScriptDialog({Type(IDC_BATCH_LEFT, l), Type(IDC_BATCH_RIGHT, r),
                            Type(IDC_BATCH_ANAGLYPH, o), headless::Enter()});
    Mark();
    EXPECT_EQ(Command(IDM_BATCH), 0);
  }
  std::string left, right, out;
  const std::string done = Box("Batch Process", "All files converted", "information");
  const std::string aborted = Box("Batch Process", "Batch Process Aborted", "information");
};

// The shorter list sets the number of pairs: R4 and R5 have no partner and are left alone. The
// star in the output pattern becomes a four-digit number counted from 0.
TEST_F(BatchTest, ThreeLeftAndFiveRightMakeThreeAnaglyphs) {
  for (int i : {1, 2, 3}) WriteTga24(left + "L" + std::to_string(i) + ".TGA", 6, 5, 1);
  for (int i : {1, 2, 3, 4, 5}) WriteTga24(right + "R" + std::to_string(i) + ".TGA", 6, 5, 2);
  RunProgram([&] {
    Batch(left + "*.TGA", right + "*.TGA", out + "G*.TGA");
    EXPECT_THAT(Since("messagebox"), ElementsAre(Pair("L1.TGA", "R1.TGA"), Pair("L2.TGA", "R2.TGA"),
                                                 Pair("L3.TGA", "R3.TGA"), done));
    EXPECT_EQ(TempDir::Files(out),
              (std::vector<std::string>{"G0000.TGA", "G0001.TGA", "G0002.TGA"}));
    // Per pair: the hourglass, put back before the Targa file is written and after it.
    const std::vector<std::string> run = RunOnly(Since());
    // Three cursor lines a pair times three pairs gives 9. The count uses the cut list because
    // showing the last anaglyph afterwards is not part of the run.
    EXPECT_EQ(std::count_if(run.begin(), run.end(),
                            [](const std::string& l) { return l.rfind("cursor", 0) == 0; }),
              9);
    // The run changes no menu item; then the last anaglyph is shown, checked. The caption
    // keeps the last progress text.
    EXPECT_THAT(Since("menu"), ElementsAre("menu 203 enabled", "menu 201 unchecked",
                                           "menu 202 unchecked", "menu 203 checked"));
    const std::vector<std::string> captions = Since("caption");
    ASSERT_FALSE(captions.empty());
    EXPECT_NE(captions.back(), "caption Orvanel");
    EXPECT_EQ(captions.back().rfind("caption Orvanel - Writing", 0), 0u);
    // The run frees its slots, the anaglyph's too, although that slot stays the current one. With
    // no eyes loaded there is nothing to generate from, so the menu item is grey.
    for (const ImageSlot& slot : ImageSlots) EXPECT_FALSE(slot.Loaded);
    EXPECT_EQ(MenuState(IDM_GENERATE), MF_GRAYED);
    EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
    // Freeing the eye slots emptied their patterns; the output pattern stays.
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, "");
    EXPECT_STREQ(ImageSlots[SLOT_ANAGLYPH].Path, (out + "G*.TGA").c_str());
  });
}

TEST_F(BatchTest, CursorOrderPerPair) {
  WriteTga24(left + "L1.tga", 4, 4);
  WriteTga24(right + "R1.tga", 4, 4);
  RunProgram([&] {
    Batch(left + "*.tga", right + "*.tga", out + "G*.bmp");
    std::vector<std::string> lines = Since();
    // Drops caption and dialog lines so that what remains is the order of boxes and cursor
    // changes. A menu change during the run would stay in the list and fail the comparison.
    std::erase_if(lines, [](const std::string& l) {
      return l.rfind("caption", 0) == 0 || l.rfind("dialog", 0) == 0 ||
             l.rfind("enddialog", 0) == 0;
    });
    // A bitmap is written under the hourglass.
    EXPECT_THAT(RunOnly(lines),
                ElementsAre(Pair("L1.tga", "R1.tga"), "cursor IDC_WAIT", "cursor IDC_ARROW", done));
    // The extension of the output pattern chooses the format: the filter index follows it, and the
    // file starts with the B of the bitmap signature.
    EXPECT_EQ(CurrentFilterIndex, FILTER_BMP);
    EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"G0000.bmp"});
    EXPECT_EQ(testsupport::ReadFileBytes(out + "G0000.bmp").at(0), 'B');
  });
}

TEST_F(BatchTest, AfterARunTheLastAnaglyphIsShownChecked) {
  WriteTga24(left + "L1.tga", 4, 4, 1);
  WriteTga24(right + "R1.tga", 4, 4, 2);
  const std::string eye = folder.Path("eye.tga");
  WriteTga24(eye, 4, 4, 3);
  RunProgram([&] {
    // Opens and shows a right eye first, so that the check mark has to move from that menu item to
    // the anaglyph's when the run replaces the picture.
    OpenFile(IDM_OPEN_RIGHT, eye);
    Command(IDM_VIEW_RIGHT);
    ASSERT_EQ(MenuState(IDM_VIEW_RIGHT), MF_CHECKED);
    Batch(left + "*.tga", right + "*.tga", out + "G*.tga");
    EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
    EXPECT_EQ(MenuState(IDM_VIEW_ANAGLYPH), MF_CHECKED);
    EXPECT_EQ(MenuState(IDM_VIEW_RIGHT), MF_ENABLED);
    // Painted now and on the next repaint.
    EXPECT_NE(headless::PixelAt(1, 0), headless::WindowColor());
    // Sending the paint message a second time shows that the picture is kept for later repaints
    // and was not just drawn once at the end of the run.
    InvalidateRect(MainWindow, nullptr, TRUE);
    SendMessage(MainWindow, WM_PAINT, 0, 0);
    EXPECT_NE(headless::PixelAt(1, 0), headless::WindowColor());
    // A run that makes nothing leaves no mark on a picture it replaced.
    ResetImageStore();
    // The right pattern ends in none*.tga, which matches no file, so the run has no pairs. The
    // view item must then be enabled but unchecked and the window show its plain background.
    Batch(left + "*.tga", folder.Path("none") + "*.tga", out + "G*.tga");
    EXPECT_EQ(MenuState(IDM_VIEW_ANAGLYPH), MF_ENABLED);
    EXPECT_EQ(headless::PixelAt(1, 0), headless::WindowColor());
  });
}

TEST_F(BatchTest, WithoutConfirmingEachPairAProgressDialogAndOneBoxAtTheEnd) {
  for (int i : {1, 2, 3}) {
    WriteTga24(left + "L" + std::to_string(i) + ".tga", 4, 4, 1);
    WriteTga24(right + "R" + std::to_string(i) + ".tga", 4, 4, 2);
  }
  // Runs the command with the confirm box clicked off. Two dialogs open one after the other, so
  // two scripts are queued in that order: the batch dialog's answers, then the caller's for the
  // progress dialog.
  const auto unconfirmed = [&](std::vector<headless::DialogAction> progress) {
    headless::ScriptDialog({Type(IDC_BATCH_LEFT, left + "*.tga"),
                            Type(IDC_BATCH_RIGHT, right + "*.tga"),
                            Type(IDC_BATCH_ANAGLYPH, out + "G*.tga"),
                            headless::Click(IDC_BATCH_CONFIRM), headless::Enter()});
    headless::ScriptDialog(std::move(progress));
    Mark();
    EXPECT_EQ(Command(IDM_BATCH), 0);
  };
  RunProgram([&] {
    // An empty script leaves the progress dialog alone, and it closes by itself when the third
    // pair is done.
    unconfirmed({});
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(Box("Batch Process", "All files converted\n3 pairs converted.",
                                "information")));
    EXPECT_THAT(Since("dialog"), ElementsAre("dialog BatchDlgBox", "dialog BatchProgressDlgBox"));
    EXPECT_THAT(Since("enddialog"),
                ElementsAre("enddialog BatchDlgBox 1", "enddialog BatchProgressDlgBox 0"));
    EXPECT_EQ(TempDir::Files(out).size(), 3u);
    // Cancel in the progress dialog stops the run before its next pair.
    for (const std::string& name : TempDir::Files(out)) std::filesystem::remove(out + name);
    // The empty call lets the first pair go through, and Escape then arrives before the second.
    // That gives 1 of 3 pairs and only G0000.tga; the finished file is not removed.
    unconfirmed({headless::Call([](HWND) {}), headless::Escape()});
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(Box("Batch Process", "Batch Process Cancelled\n1 of 3 pairs converted.",
                                "information")));
    EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"G0000.tga"});
    // The progress dialog uses the control numbers of the left and right fields for its two text
    // lines. They still hold the texts of pair 1, the last one worked on.
    EXPECT_EQ(headless::LastDialogControl(IDC_BATCH_RIGHT).text,
              "Left: L1.tga   Right: R1.tga   Anaglyph Generated!");
    EXPECT_EQ(headless::LastDialogControl(IDC_BATCH_LEFT).text, "Converting pair 1 of 3");
    // The box is checked when the dialog opens: each pair confirmed, as before.
    Batch(left + "*.tga", right + "*.tga", out + "G*.tga");
    // Three pair boxes and the final one make 4. Clearing the box in the runs before did not carry
    // over to this one.
    EXPECT_EQ(Since("messagebox").size(), 4u);
    EXPECT_TRUE(headless::LastDialogControl(IDC_BATCH_CONFIRM).checked);
  });
}

// One left file and no right files make zero pairs. That is no error: the run still ends with its
// usual box and writes nothing.
TEST_F(BatchTest, NoMatchesConvertsNothing) {
  WriteTga24(left + "L1.tga", 4, 4);
  RunProgram([&] {
    Batch(left + "*.tga", right + "*.tga", out + "G*.tga");
    EXPECT_THAT(Since("messagebox"), ElementsAre(done));
    EXPECT_TRUE(TempDir::Files(out).empty());
  });
}

// Output names on the inputs: one "Error" box names the first collision, nothing is written.
TEST_F(BatchTest, OutputNamesOnInputsWriteNothing) {
  WriteTga24(left + "L0000.tga", 4, 4, 1);
  WriteTga24(right + "R1.tga", 4, 4, 2);
  const testsupport::Bytes before = testsupport::ReadFileBytes(left + "L0000.tga");
  RunProgram([&] {
    // The first output name would be L0000.tga in the left folder, which is also the first input.
    // The names are checked before any pair is converted, so no pair box comes before the error.
    Batch(left + "L*.tga", right + "R*.tga", left + "L*.tga");
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(ErrorBox("Error - The anaglyph " + left +
                                     "L0000.tga would replace an input file!")));
    EXPECT_EQ(testsupport::ReadFileBytes(left + "L0000.tga"), before);
  });
}

TEST_F(BatchTest, FourBitLeftImageInTheSecondPair) {
  WriteTga24(left + "L1.tga", 4, 4);
  testsupport::WriteBmp4(left + "L2.bmp", 4, 4);
  WriteTga24(right + "R1.tga", 4, 4);
  WriteTga24(right + "R2.tga", 4, 4);
  RunProgram([&] {
    // The left pattern has no extension, so it takes in the Targa file and the 4-bit bitmap, in
    // name order. The bad image ends the run without the final box, but the anaglyph of the first
    // pair stays on disk.
    Batch(left + "L*", right + "*.tga", out + "G*.tga");
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(Pair("L1.tga", "R1.tga"), ErrorBox("Error - Image is < 256 Colors!")));
    EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"G0000.tga"});
  });
}

TEST_F(BatchTest, FailedSaveIsReported) {
  // The cause comes on a second line under the message.
  const std::string cannotCreate = ErrorBox("Error saving anaglyph!\nCannot create the file.");
  WriteTga24(left + "L1.tga", 4, 4);
  WriteTga24(right + "R1.tga", 4, 4);
  RunProgram([&] {
    // The folder named missing does not exist, so creating the file fails. The pair box still
    // appears, since it reports that the anaglyph was generated, not that it was saved; the final
    // box does not follow.
    Batch(left + "*.tga", right + "*.tga", folder.Dir() + "missing/G*.tga");
    EXPECT_THAT(Since("messagebox"), ElementsAre(Pair("L1.tga", "R1.tga"), cannotCreate));
    // The cursor is back before the message.
    const std::vector<std::string> lines = Since();
    const auto box = std::find(lines.begin(), lines.end(), cannotCreate);
    // The next line looks at the entry before the error box, and the first entry has none.
    ASSERT_NE(box, lines.begin());
    EXPECT_EQ(*std::prev(box), "cursor IDC_ARROW");
  });
}

TEST_F(BatchTest, EightBitOutput) {
  WriteTga24(left + "L1.tga", 4, 4);
  WriteTga24(right + "R1.tga", 4, 4);
  RunProgram([&] {
    // Set inside the running program and ahead of the command, so the run picks it up.
    ConversionSettings.TrueColorOutput = 0;
    Batch(left + "*.tga", right + "*.tga", out + "G*.tga");
    EXPECT_EQ(testsupport::FileDepth(out + "G0000.tga"), 8);
    // The slot's descriptor can still be read after the run and must agree with the depth of the
    // file.
    EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.BitsPerPixel, 8);
  });
}

TEST_F(BatchTest, AnEmptyFieldAbortsTheBatch) {
  WriteTga24(left + "L1.tga", 4, 4);
  WriteTga24(right + "R1.tga", 4, 4);
  RunProgram([&] {
    Batch(left + "*.tga", "", out + "G*.tga");
    EXPECT_THAT(Since("messagebox"), ElementsAre(aborted));
    EXPECT_TRUE(TempDir::Files(out).empty());
    // The left pattern had already been stored when the empty right field stopped the batch, and
    // it stays there. Cancelling the dialog behaves differently and empties the patterns.
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, (left + "*.tga").c_str());
  });
}

TEST_F(BatchTest, CancelEmptiesThePatternsAndAborts) {
  const std::string image = folder.Path("eye.tga");
  WriteTga24(image, 4, 4);
  RunProgram([&] {
    OpenFile(IDM_OPEN_LEFT, image);
    ASSERT_STREQ(ImageSlots[SLOT_LEFT].Path, image.c_str());
    // Escape after typing: the typed pattern must not reach the slot, and the path of the picture
    // opened earlier is emptied as well, while its pixels stay loaded.
    headless::ScriptDialog({Type(IDC_BATCH_LEFT, "x*.tga"), headless::Escape()});
    Mark();
    Command(IDM_BATCH);
    EXPECT_THAT(Since("messagebox"), ElementsAre(aborted));
    for (const ImageSlot& slot : ImageSlots) EXPECT_STREQ(slot.Path, "");
    // The opened picture itself stays.
    EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
  });
}

TEST_F(BatchTest, FieldsStartEmptyAndTakeLongPatterns) {
  // The loop adds 51 characters a round until folder and subfolders together reach at least 300,
  // beyond the classic Windows path limit of 260. A fixed buffer of that size would cut the
  // patterns short.
  std::string deep;
  while (folder.Dir().size() + deep.size() < 300) deep += std::string(50, 'p') + "/";
  std::filesystem::create_directories(folder.Path(deep));
  const std::string dir = folder.Path(deep);
  WriteTga24(dir + "L1.tga", 4, 4);
  WriteTga24(dir + "R1.tga", 4, 4);
  RunProgram([&] {
    // The call comes first in the script, so the fields are read before anything is typed into
    // them.
    headless::ScriptDialog({headless::Call([](HWND) {
                              for (int id : {101, 102, 103}) {
                                EXPECT_EQ(headless::LastDialogControl(id).text, "") << id;
                              }
                            }),
                            Type(IDC_BATCH_LEFT, dir + "L*.tga"),
                            Type(IDC_BATCH_RIGHT, dir + "R*.tga"),
                            Type(IDC_BATCH_ANAGLYPH, dir + "OUT*.tga"), headless::Click(IDOK)});
    Mark();
    Command(IDM_BATCH);
    // Inputs and output share one folder here. OUT0000.tga matches neither L*.tga nor R*.tga, so
    // the check for replaced inputs does not stop the run.
    EXPECT_THAT(Since("messagebox"), ElementsAre(Pair("L1.tga", "R1.tga"), done));
    EXPECT_EQ(testsupport::FileDepth(dir + "OUT0000.tga"), 24);
  });
}

}  // namespace
