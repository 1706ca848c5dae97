// The main window and its message loop, scroll bars, cursors and captions under the headless
// backend, driven by a small window procedure that records what reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/platform.h"

namespace {

// In order of arrival; global because the window procedure is a plain function with no test object
// to write to. SetUp empties it.
std::vector<std::string> gReceived;
// When false, closing the window posts no quit, and the loop must end by running out of scripted
// input.
bool gQuitOnDestroy = true;

// Handled messages are logged as text and answered with 0. WM_CLOSE is left to DefWindowProc,
// which destroys the window, so a close shows up here as "destroy".
LRESULT TESTPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      gReceived.push_back("create");
      return 0;
    case WM_SIZE:
      gReceived.push_back("size " + std::to_string(LOWORD(lParam)) + "x" +
                          std::to_string(HIWORD(lParam)));
      return 0;
    case WM_PAINT: {
      gReceived.push_back("paint");
      PAINTSTRUCT paint;
      // The BeginPaint and EndPaint pair marks the window as painted; without it the paint would
      // stay pending and the loop would deliver it again.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_COMMAND:
      gReceived.push_back("command " + std::to_string(wParam));
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The scroll code comes in wParam and the thumb position in the low word of lParam: a page
      // down logs "vscroll 3 0", a thumb set to 17 logs "hscroll 4 17".
      gReceived.push_back(std::string(message == WM_HSCROLL ? "hscroll " : "vscroll ") +
                          std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)));
      return 0;
    case WM_SYSCOLORCHANGE:
      gReceived.push_back("syscolor");
      return 0;
    case WM_DESTROY:
      gReceived.push_back("destroy");
      if (gQuitOnDestroy) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    gReceived.clear();
    gQuitOnDestroy = true;
    WNDCLASS windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = TESTPROC;
    windowClass.hIcon = LoadIcon(nullptr, "TELK");
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = SysColorBrush(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = "MainMenu";
    windowClass.lpszClassName = "Orvanel";
    ASSERT_TRUE(RegisterClass(&windowClass));
  }
  HWND Create() {
    return CreateWindow("Orvanel", "Orvanel", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                        nullptr, nullptr, nullptr);
  }
  // Runs the message loop to its end; answers the exit code.
  int Loop() {
    MSG msg;
    // GetMessage answers zero at the quit message, whose wParam is the exit code; when the script
    // runs out without a quit, the loop ends too and the code is 0.
    while (GetMessage(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return msg.wParam;
  }
};

TEST_F(WindowTest, CreationDeliversCreateAndGivesTheClassMenuAndClientSize) {
  headless::SetClientSize(400, 300);
  HWND window = Create();
  ASSERT_NE(window, nullptr);
  // No size or paint arrives during creation, even though a client size was set.
  EXPECT_EQ(gReceived, std::vector<std::string>{"create"});
  EXPECT_NE(GetMenu(window), nullptr);
  EXPECT_EQ(GetMenuState(GetMenu(window), 103, MF_BYCOMMAND), MF_GRAYED);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_FALSE(RegisterClass(nullptr));
  EXPECT_EQ(CreateWindow("Nope", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, LoopDeliversPendingPaintThenInputInOrderAndEndsWithTheQuitCode) {
  HWND window = Create();
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);  // paints at once
  headless::UserCommand(301);
  headless::UserScroll(SB_VERT, SB_PAGEDOWN);
  headless::UserResize(200, 100);
  headless::UserScroll(SB_HORZ, SB_THUMBPOSITION, 17);
  headless::UserSysColorChange();
  headless::UserClose();
  EXPECT_EQ(Loop(), 0);
  // The first paint comes from UpdateWindow, before the loop. The resize causes the second, which
  // is delivered ahead of the scroll queued after it. The close ends as "destroy", whose quit code
  // 0 is what Loop answers.
  EXPECT_EQ(gReceived, (std::vector<std::string>{"create", "paint", "command 301", "vscroll 3 0",
                                                 "size 200x100", "paint", "hscroll 4 17",
                                                 "syscolor", "destroy"}));
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTest, SentPaintIsHandledBeforeSendMessageReturns) {
  HWND window = Create();
  gReceived.clear();
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
  EXPECT_EQ(gReceived, std::vector<std::string>{"paint"});
  // Painted, so the loop has nothing left to paint before the input ends.
  EXPECT_EQ(Loop(), 0);
  EXPECT_EQ(gReceived.size(), 1u);
  EXPECT_EQ(headless::Transcript().back(), "input ended");
}

TEST_F(WindowTest, PostedQuitEndsTheLoopAfterEarlierPostedMessages) {
  HWND window = Create();
  // Uses up the first paint now, so that it cannot appear among the messages the loop delivers.
  UpdateWindow(window);
  gReceived.clear();
  PostMessage(window, WM_COMMAND, 999, 0);
  // The quit waits behind the posted command but comes ahead of scripted user input, so 101 stays
  // undelivered.
  PostQuitMessage(3);
  headless::UserCommand(101);  // never reached
  EXPECT_EQ(Loop(), 3);
  EXPECT_EQ(gReceived, std::vector<std::string>{"command 999"});
}

TEST_F(WindowTest, ScrollPositionsChangeOnlyWhenTheProgramSetsThem) {
  HWND window = Create();
  SetScrollRange(window, SB_VERT, 0, 50, FALSE);
  // SetScrollPos answers the position it replaces, hence 0 here and 20 at the next call.
  EXPECT_EQ(SetScrollPos(window, SB_VERT, 20, TRUE), 0);
  headless::UserScroll(SB_VERT, SB_LINEDOWN);
  headless::UserScroll(SB_VERT, SB_THUMBPOSITION, 44);
  // TESTPROC only logs the two scroll messages, so the thumb position 44 leaves the stored 20
  // alone.
  Loop();
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 20);
  // Positions stay within the range, also when the range shrinks under them.
  EXPECT_EQ(SetScrollPos(window, SB_VERT, 80, TRUE), 20);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 50);
  SetScrollRange(window, SB_VERT, 0, 1, TRUE);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 1);
  SetScrollPos(window, SB_HORZ, -5, TRUE);
  EXPECT_EQ(GetScrollPos(window, SB_HORZ), 0);
  int low = -1, high = -1;
  GetScrollRange(window, SB_VERT, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1);
}

TEST_F(WindowTest, CaptionsCursorsAndQuitAreRecordedInOrder) {
  HWND window = Create();
  SetWindowText(window, "Orvanel - Loading a.tga: 20%");
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  // SetCursor answers the cursor it replaces; the first call shows that the arrow is current
  // before the test sets one.
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(SetCursor(arrow), wait);
  SetWindowText(window, "Orvanel");
  char title[8];
  EXPECT_EQ(GetWindowText(window, title, sizeof title), 7);
  EXPECT_STREQ(title, "Orvanel");
  PostQuitMessage(0);
  // Creating the window adds no caption line, and PostQuitMessage is recorded at the call, with no
  // loop run.
  EXPECT_EQ(headless::Transcript(),
            (std::vector<std::string>{"caption Orvanel - Loading a.tga: 20%", "cursor IDC_WAIT",
                                      "cursor IDC_ARROW", "caption Orvanel", "quit 0"}));
}

TEST_F(WindowTest, CloseWithoutQuitLetsTheLoopEndWhenInputRunsOut) {
  gQuitOnDestroy = false;
  HWND window = Create();
  headless::UserClose();
  EXPECT_EQ(Loop(), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(headless::Transcript().back(), "input ended");
}

TEST(MessageBoxTest, AnswersFollowTheScriptAndAreRecorded) {
  headless::Reset();
  headless::AnswerMessageBox(IDCANCEL);
  // The second answer is used up by the box with OK alone, although it cannot be given there; were
  // it left over, the third box would answer cancel.
  headless::AnswerMessageBox(IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "Exit Program?", "Exit", MB_OKCANCEL | MB_ICONINFORMATION),
            IDCANCEL);
  // A box with OK alone can only answer OK.
  EXPECT_EQ(MessageBox(nullptr, "Error reading file", "Error", MB_OK | MB_ICONHAND), IDOK);
  // Without a scripted answer the user presses OK.
  EXPECT_EQ(MessageBox(nullptr, "Exit Program?", "Exit", MB_OKCANCEL | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(headless::Transcript(),
            (std::vector<std::string>{"messagebox Exit|Exit Program?|information|OK+Cancel -> 2",
                                      "messagebox Error|Error reading file|error|OK -> 1",
                                      "messagebox Exit|Exit Program?|information|OK+Cancel -> 1"}));
}

TEST(MemoryBlockTest, FailedAllocationOrLockYieldsNoneAndBigBlocksAreContiguous) {
  // 200000 bytes exceed a 64 KB segment, so writing both ends shows one contiguous block; GHND
  // asks for zeroed memory, hence the 0 in the middle.
  HGLOBAL big = GlobalAlloc(GHND, 200000);
  ASSERT_NE(big, nullptr);
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(big));
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 1;
  bytes[199999] = 2;
  EXPECT_EQ(bytes[100000], 0);
  GlobalUnlock(big);
  EXPECT_EQ(GlobalFree(big), nullptr);
  FailNthAlloc(1);
  EXPECT_EQ(LocalAlloc(LHND, 40), nullptr);
  // The hook counts locks, not allocations: the LocalAlloc after it succeeds and the lock fails.
  FailNthLock(1);
  HLOCAL local = LocalAlloc(LHND, 40);
  EXPECT_EQ(LocalLock(local), nullptr);
  LocalFree(local);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

}  // namespace
