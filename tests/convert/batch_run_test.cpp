/*
 * Runs whole batches on small pictures in temporary folders and checks the result code, the files
 * written, the image slots and the order of the reports. Run hands the callbacks the fixture's
 * Events as context, and each callback appends one line, so a test can compare the whole
 * transcript. Slots, settings, current slot and filter are globals that a run reads or changes, so
 * the fixture resets them before each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "app/engine/desktop_batch.h"
#include "app/engine/desktop_formats.h"
#include "app/engine/dispatch.h"
#include "image/image_store.h"
#include "image/memory.h"
#include "image/result.h"
#include "support/picture_files.h"

namespace {

using testsupport::FileDepth;
using testsupport::TempDir;
using testsupport::WriteTga24;

struct Events {
  std::vector<std::string> Lines;
};

// The callbacks are plain function pointers and can't capture, so they reach the transcript
// through Context. The report keeps the address of events, which must outlive the run. Notice
// stays null.
ConversionReport Recorder(Events& events) {
  ConversionReport report{};
  report.Context = &events;
  report.PairDone = [](void* c, const char* text) {
    static_cast<Events*>(c)->Lines.push_back(std::string("pair ") + text);
  };
  report.Failure = [](void* c, const char* text, const char* path, std::int16_t result) {
    static_cast<Events*>(c)->Lines.push_back(std::string("fail ") + text + "|" + path + "|" +
                                             std::to_string(result));
  };
  report.Finished = [](void* c, const char* text) {
    static_cast<Events*>(c)->Lines.push_back(std::string("done ") + text);
  };
  report.ShowWaitCursor = [](void* c) { static_cast<Events*>(c)->Lines.push_back("wait"); };
  report.RestoreCursor = [](void* c) { static_cast<Events*>(c)->Lines.push_back("restore"); };
  return report;
}

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImageStore();
    ResetConversionSettings();
    // A run leaves the filter of its output format behind, so each test starts from a known one.
    CurrentFilterIndex = FILTER_TGA;
    left = folder.Sub("L");
    right = folder.Sub("R");
    out = folder.Sub("A");
  }
  // A run leaves its last pictures in the slots, and they must not reach the next test.
  void TearDown() override { ResetImageStore(); }

  // Lines are appended and never cleared here, so a test that runs twice must clear events itself
  // to see only the second run.
  std::int16_t Run(const std::string& l, const std::string& r, const std::string& o) {
    return RunBatchPatterns(l.c_str(), r.c_str(), o.c_str(), DesktopFormatForPath,
                            Recorder(events));
  }

  TempDir folder;
  // Each path ends in a slash, so the tests append file names directly.
  std::string left, right, out;
  Events events;
};

TEST_F(BatchRun, PairsTheShorterListInNameOrder) {
  // Sorting by characters would put L10 before L2; the expected order is by number. The patterns
  // also match without regard to case, as "*.TGA" has to find r1.tga.
  for (int i : {1, 2, 10}) WriteTga24(left + "L" + std::to_string(i) + ".TGA", 4, 3, 10);
  for (int i = 1; i <= 5; ++i) WriteTga24(right + "r" + std::to_string(i) + ".tga", 5, 2, 20);

  EXPECT_EQ(Run(left + "*.TGA", right + "*.TGA", out + "G*.TGA"), IMG_OK);

  // Three left and five right pictures give three pairs; r4 and r5 stay unused. The pair line
  // comes before its file is saved, and the Targa save accounts for the second restore.
  const std::vector<std::string> expected{
      "pair Left: L1.TGA   Right: r1.tga   Anaglyph Generated!",
      "wait",
      "restore",
      "restore",
      "pair Left: L2.TGA   Right: r2.tga   Anaglyph Generated!",
      "wait",
      "restore",
      "restore",
      "pair Left: L10.TGA   Right: r3.tga   Anaglyph Generated!",
      "wait",
      "restore",
      "restore",
      "done All files converted",
  };
  EXPECT_EQ(events.Lines, expected);
  EXPECT_EQ(TempDir::Files(out), (std::vector<std::string>{"G0000.TGA", "G0001.TGA", "G0002.TGA"}));
  EXPECT_EQ(FileDepth(out + "G0002.TGA"), 24);

  // The slots hold the last pair; nothing is marked as opened.
  EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.Width, 4);
  EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.Height, 2);
  EXPECT_EQ(ImageSlots[SLOT_ANAGLYPH].Descriptor.BitsPerPixel, 24);
  EXPECT_NE(ImageSlots[SLOT_LEFT].Pixels, MemHandle{});
  EXPECT_NE(ImageSlots[SLOT_RIGHT].Pixels, MemHandle{});
  for (const ImageSlot& slot : ImageSlots) EXPECT_FALSE(slot.Loaded);
  EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
  EXPECT_EQ(CurrentFilterIndex, FILTER_TGA);
}

TEST_F(BatchRun, NoMatchesConvertsNothing) {
  WriteTga24(left + "L1.tga", 2, 2);
  // One side without matches means no pairs, which is a normal end and not a failure.
  EXPECT_EQ(Run(left + "*.tga", right + "*.tga", out + "G*.tga"), IMG_OK);
  EXPECT_EQ(events.Lines, std::vector<std::string>{"done All files converted"});
  EXPECT_TRUE(TempDir::Files(out).empty());
  // A folder that does not exist counts as a pattern without matches.
  EXPECT_EQ(Run(left + "*.tga", folder.Dir() + "missing/*.tga", out + "G*.tga"), IMG_OK);
}

TEST_F(BatchRun, LowerCaseBmpOutputWritesBitmapsAsTyped) {
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  EXPECT_EQ(Run(left + "*.tga", right + "*.tga", out + "glyph.bmp"), IMG_OK);
  // The bitmap writer keeps the hourglass until it is done: one restore only.
  EXPECT_EQ(events.Lines,
            (std::vector<std::string>{"pair Left: L1.tga   Right: R1.tga   Anaglyph Generated!",
                                      "wait", "restore", "done All files converted"}));
  // The pattern has no "*", so the first four letters are kept and the counter follows.
  EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"glyp0000.bmp"});
  EXPECT_EQ(testsupport::ReadFileBytes(out + "glyp0000.bmp").at(0), 'B');
  // The output extension chose the format and set the filter that SetUp had put to Targa.
  EXPECT_EQ(CurrentFilterIndex, FILTER_BMP);
}

TEST_F(BatchRun, OutputWithoutExtensionIsTarga) {
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  EXPECT_EQ(Run(left + "*.tga", right + "*.tga", out + "G*"), IMG_OK);
  // The missing extension selects the format only; none is added to the name.
  EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"G0000"});
  EXPECT_EQ(FileDepth(out + "G0000"), 24);
}

TEST_F(BatchRun, EightBitOutputWithTheGridPalette) {
  ConversionSettings.TrueColorOutput = 0;
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  EXPECT_EQ(Run(left + "*.tga", right + "*.tga", out + "G*.bmp"), IMG_OK);
  EXPECT_EQ(FileDepth(out + "G0000.bmp"), 8);
  const ImageDescriptor& anaglyph = ImageSlots[SLOT_ANAGLYPH].Descriptor;
  EXPECT_EQ(anaglyph.BitsPerPixel, 8);
  ImageDescriptor grid{};
  // The expected palette is built from the same masks that the run uses, so the test holds for
  // whatever masks the reset sets.
  BuildGridPalette(grid, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
    EXPECT_EQ(anaglyph.Palette[i].Red, grid.Palette[i].Red) << i;
    EXPECT_EQ(anaglyph.Palette[i].Blue, grid.Palette[i].Blue) << i;
  }
}

TEST_F(BatchRun, UnreadableHeaderEndsTheRun) {
  // The reader is chosen by extension, so the bitmap reader meets a Targa header.
  WriteTga24(left + "L1.bmp", 3, 3);  // a Targa file under a bitmap name
  WriteTga24(right + "R1.tga", 3, 3);
  EXPECT_NE(Run(left + "*.bmp", right + "*.tga", out + "G*.tga"), IMG_OK);
  ASSERT_EQ(events.Lines.size(), 1u);
  // rfind with position 0 tests for a prefix. The code after the last bar is left open.
  EXPECT_EQ(events.Lines[0].rfind("fail Error getting information|" + left + "L1.bmp|", 0), 0u);
  EXPECT_TRUE(TempDir::Files(out).empty());
}

TEST_F(BatchRun, FirstPairWrittenBeforeTheFourBitFailure) {
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(left + "L3.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  WriteTga24(right + "R2.tga", 3, 3);
  WriteTga24(right + "R3.tga", 3, 3);
  // The second left match in name order is the 4-bit one.
  testsupport::WriteBmp4(left + "L2.bmp", 3, 3);
  // "L*.*" takes both extensions into one list, so each file needs its own format.
  const std::int16_t result = Run(left + "L*.*", right + "*.tga", out + "G*.tga");
  EXPECT_NE(result, IMG_OK);
  ASSERT_EQ(events.Lines.size(), 5u);
  EXPECT_EQ(events.Lines[0], "pair Left: L1.tga   Right: R1.tga   Anaglyph Generated!");
  // The report carries 0 because no reader or writer failed, yet the run itself must return
  // something other than IMG_OK. L3 is never reached.
  EXPECT_EQ(events.Lines[4], "fail Error - Image is < 256 Colors!|" + left + "L2.bmp|0");
  EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"G0000.tga"});
  // The run ended in the left slot, which keeps the header it read but no pixels.
  EXPECT_EQ(CurrentSlot, SLOT_LEFT);
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, MemHandle{});
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.BitsPerPixel, 4);
}

TEST_F(BatchRun, UnreadablePixelsFreeTheSlot) {
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(right + "R1.tga", 4, 4);
  // The rows need 4 * 4 * 3 = 48 bytes and only 10 are left after the 18-byte header, so the
  // header reads well and the pixels fail.
  std::filesystem::resize_file(right + "R1.tga", 18 + 10);  // header intact, rows cut short
  EXPECT_NE(Run(left + "*.tga", right + "*.tga", out + "G*.tga"), IMG_OK);
  ASSERT_EQ(events.Lines.size(), 1u);
  EXPECT_EQ(events.Lines[0].rfind("fail Error reading file|" + right + "R1.tga|", 0), 0u);
  EXPECT_EQ(ImageSlots[SLOT_RIGHT].Pixels, MemHandle{});
  // The left picture is read before the right one and stays in its slot when the right one fails.
  EXPECT_NE(ImageSlots[SLOT_LEFT].Pixels, MemHandle{});
}

TEST_F(BatchRun, GenerationFailureIsReported) {
  // With all three scales at zero no anaglyph can be generated. The failure has no file, so its
  // path is empty, and no pair line comes before it.
  ConversionSettings.RedScale = ConversionSettings.GreenScale = ConversionSettings.BlueScale = 0;
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  EXPECT_NE(Run(left + "*.tga", right + "*.tga", out + "G*.tga"), IMG_OK);
  EXPECT_EQ(events.Lines, std::vector<std::string>{"fail Error - Unable to Generate Anaglyph!||" +
                                                   std::to_string(IMG_ERR_FORMAT)});
}

TEST_F(BatchRun, FailedSaveIsReportedAndEndsTheRun) {
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(left + "L2.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  WriteTga24(right + "R2.tga", 3, 3);
  const std::string missing = folder.Dir() + "missing/G*.tga";
  EXPECT_EQ(Run(left + "*.tga", right + "*.tga", missing), IMG_ERR_CREATE);
  // Four lines belong to the first pair and the fifth is the failure, so the second pair was never
  // begun.
  ASSERT_EQ(events.Lines.size(), 5u);
  EXPECT_EQ(events.Lines[4], "fail Error saving anaglyph!|" + folder.Dir() + "missing/G0000.tga|" +
                                 std::to_string(IMG_ERR_CREATE));
}

TEST_F(BatchRun, OutputsMatchingTheInputPatternsAreNotTakenUp) {
  // One folder for everything: every anaglyph written also matches both input patterns.
  const std::string all = folder.Sub("all");
  WriteTga24(all + "P1.tga", 3, 3);
  WriteTga24(all + "P2.tga", 3, 3);
  // Both lists must be complete before the first save, or 0000.tga would be matched as an input.
  // Each picture is paired with itself here, giving two outputs.
  EXPECT_EQ(Run(all + "*.tga", all + "*.tga", all + "*.tga"), IMG_OK);
  EXPECT_EQ(TempDir::Files(all),
            (std::vector<std::string>{"0000.tga", "0001.tga", "P1.tga", "P2.tga"}));
  EXPECT_EQ(events.Lines.back(), "done All files converted");
}

TEST_F(BatchRun, RunWithoutReporterCallbacks) {
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  // All callbacks are null, so the run has to test each one before calling it.
  const ConversionReport silent{};
  EXPECT_EQ(RunBatchPatterns((left + "*.tga").c_str(), (right + "*.tga").c_str(),
                             (out + "G*.tga").c_str(), DesktopFormatForPath, silent),
            IMG_OK);
  EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"G0000.tga"});
}

}  // namespace

namespace {

TEST_F(BatchRun, PixelBlockNotObtainable) {
  WriteTga24(left + "L1.tga", 3, 3);
  WriteTga24(right + "R1.tga", 3, 3);
  // Allocation 1 is the first one of the run, the block for the left pixels; its header has been
  // read by then.
  FailNthAlloc(1);
  const std::int16_t result = Run(left + "*.tga", right + "*.tga", out + "G*.tga");
  // The setting is global, so it is taken back before the checks allocate anything or another test
  // starts.
  FailNthAlloc(0);
  EXPECT_EQ(result, IMG_ERR_NOMEM);
  EXPECT_EQ(events.Lines,
            std::vector<std::string>{"fail Error allocating memory|" + left + "L1.tga|0"});
}

}  // namespace

namespace {

// Output names that fall on files either pattern matched: nothing is written or read, and the
// first collision is named. Names beside the inputs are no collision.
TEST_F(BatchRun, OutputNamesOnInputsWriteNothing) {
  struct Case {
    const char* Name;
    // LeftFiles is compared with the folder listing after the run, so its names have to stand in
    // listing order.
    std::vector<std::string> LeftFiles, RightFiles;
    std::string Output;     // under L/
    std::string Collision;  // the output path named; empty: no collision
  };
  // With "L*.tga" the first output is L0000.tga, which is already an input. The "./" row shows
  // that comparing the paths as text is not enough.
  const Case cases[] = {
      {"on a paired input",
       {"L0000.tga", "L0001.tga"},
       {"R1.tga", "R2.tga"},
       "L*.tga",
       "L0000.tga"},
      // O0000.tga is matched but paired with nothing: it would be lost all the same.
      {"on an unpaired input",
       {"A1.tga", "A2.tga", "O0000.tga"},
       {"R1.tga", "R2.tga"},
       "O*.tga",
       "O0000.tga"},
      {"spelled otherwise", {"L0000.tga"}, {"R1.tga"}, "./L*.tga", "./L0000.tga"},
      {"beside the inputs", {"L0000.tga"}, {"R1.tga"}, "G*.tga", ""},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps the outputs of one row from being inputs of the next.
    TempDir dir;
    const std::string l = dir.Sub("L"), r = dir.Sub("R");
    for (const std::string& name : c.LeftFiles) WriteTga24(l + name, 4, 3, 10);
    for (const std::string& name : c.RightFiles) WriteTga24(r + name, 4, 3, 20);
    const testsupport::Bytes first = testsupport::ReadFileBytes(l + c.LeftFiles[0]);
    events.Lines.clear();
    // Emptied slots let the check below show that this row read no picture at all.
    ResetImageStore();
    const std::int16_t result = Run(l + "*.tga", r + "*.tga", l + c.Output);
    // The row without a collision writes into the input folder as well, which is allowed as long
    // as no name is taken.
    if (c.Collision.empty()) {
      EXPECT_EQ(result, IMG_OK) << c.Name;
      continue;
    }
    EXPECT_NE(result, IMG_OK) << c.Name;
    EXPECT_EQ(events.Lines,
              std::vector<std::string>{"fail Error - The anaglyph " + l + c.Collision +
                                       " would replace an input file!||0"})
        << c.Name;
    // Neither a new output nor a lost input may show up, although the collision is found before
    // any pair is converted.
    EXPECT_EQ(TempDir::Files(l), c.LeftFiles) << c.Name;
    EXPECT_EQ(testsupport::ReadFileBytes(l + c.LeftFiles[0]), first) << c.Name;
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr) << c.Name;
  }
}

// Notices for the command line: a pattern without matches, and lists of different lengths.
TEST_F(BatchRun, NoticesOfUnmatchedPatternsAndLeftOverPictures) {
  std::vector<std::string> notices;
  ConversionReport report = Recorder(events);
  // The callbacks set by Recorder cast the context to Events. Now that it points to a list of
  // strings, they have to be null, or they would write through a wrong type.
  report.Context = &notices;
  report.PairDone = nullptr;
  report.Finished = nullptr;
  report.ShowWaitCursor = nullptr;
  report.RestoreCursor = nullptr;
  report.Failure = nullptr;
  report.Notice = [](void* c, const char* text) {
    static_cast<std::vector<std::string>*>(c)->push_back(text);
  };
  // Clears the list first and returns a copy, so each expectation sees the notices of one run
  // only.
  const auto run = [&](const std::string& l, const std::string& r) {
    notices.clear();
    RunBatchPatterns(l.c_str(), r.c_str(), (out + "G*.tga").c_str(), DesktopFormatForPath, report);
    return notices;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(run(left + "L*.tga", right + "R*.tga"),
            (Lines{"no file matches " + left + "L*.tga", "no file matches " + right + "R*.tga"}));
  for (int i : {1, 2, 3}) WriteTga24(left + "L" + std::to_string(i) + ".tga", 4, 3, 10);
  // Three left pictures have no partner, but the unmatched pattern is the only notice; no
  // left-over line is added.
  EXPECT_EQ(run(left + "L*.tga", right + "R*.tga"), Lines{"no file matches " + right + "R*.tga"});
  WriteTga24(right + "R1.tga", 4, 3, 20);
  WriteTga24(right + "R2.tga", 4, 3, 20);
  EXPECT_EQ(run(left + "L*.tga", right + "R*.tga"),
            Lines{"3 left and 2 right pictures: 2 pairs converted, L3.tga left over"});
  // The sides are swapped: the counts change places, and the left-over picture is now a right one.
  EXPECT_EQ(run(right + "R*.tga", left + "L*.tga"),
            Lines{"2 left and 3 right pictures: 2 pairs converted, L3.tga left over"});
  for (int i : {4, 5, 6, 7}) WriteTga24(left + "L" + std::to_string(i) + ".tga", 4, 3, 10);
  // Seven left pictures and one right one leave six over. The first three are named and the rest
  // counted, and "1 pair" is singular.
  EXPECT_EQ(run(left + "L*.tga", right + "R1.tga"),
            Lines{"7 left and 1 right pictures: 1 pair converted, L2.tga, L3.tga, L4.tga and 3 "
                  "more left over"});
  // Lists of equal length leave nothing to tell.
  EXPECT_EQ(run(left + "L1.tga", right + "R1.tga"), Lines{});
}

}  // namespace
