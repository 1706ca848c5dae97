// Start-up, the About box, Exit and the shutdown sequence.
#include <algorithm>

#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "display/view.h"
#include "frame_fixture.h"
#include "image/memory.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

namespace {

using headless::Transcript;
using headless::TranscriptOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kDepthError[] =
    "messagebox Error|This program requires 256 color display!|error|OK -> 1";

bool Has(const std::string& line) {
  const auto& t = Transcript();
  return std::find(t.begin(), t.end(), line) != t.end();
}

// An absent line gives the transcript's length, so it counts as later than all present lines; on
// the left of EXPECT_LT it fails the test.
std::ptrdiff_t IndexOf(const std::string& line) {
  const auto& t = Transcript();
  return std::find(t.begin(), t.end(), line) - t.begin();
}

struct DepthCase {
  int bits, planes;
  bool refused;
  int displayBits;  // as the program counts it, when accepted
};

TEST_F(FrameTest, ScreenDepthAtStart) {
  // Bits times planes decide: 4 x 1 and 1 x 4 give 4 and are refused, 4 x 2 gives 8 and is
  // accepted. A depth of 15 is kept as it is, while 16 and 32 are both counted as 24.
  const DepthCase cases[] = {
      {4, 1, true, 0},    {1, 4, true, 0},    {8, 1, false, 8},   {4, 2, false, 8},
      {15, 1, false, 15}, {16, 1, false, 24}, {24, 1, false, 24}, {32, 1, false, 24},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits x " << c.planes << " planes");
    SetUp();
    // The program checks the depth while it starts, so it is set before RunProgram.
    headless::SetScreenDepth(c.bits, c.planes);
    EXPECT_EQ(RunProgram(), 0);
    if (c.refused) {
      // The message, the help file closed, the quit message; no About box.
      ASSERT_TRUE(Has(kDepthError));
      EXPECT_LT(IndexOf(kDepthError), IndexOf("help quit orvanel.hlp"));
      EXPECT_LT(IndexOf("help quit orvanel.hlp"), IndexOf("quit 0"));
      EXPECT_THAT(TranscriptOf("dialog"), IsEmpty());
    } else {
      EXPECT_FALSE(Has(kDepthError));
      EXPECT_EQ(DisplayBits, c.displayBits);
      EXPECT_THAT(TranscriptOf("dialog"), ElementsAre("dialog AboutDlgBox"));
    }
  }
}

TEST_F(FrameTest, AboutBoxAtStartAndOnRequest) {
  RunProgram([] {
    // The start-up box has already closed when the body runs, so its controls can be read without
    // a command.
    EXPECT_EQ(headless::LastDialogControl(101).text, "V.1.1");
    EXPECT_EQ(headless::LastDialogControl(102).text, "TELK Software");
    headless::ScriptDialog({headless::Enter()});
    EXPECT_EQ(Command(IDM_ABOUT), 0);
    EXPECT_EQ(headless::LastDialogControl(101).text, "V.1.1");
    EXPECT_EQ(headless::LastDialogControl(102).text, "TELK Software");
  });
  // One line for the box at start and one for the requested box, each ended with result 0;
  // likewise one procedure instance is made and freed for each.
  EXPECT_THAT(TranscriptOf("enddialog"),
              ElementsAre("enddialog AboutDlgBox 0", "enddialog AboutDlgBox 0"));
  EXPECT_EQ(headless::ProcInstancesMade(), 2);
  EXPECT_EQ(headless::ProcInstancesFreed(), 2);
}

TEST_F(FrameTest, EscapeAndCloseLeaveTheAboutBoxOpen) {
  // The script holds no Enter, the key that ends the box in the test above.
  headless::ScriptDialog({headless::Escape(), headless::Close()});
  RunProgram();
  EXPECT_THAT(Transcript(), Contains("dialog AboutDlgBox left open"));
  // Only the backend ends it once the script has run out (-1); the procedure never did.
  EXPECT_THAT(TranscriptOf("enddialog"), ElementsAre("enddialog AboutDlgBox -1"));
}

TEST_F(FrameTest, AboutBoxSkippedWithoutAProcedureInstance) {
  // With its only procedure instance refused, the start-up box is skipped, yet the program runs on
  // and returns 0.
  headless::FailProcInstances(1);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_THAT(TranscriptOf("dialog"), IsEmpty());
  EXPECT_EQ(headless::ProcInstancesFreed(), headless::ProcInstancesMade());
}

TEST_F(FrameTest, ExitCancelChangesNothingAndOkShutsDown) {
  const auto rule = [](int, int) { return Rgb{1, 2, 3}; };
  const int code = RunProgram([&] {
    // All slots are filled so that shutdown has pixel blocks to free in each of them.
    for (std::uint8_t s = SLOT_LEFT; s <= SLOT_ANAGLYPH; ++s) FillSlot(s, 4, 3, rule);
    for (MemHandle block : GifWorkBlocks) EXPECT_NE(block, nullptr);
    Mark();
    headless::AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(Command(IDM_EXIT), 0);
    // Since() without a filter returns every line after Mark, so a cancelled Exit logs the
    // question and nothing else.
    EXPECT_THAT(Since(), ElementsAre("messagebox Exit|Exit Program?|information|OK+Cancel -> 2"));
    for (const ImageSlot& slot : ImageSlots) EXPECT_NE(slot.Pixels, nullptr);

    Mark();
    headless::AnswerMessageBox(IDOK);
    EXPECT_EQ(Command(IDM_EXIT), 0);
    EXPECT_THAT(Since(), ElementsAre("messagebox Exit|Exit Program?|information|OK+Cancel -> 1",
                                     "help quit orvanel.hlp", "quit 0"));
    // The blocks are freed while the Exit command is handled, before RunProgram returns.
    for (const ImageSlot& slot : ImageSlots) {
      EXPECT_EQ(slot.Pixels, nullptr);
      EXPECT_FALSE(slot.Loaded);
    }
    EXPECT_EQ(CurrentSlot, SLOT_ANAGLYPH);
    for (MemHandle block : GifWorkBlocks) EXPECT_EQ(block, nullptr);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(MemBlocksOutstanding(), blocksAtStart_);
}

TEST_F(FrameTest, ShutdownRunsTwiceWhenTheWindowIsDestroyedAfterExit) {
  RunProgram([] {
    // Exit shuts down first, then the window's destruction runs the same steps again. The second
    // pass must cope with empty slots, and the block count must still match the start.
    headless::AnswerMessageBox(IDOK);
    Command(IDM_EXIT);
    DestroyWindow(MainWindow);
  });
  EXPECT_THAT(TranscriptOf("help quit"),
              ElementsAre("help quit orvanel.hlp", "help quit orvanel.hlp"));
  EXPECT_EQ(MemBlocksOutstanding(), blocksAtStart_);
}

TEST_F(FrameTest, ClosingTheFrameShutsDownWithoutAQuestion) {
  // Queued before the program runs, but handled after the body has filled the slot, so there is a
  // picture to free.
  headless::UserClose();
  EXPECT_EQ(RunProgram([] { FillSlot(SLOT_LEFT, 2, 2, [](int, int) { return Rgb{}; }); }), 0);
  EXPECT_THAT(TranscriptOf("messagebox"), IsEmpty());
  EXPECT_THAT(Transcript(), Contains("help quit orvanel.hlp"));
  EXPECT_THAT(Transcript(), Contains("quit 0"));
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr);
}

// The real entry point and message loop: Exit and OK end the loop with exit code 0.
TEST_F(FrameTest, MessageLoopEndsWithExitAndOk) {
  headless::UserCommand(IDM_EXIT);
  headless::AnswerMessageBox(IDOK);
  headless::UserCommand(IDM_ABOUT);  // never reached
  char name[] = "orvanel";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(PlatformMain(1, argv, ProgramMain), 0);
  EXPECT_THAT(Transcript(), Contains("quit 0"));
  EXPECT_THAT(TranscriptOf("dialog"), ElementsAre("dialog AboutDlgBox"));
  // The loop ended through the quit message, not because the queued input ran out; the About
  // command was still waiting.
  EXPECT_THAT(TranscriptOf("input ended"), IsEmpty());
}

TEST_F(FrameTest, HelpIndexOpensTheDocument) {
  headless::UserCommand(IDM_HELP_INDEX);
  RunProgram();
  EXPECT_THAT(TranscriptOf("help index"), ElementsAre("help index orvanel.hlp"));
}

}  // namespace
