// File dialogs, the help viewer, directory search and upper-casing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/headless/script.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder that makes files of one byte on request.
class TempFolder : public testsupport::TempDir {
 public:
  // Creates the file, or cuts an existing one back to one byte, and returns its full path for use
  // as a dialog answer.
  std::string File(const std::string& name) const {
    std::ofstream(Root() / name) << "x";
    return Path(name);
  }
  // Without an argument it gives the folder itself, which the search test puts in front of its
  // patterns.
  std::string Path(const std::string& name = "") const { return TempDir::Path(name); }
};

// Label and pattern alternate, each ended by a zero byte, and an empty string ends the list; the
// literal's own final zero supplies that end. Entries count from 1, so TGA is 1 and BMP is 2.
constexpr char kFilter[] = "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0";

// The request starts on type 2, BMP, while the default extension is TGA, so the result shows which
// of the two supplied an extension. It keeps the pointer to buffer, which must outlive it, and
// size must be the buffer's full size in bytes.
OPENFILENAME Request(char* buffer, DWORD size, DWORD flags) {
  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.lpstrFilter = kFilter;
  request.nFilterIndex = 2;
  request.lpstrFile = buffer;
  request.nMaxFile = size;
  request.lpstrTitle = "Open Image File";
  request.lpstrDefExt = "TGA";
  request.Flags = flags;
  return request;
}

class FileDialogTest : public ::testing::Test {
 protected:
  // The scripted answers and the transcript live outside the fixture, so they're reset before each
  // test to keep one test's leftovers out of the next.
  void SetUp() override { headless::Reset(); }
  TempFolder folder;
};

TEST_F(FileDialogTest, ChosenPathFillsTheBufferWithTheDefaultExtension) {
  char buffer[256] = "";
  OPENFILENAME request = Request(buffer, sizeof buffer, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
  request.lpstrTitle = "Save Anaglyph As";
  // Answers are scripted before the dialog call that uses them, since the call returns with its
  // result at once.
  headless::AnswerFileDialog(folder.Path("out"));
  ASSERT_TRUE(GetSaveFileName(&request));
  // A new file gets the extension of the file type shown (BMP) in lower case.
  EXPECT_EQ(std::string(buffer), folder.Path("out.bmp"));
  // Both offsets are character positions in the buffer: one at the start of the name after the
  // last slash, the other just past the dot.
  EXPECT_EQ(std::string(buffer + request.nFileOffset), "out.bmp");
  EXPECT_EQ(std::string(buffer + request.nFileExtension), "bmp");
  EXPECT_EQ(request.nFilterIndex, 2u);
  // A name with an extension keeps it.
  headless::AnswerFileDialog(folder.Path("out.bmp"));
  ASSERT_TRUE(GetSaveFileName(&request));
  EXPECT_EQ(std::string(buffer), folder.Path("out.bmp"));
  // A transcript line holds the kind of dialog, the request's title and the final path, with any
  // extension already added.
  EXPECT_EQ(headless::TranscriptOf("save").back(),
            "save Save Anaglyph As -> " + folder.Path("out.bmp"));
}

TEST_F(FileDialogTest, NameWithoutExtensionGetsTheChosenFileTypesFirstPattern) {
  folder.File("med_l.png");
  folder.File("shot.JPG");
  folder.File("photo.jpeg");  // the entry's second extension
  folder.File("old.tga");     // none of the entry's: the default one
  constexpr char filter[] =
      "TGA Files (*.TGA)\0*.TGA\0Pictures (*.PNG;*.JPG)\0*.PNG;*.JPG\0JPEG Files\0*.JPG;*.JPEG\0"
      "Odd (*.T?A)\0*.T?A\0All Files (*.*)\0*.*\0";
  // Saving takes the first pattern of the picked type: "new" with type 2 becomes new.png. Types 4
  // and 5 have a wildcard in the extension, so the default TGA is used, in lower case. Opening
  // looks for a file that exists: "photo" with type 3 has no photo.jpg, so the second pattern
  // finds photo.jpeg, and "old" with type 2 falls back to old.tga.
  const struct {
    const char* typed;
    int chosen;  // the file type the user picked
    bool save;
    const char* path;
  } cases[] = {{"med_l", 2, false, "med_l.png"},
               {"new", 2, true, "new.png"},
               {"shot", 3, false, "shot.JPG"},
               {"new", 3, true, "new.jpg"},
               {"new", 1, true, "new.tga"},
               {"new", 5, true, "new.tga"},  // *.*: the default
               {"new", 4, true, "new.tga"},
               {"kept.bmp", 2, true, "kept.bmp"},
               // A file to open may have any of the entry's extensions, or the default one.
               {"photo", 3, false, "photo.jpeg"},
               {"old", 2, false, "old.tga"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.chosen));
    char buffer[256] = "";
    // Only the opening cases demand an existing file; the names saved here are new ones.
    OPENFILENAME request =
        Request(buffer, sizeof buffer,
                OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (c.save ? 0 : OFN_FILEMUSTEXIST));
    request.lpstrFilter = filter;
    // Starts on type 1 so that the type scripted with the answer has to override it; the check
    // after the call expects the picked number written back.
    request.nFilterIndex = 1;
    headless::AnswerFileDialog(folder.Path(c.typed), c.chosen);
    ASSERT_TRUE(c.save ? GetSaveFileName(&request) : GetOpenFileName(&request));
    EXPECT_EQ(std::string(buffer), folder.Path(c.path));
    EXPECT_EQ(request.nFilterIndex, static_cast<DWORD>(c.chosen));
  }
}

TEST_F(FileDialogTest, NameWithoutExtensionMeansTheExistingFileWhateverTheExtensionsCase) {
  folder.File("upper.TGA");
  // This pair needs a file system that tells upper from lower case; elsewhere both names would be
  // one file.
  folder.File("both.TGA");
  folder.File("both.tga");
  folder.File("Named.tga");  // the name itself keeps its case
  folder.File("mixed.Tga");
  // An exact lower-case match wins when both spellings exist, so "both" gives both.tga. Otherwise
  // the spelling on disk is taken, as in mixed.Tga. Where nothing matches, the lower-case default
  // stays in the path.
  const struct {
    const char* typed;
    const char* chosen;
  } cases[] = {{"upper", "upper.TGA"},
               {"both", "both.tga"},
               {"named", "named.tga"},
               {"mixed", "mixed.Tga"},
               {"new", "new.tga"}};
  for (const auto& c : cases) {
    char buffer[256] = "";
    OPENFILENAME request = Request(buffer, sizeof buffer, 6148);
    request.nFilterIndex = 1;  // TGA Files
    headless::AnswerFileDialog(folder.Path(c.typed));
    // "named" fails although Named.tga is there, because ignoring case applies to the extension
    // and not to the name.
    const bool exists = std::string(c.typed) != "new" && std::string(c.typed) != "named";
    EXPECT_EQ(GetOpenFileName(&request), exists ? TRUE : FALSE) << c.typed;
    // A refused choice is logged too, with the path that was tried, so the extension can be
    // checked even when the call returns FALSE.
    EXPECT_EQ(headless::TranscriptOf("open").back(),
              "open Open Image File -> " + folder.Path(c.chosen) + (exists ? "" : " refused"));
  }
}

TEST_F(FileDialogTest, ReplacingAnExistingFileIsAskedAndCancelGoesBackToTheDialog) {
  const std::string existing = folder.File("old.tga");
  char buffer[256] = "";
  OPENFILENAME request =
      Request(buffer, sizeof buffer, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT);
  request.lpstrTitle = "Save Anaglyph As";
  request.nFilterIndex = 1;  // TGA Files
  // The four answers are used in turn: "old" becomes old.tga, which exists; the question is
  // cancelled; the dialog returns and takes the full path; the second question is accepted. A
  // cancelled question therefore doesn't end the call.
  headless::AnswerFileDialog(folder.Path("old"));
  headless::AnswerMessageBox(IDCANCEL);
  headless::AnswerFileDialog(existing);
  headless::AnswerMessageBox(IDOK);
  ASSERT_TRUE(GetSaveFileName(&request));
  EXPECT_EQ(std::string(buffer), existing);
  const std::string question =
      "messagebox Save Anaglyph As|old.tga already exists. Replace it?|"
      "exclamation|OK+Cancel -> ";
  // The choice is logged before each question and once more on acceptance, which makes five lines
  // out of two dialog answers. The questions end in the button's number, 2 for IDCANCEL and 1 for
  // IDOK.
  EXPECT_EQ(headless::Transcript(),
            (std::vector<std::string>{"save Save Anaglyph As -> " + existing, question + "2",
                                      "save Save Anaglyph As -> " + existing, question + "1",
                                      "save Save Anaglyph As -> " + existing}));
  // Without the flag, or for a new file, nothing is asked.
  headless::ClearTranscript();
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  headless::AnswerFileDialog(existing);
  ASSERT_TRUE(GetSaveFileName(&request));
  // The flag is back on here, so the silence in this second call comes from new.tga not existing.
  request.Flags |= OFN_OVERWRITEPROMPT;
  headless::AnswerFileDialog(folder.Path("new.tga"));
  ASSERT_TRUE(GetSaveFileName(&request));
  EXPECT_TRUE(headless::TranscriptOf("messagebox").empty());
}

TEST_F(FileDialogTest, CancelRefusalAndOverlongPathsLeaveTheBuffer) {
  char buffer[40] = "keep";
  const DWORD openFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // 4 + 2048 + 4096; the extension test above passes this sum as a plain number.
  EXPECT_EQ(openFlags, 6148u);
  OPENFILENAME request = Request(buffer, sizeof buffer, openFlags);
  headless::CancelFileDialog();
  EXPECT_FALSE(GetOpenFileName(&request));
  EXPECT_FALSE(GetOpenFileName(&request));  // nothing scripted: cancelled
  headless::AnswerFileDialog(folder.Path("missing.tga"));
  EXPECT_FALSE(GetOpenFileName(&request));
  // The name alone is 64 characters, so the path can't fit in 40 bytes however short the folder's
  // path is. The file does exist, which leaves length as the reason for the refusal.
  headless::AnswerFileDialog(folder.File(std::string(60, 'n') + ".tga"));
  EXPECT_FALSE(GetOpenFileName(&request));
  // One check covers the failures above: whether cancelled, missing or too long, a failed call
  // must not touch the caller's text.
  EXPECT_STREQ(buffer, "keep");
  const std::string existing = folder.File("a.tga");
  char big[256] = "";
  // The same flags with a larger buffer and an existing file succeed, so the refusals above don't
  // come from the flags.
  OPENFILENAME fits = Request(big, sizeof big, openFlags);
  headless::AnswerFileDialog(existing);
  EXPECT_TRUE(GetOpenFileName(&fits));
  EXPECT_EQ(std::string(big), existing);
  EXPECT_EQ(headless::TranscriptOf("open").front(), "open Open Image File -> cancel");
}

TEST(DirSearchTest, FindsVisibleRegularFilesMatchingCaseInsensitively) {
  TempFolder folder;
  // The name .l3.tga is hidden by its leading dot and must stay out of the results, even for *.*.
  for (const char* name : {"l0.tga", "L1.TGA", "l2.bmp", ".l3.tga", "x.tga"}) folder.File(name);
  // Its name fits L*.TGA, but it's a folder, so a search that looked at names alone would return
  // it.
  fs::create_directory(folder.Path("l4.tga"));
  // Runs one search to its end and gathers the names in a set, as directory order isn't fixed.
  // FindFirst and FindNext return 0 while there is a match.
  const auto matches = [&](const std::string& pattern) {
    std::set<std::string> names;
    FileFind search{};
    for (int r = FindFirst((folder.Path() + "/" + pattern).c_str(), &search); r == 0;
         r = FindNext(&search)) {
      names.insert(search.Name);
    }
    // Running out of matches has to release the handle, which is why the loop needs no FindClose.
    // A search that found nothing must leave it null as well.
    EXPECT_EQ(search.Handle, nullptr);
    return names;
  };
  EXPECT_EQ(matches("L*.TGA"), (std::set<std::string>{"l0.tga", "L1.TGA"}));
  EXPECT_EQ(matches("?1.tga"), (std::set<std::string>{"L1.TGA"}));
  EXPECT_EQ(matches("*.*"), (std::set<std::string>{"l0.tga", "L1.TGA", "l2.bmp", "x.tga"}));
  EXPECT_EQ(matches("*.gif"), std::set<std::string>{});
  // A restart from the first match, as the batch run does, without closing first.
  FileFind search{};
  ASSERT_EQ(FindFirst((folder.Path() + "/*.tga").c_str(), &search), 0);
  const std::string first = search.Name;
  // The structure still holds an open search here. Starting again must return to the first entry,
  // and nothing in the folder has changed in between, so the names can be compared.
  ASSERT_EQ(FindFirst((folder.Path() + "/*.tga").c_str(), &search), 0);
  EXPECT_EQ(first, search.Name);
  // This search stopped after its first match, so unlike the loops above it has to be closed by
  // hand.
  FindClose(&search);
  // A folder that doesn't exist is reported like a search without matches, by a nonzero result.
  EXPECT_NE(FindFirst((folder.Path() + "/nofolder/*.tga").c_str(), &search), 0);
}

TEST(HelpTest, IndexOpensTheDocumentBesideTheProgramAndQuitClosesIt) {
  // This test has no fixture to reset the state, and the transcript compared at the end must hold
  // just its own three calls.
  headless::Reset();
  char exe[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length. A
  // failure returns -1, which the next check catches.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  // The document is looked for beside the running program, here the test binary, so that folder
  // must be writable for this test.
  const fs::path beside = fs::path(std::string(exe, length)).parent_path() / "orvanel_test.hlp";
  std::ofstream(beside) << "<html></html>";
  EXPECT_EQ(std::string(HelpFilePath("orvanel_test.hlp")), beside.string());
  EXPECT_TRUE(WinHelp(nullptr, "orvanel_test.hlp", HELP_INDEX, 0));
  EXPECT_TRUE(headless::HelpOpen());
  WinHelp(nullptr, "orvanel_test.hlp", HELP_QUIT, 0);
  EXPECT_FALSE(headless::HelpOpen());
  // Removing the document also sets up the second half: with no file the path comes back as an
  // empty string, not null, and opening the index fails.
  fs::remove(beside);
  EXPECT_STREQ(HelpFilePath("orvanel_test.hlp"), "");
  EXPECT_FALSE(WinHelp(nullptr, "orvanel_test.hlp", HELP_INDEX, 0));
  // The third line belongs to the index call that failed: requests are logged whether or not the
  // document is found.
  EXPECT_EQ(headless::TranscriptOf("help"),
            (std::vector<std::string>{"help index orvanel_test.hlp", "help quit orvanel_test.hlp",
                                      "help index orvanel_test.hlp"}));
}

TEST(TextTest, AnsiUpperChangesLettersInPlace) {
  // An array and not a pointer to a literal, because the letters are overwritten where they stand.
  char text[] = "c:/out/glyf*.tga 1-z";
  // The argument itself is returned, so the call can be used inside an expression. Digits and
  // punctuation stay as they are, and null comes back as null.
  EXPECT_EQ(AnsiUpper(text), text);
  EXPECT_STREQ(text, "C:/OUT/GLYF*.TGA 1-Z");
  EXPECT_EQ(AnsiUpper(nullptr), nullptr);
}

}  // namespace
