// The Qt backend wires the same behaviour as the headless one: menu bar, commands, scroll bars
// that only report, dialogs from templates, message boxes, painting and help. Runs offscreen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/platform.h"
#include "platform/qt/qt_help.h"
#include "platform/qt/qt_widgets.h"
#include "platform/resources.h"

// fontconfig keeps a cache for the process's life; the leak checker of sanitizer builds would
// report it at exit.
extern "C" const char* __lsan_default_suppressions() {
  // The leak checker's runtime finds this function by its name, hence the C linkage. Each line of
  // the returned text is one suppression.
  return "leak:libfontconfig\n";
}

// The templates of res/, every one of them.
extern const DialogTemplate kDialogTemplates[];
// A const object has internal linkage unless it is declared extern, and inside the unnamed
// namespace below these names would mean other objects than the program's tables.
extern const int kDialogTemplateCount;

namespace {

// Log of what QTTESTPROC received, in order of arrival. SetUp empties it again once the window is
// up, so a test finds only what it caused itself.
std::vector<std::string> gReceived;
// A test's own reaction to messages. It often captures locals of the test by reference, so it must
// not outlive the test body; TearDown clears it before destroying the window, which may still send
// messages.
std::function<void(HWND, UINT, WPARAM, LPARAM)> gOnMessage;

// Procedure of the "QtTest" window class. It logs first, then runs the test's hook, then the
// default handling, so an entry pushed by the hook follows the entry of the message that caused
// it.
LRESULT QTTESTPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      gReceived.push_back("command " + std::to_string(wParam));
      break;
    case WM_SIZE:
      gReceived.push_back("size");
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Code, then position: "vscroll 5 40" is SB_THUMBTRACK at 40. Codes that carry no position
      // are logged with 0.
      gReceived.push_back(std::string(message == WM_HSCROLL ? "hscroll " : "vscroll ") +
                          std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)));
      break;
    default:
      break;
  }
  if (gOnMessage) gOnMessage(window, message, wParam, lParam);
  return DefWindowProc(window, message, wParam, lParam);
}

// Runs act on the next modal widget once it is up (a dialog's own loop is running then).
void WhenModal(std::function<void(QWidget*)> act) {
  // Call this before the blocking call that opens the dialog: the timer can fire only in an event
  // loop, and the dialog's own loop supplies it. Until a modal widget is active, each tick does
  // nothing.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // Stopped before act runs, because act may open another modal loop in which a live timer
      // would fire again and run act twice. The timer is still emitting its signal here, so it is
      // deleted later and not at once.
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

// The same for the next modal widget of type T (a box over a dialog that is up already).
template <typename T>
void WhenModalOf(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    // While the active modal widget is of another type the cast gives null and the polling goes
    // on. That lets a test arm this from inside a dialog for a box that the dialog has yet to
    // open.
    if (T* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

// Drives a real main window through Qt events and through the platform calls, and compares both
// sides. The application and the window class are set up once per process; the window is made anew
// for each test.
class QtBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they have to be
    // static.
    static int argc = 1;
    static char name[] = "test_platform_qt";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
      // The platform plugin is chosen while QApplication is constructed, so the variable has to be
      // set before that.
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QApplication(argc, argv);
      // Each test destroys its window; without this, closing the last one could ask the
      // application to quit while later tests still need event loops.
      QApplication::setQuitOnLastWindowClosed(false);
    }
    // The suite's setup can run again in the same process, for instance when the tests are
    // repeated, and the class is still registered then.
    static bool registered = false;
    if (!registered) {
      WNDCLASS windowClass{};
      windowClass.style = CS_HREDRAW | CS_VREDRAW;
      windowClass.lpfnWndProc = QTTESTPROC;
      windowClass.hIcon = LoadIcon(nullptr, "TELK");
      windowClass.lpszMenuName = "MainMenu";
      windowClass.lpszClassName = "QtTest";
      registered = RegisterClass(&windowClass);
    }
  }
  void SetUp() override {
    gReceived.clear();
    gOnMessage = nullptr;
    window = CreateWindow("QtTest", "Orvanel", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    // The HWND does not give access to the Qt widget, so the frame is looked up among the
    // top-level widgets by its object name. The visibility test passes over a hidden frame of the
    // same name.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == "OrvanelMainWindow" && widget->isVisible()) {
        frame = qobject_cast<QMainWindow*>(widget);
      }
    }
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // Lets the events of the first showing arrive now, so that the clear below removes their log
    // entries as well.
    QCoreApplication::processEvents();
    gReceived.clear();
  }
  void TearDown() override {
    gOnMessage = nullptr;
    DestroyWindow(window);
    // Deferred deletions are not carried out by processEvents, and no event loop runs between
    // tests. Sending them here frees the old widgets before the next SetUp searches for its frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Finds an item by the exact texts of its popup and itself, with the & marks and dots. Gives
  // null when either is missing.
  QAction* Action(const QString& popup, const QString& text) {
    for (QAction* top : frame->menuBar()->actions()) {
      if (top->text() != popup) continue;
      for (QAction* item : top->menu()->actions()) {
        if (item->text() == text) return item;
      }
    }
    return nullptr;
  }
  QScrollBar* Bar(const char* name) { return frame->findChild<QScrollBar*>(name); }

  HWND window = nullptr;
  QMainWindow* frame = nullptr;
};

TEST_F(QtBackendTest, MenuBarShowsTheTextsAndTheStatesAsSet) {
  QStringList tops;
  for (QAction* top : frame->menuBar()->actions()) tops << top->text();
  EXPECT_EQ(tops, (QStringList{"&File", "&View", "&Convert", "&Help"}));
  QStringList file;
  for (QAction* item : frame->menuBar()->actions()[0]->menu()->actions()) {
    // A separator is shown as "-" so that its place in the order is compared too.
    file << (item->isSeparator() ? "-" : item->text());
  }
  EXPECT_EQ(file, (QStringList{"Open &Left Eye Image...", "Open &Right Eye Image",
                               "Open Stereo &File...", "-", "&Save Anaglyph", "-", "E&xit"}));
  QAction* save = Action("&File", "&Save Anaglyph");
  QAction* viewLeft = Action("&View", "View &Left Eye Image");
  ASSERT_TRUE(save && viewLeft);
  // Save and the left view start grayed by the menu resource. The checks after the two calls run
  // without any event processing in between, so a change has to reach the QAction at once.
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(viewLeft->isChecked());
  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, 103, MF_BYCOMMAND | MF_ENABLED);
  CheckMenuItem(menu, 201, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(viewLeft->isChecked());
  // Checking an item must not enable it: 201 is still grayed, and both flags read back together.
  EXPECT_FALSE(viewLeft->isEnabled());
  EXPECT_EQ(GetMenuState(menu, 201, MF_BYCOMMAND), MF_GRAYED | MF_CHECKED);
}

TEST_F(QtBackendTest, MenuItemsShowTheirKeysAndAKeyChoosesAnEnabledItem) {
  const std::vector<std::pair<QString, QString>> keys = {{"Open &Left Eye Image...", "Ctrl+O"},
                                                         {"Open &Right Eye Image", "Ctrl+Shift+O"},
                                                         {"&Save Anaglyph", "Ctrl+S"},
                                                         {"E&xit", "Ctrl+Q"}};
  for (const auto& [text, key] : keys) {
    EXPECT_EQ(Action("&File", text)->shortcut(), QKeySequence(key)) << text.toStdString();
  }
  EXPECT_EQ(Action("&Convert", "&Generate Anaglyph")->shortcut(), QKeySequence("Ctrl+G"));
  EXPECT_EQ(Action("&Help", "&Index")->shortcut(), QKeySequence("F1"));
  EXPECT_TRUE(Action("&Convert", "&Settings...")->shortcut().isEmpty());
  // Qt lets a window's shortcuts fire only while that window is active.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QWidget* area = frame->findChild<QWidget*>("clientArea");
  QTest::keyClick(area, Qt::Key_G, Qt::ControlModifier);  // grayed: nothing
  EnableMenuItem(GetMenu(window), 302, MF_BYCOMMAND | MF_ENABLED);
  QTest::keyClick(area, Qt::Key_G, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(area, Qt::Key_F1);
  // Four key presses give three commands, as the first Ctrl+G met a grayed item. Ctrl+Shift+O must
  // choose 102 and not the 101 of plain Ctrl+O.
  EXPECT_EQ(gReceived, (std::vector<std::string>{"command 302", "command 102", "command 901"}));
}

TEST_F(QtBackendTest, DroppedFilesReachAWindowThatAcceptsThem) {
  std::vector<std::string> dropped;
  gOnMessage = [&](HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_DROPFILES) return;
    const auto drop = static_cast<HDROP>(wParam);
    // With DROP_COUNT as the index the call returns the number of files instead of copying a path.
    for (UINT i = 0; i < DragQueryFile(drop, DROP_COUNT, nullptr, 0); ++i) {
      char path[256];
      DragQueryFile(drop, i, path, sizeof path);
      dropped.push_back(path);
    }
    // Ends the use of the drop handle, so the paths are copied into strings before this.
    DragFinish(drop);
  };
  QMimeData data;
  // The web address between the two files has no local path and must be left out. The files keep
  // the order of the drop: b before a, not sorted.
  data.setUrls({QUrl::fromLocalFile("/pictures/b.tga"), QUrl("https://example.org/x.tga"),
                QUrl::fromLocalFile("/pictures/a.tga")});
  const auto drop = [&] {
    const QPoint at(frame->width() / 2, frame->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &event);
    // Both steps have to agree: a window that takes files accepts the enter event as well as the
    // drop.
    return enter.isAccepted() && event.isAccepted();
  };
  EXPECT_FALSE(drop());  // the window has not asked for files
  DragAcceptFiles(window, TRUE);
  EXPECT_TRUE(drop());
  MSG msg;
  // The drop is queued as a message and not handed to the procedure during the event, so the hook
  // fills dropped only when the message is dispatched.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_DROPFILES);
  DispatchMessage(&msg);
  EXPECT_EQ(dropped, (std::vector<std::string>{"/pictures/b.tga", "/pictures/a.tga"}));
}

TEST_F(QtBackendTest, ClicksAndEscapeReachTheWindowAndTheFrameCoversTheScreenOnRequest) {
  QWidget* area = frame->findChild<QWidget*>("clientArea");
  // The position travels packed in lParam, x in the low word and y in the high word: 21 * 65536 +
  // 37 = 1376293.
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(37, 21));
  QTest::mouseClick(area, Qt::RightButton, {}, QPoint(5, 5));  // not the program's
  QTest::keyClick(area, Qt::Key_Escape);
  std::vector<std::pair<UINT, LPARAM>> got;
  // Reads two messages for three inputs. If the right click had been queued, it would appear
  // second, in the place of the Escape key.
  for (int i = 0; i < 2; ++i) {
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    // A click carries its data in lParam and a key its code in wParam; the pair keeps whichever
    // matters.
    got.emplace_back(msg.message, msg.message == WM_LBUTTONDOWN ? msg.lParam : msg.wParam);
  }
  EXPECT_EQ(got, (std::vector<std::pair<UINT, LPARAM>>{{WM_LBUTTONDOWN, MAKELPARAM(37, 21)},
                                                       {WM_KEYDOWN, VK_ESCAPE}}));
  ShowWindow(window, SW_SHOWFULLSCREEN);
  EXPECT_TRUE(frame->isFullScreen());
  // The normal show command also ends full screen, and the frame must still be visible afterwards.
  ShowWindow(window, SW_SHOWNORMAL);
  EXPECT_FALSE(frame->isFullScreen());
  EXPECT_TRUE(frame->isVisible());
}

TEST_F(QtBackendTest, FirstSizeFitsTheScreensAvailableArea) {
  // At twice the scale the default client area is larger than the offscreen screen.
  const QRect area = frame->screen()->availableGeometry();
  // frameGeometry includes the window's decoration, so the whole frame has to fit and not just its
  // contents.
  EXPECT_LE(frame->frameGeometry().width(), area.width());
  EXPECT_LE(frame->frameGeometry().height(), area.height());
  // The program learns the client area it got.
  RECT client{};
  GetClientRect(window, &client);
  // A client rectangle starts at 0,0, so right is its width.
  EXPECT_LE(client.right, area.width());
  EXPECT_GT(client.right, 0);
}

TEST_F(QtBackendTest, StoredValuesLastInTheUsersSettings) {
  QTemporaryDir home;
  // Redirects the user's settings to a temporary folder, so the test starts without the key and
  // leaves the real settings alone. The path applies to QSettings objects created after this call.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
  std::string value;
  EXPECT_FALSE(LoadStoredValue("ghost/red-blue", value));
  StoreValue("ghost/red-blue", "4.5,12");
  ASSERT_TRUE(LoadStoredValue("ghost/red-blue", value));
  EXPECT_EQ(value, "4.5,12");
  // Reads the value through a separate QSettings object, which pins the organization and
  // application names as well as the key under which it is stored.
  EXPECT_EQ(QSettings("Orvanel", "Orvanel").value("ghost/red-blue").toString(), "4.5,12");
}

TEST_F(QtBackendTest, ChosenItemReachesTheWindowProcedureAndKeepsTheProgramsMark) {
  QAction* settings = Action("&Convert", "&Settings...");
  ASSERT_NE(settings, nullptr);
  settings->trigger();
  // The command has reached the procedure by the time trigger returns, without a pass through the
  // message loop, and exactly once.
  EXPECT_EQ(gReceived, std::vector<std::string>{"command 301"});
  // Qt would toggle a marked item by itself; the program did not unmark it, so it stays marked.
  HMENU menu = GetMenu(window);
  // Item 202 starts grayed, and triggering a disabled action does nothing, so it is enabled first.
  EnableMenuItem(menu, 202, MF_ENABLED);
  CheckMenuItem(menu, 202, MF_CHECKED);
  QAction* viewRight = Action("&View", "View &Right Eye Image");
  viewRight->trigger();
  EXPECT_EQ(gReceived.back(), "command 202");
  EXPECT_TRUE(viewRight->isChecked());
  EXPECT_EQ(GetMenuState(menu, 202, MF_BYCOMMAND), MF_CHECKED);
}

TEST_F(QtBackendTest, ScrollBarClickBecomesAScrollCodeAndOnlyTheProgramMovesTheBar) {
  // The thumb shows the visible share of 480 rows: a long range keeps it short.
  SetScrollRange(window, SB_VERT, 0, 1000, FALSE);
  // Position 10 of 0 to 1000 keeps the thumb close to the top, so that the click at three quarters
  // of the height hits the trough.
  SetScrollPos(window, SB_VERT, 10, TRUE);
  QScrollBar* bar = Bar("verticalScrollBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(bar->contextMenuPolicy(), Qt::PreventContextMenu);
  // A click in the trough below the thumb is a page down.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() * 3 / 4));
  ASSERT_FALSE(gReceived.empty());
  // 3 is SB_PAGEDOWN, a code without a position. No hook answers it, so both the bar and the
  // stored position have to stay at 10.
  EXPECT_EQ(gReceived.front(), "vscroll 3 0");
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 10);
  // Dragging the thumb reports its place and moves nothing until the program sets it.
  gReceived.clear();
  // Takes the position on release (SB_THUMBPOSITION, 4) and ignores the reports during the drag
  // (SB_THUMBTRACK, 5).
  gOnMessage = [](HWND w, UINT message, WPARAM code, LPARAM lParam) {
    if (message == WM_VSCROLL && code == SB_THUMBPOSITION)
      SetScrollPos(w, SB_VERT, LOWORD(lParam), TRUE);
  };
  // Holding the slider down makes the next move count as a drag: the slider's position goes to 40
  // while the bar's value stays at 10.
  bar->setSliderDown(true);
  bar->setSliderPosition(40);
  EXPECT_EQ(bar->value(), 10);
  bar->setSliderDown(false);
  // The drag is reported with code 5, the release with code 4 at the same place, and code 8
  // (SB_ENDSCROLL) closes the action. The hook's answer to code 4 is what moves the value to 40.
  EXPECT_EQ(gReceived, (std::vector<std::string>{"vscroll 5 40", "vscroll 4 40", "vscroll 8 0"}));
  EXPECT_EQ(bar->value(), 40);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 40);
}

TEST_F(QtBackendTest, DraggedThumbFollowsTheMouseAndItsReleaseReportsWhereItWasLetGo) {
  SetScrollRange(window, SB_HORZ, 0, 1000, FALSE);
  SetScrollPos(window, SB_HORZ, 10, TRUE);
  QScrollBar* bar = Bar("horizontalScrollBar");
  // A program that answers every code by setting the position it keeps (SB_THUMBTRACK
  // changes nothing), as the dialogs and the view do.
  gOnMessage = [](HWND w, UINT message, WPARAM code, LPARAM lParam) {
    // For a tracking code this sets the old position, 10, again in the middle of the drag. The
    // held thumb must not jump back because of that: it stays at 400 while the program's position
    // is still 10.
    if (message != WM_HSCROLL) return;
    int position = GetScrollPos(w, SB_HORZ);
    if (code == SB_THUMBPOSITION) position = LOWORD(lParam);
    SetScrollPos(w, SB_HORZ, position, TRUE);
  };
  bar->setSliderDown(true);
  bar->setSliderPosition(300);
  bar->setSliderPosition(400);
  EXPECT_EQ(bar->sliderPosition(), 400);
  EXPECT_EQ(GetScrollPos(window, SB_HORZ), 10);
  bar->setSliderDown(false);
  // The release has to report 400, where the thumb was let go, and not the 10 that the hook kept
  // setting during the drag.
  EXPECT_EQ(gReceived, (std::vector<std::string>{"hscroll 5 300", "hscroll 5 400", "hscroll 4 400",
                                                 "hscroll 8 0"}));
  EXPECT_EQ(bar->value(), 400);
  EXPECT_EQ(GetScrollPos(window, SB_HORZ), 400);
  // A release that the program does not take puts the thumb back where the program keeps it.
  gOnMessage = nullptr;
  // Nobody answers this time, so the release at 700 ends with the thumb back at 400, the last
  // position the program set.
  bar->setSliderDown(true);
  bar->setSliderPosition(700);
  bar->setSliderDown(false);
  EXPECT_EQ(bar->sliderPosition(), 400);
}

TEST_F(QtBackendTest, WheelAndKeysScrollTheViewAndTheThumbShowsTheVisibleShare) {
  RECT client;
  GetClientRect(window, &client);
  // The range counts the positions of the top edge: three client heights of travel plus the one
  // that is visible make four.
  SetScrollRange(window, SB_VERT, 0, client.bottom * 3, FALSE);  // an image 4 clients high
  QScrollBar* bar = Bar("verticalScrollBar");
  // The page step is one client height, so the thumb covers a quarter of the trough: 1 / (3 + 1).
  EXPECT_EQ(bar->pageStep(), client.bottom);
  // The bar takes no focus, which leaves the scrolling keys to the client area.
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
  QWidget* area = frame->findChild<QWidget*>("clientArea");
  const QPointF centre(area->width() / 2.0, area->height() / 2.0);
  const auto wheel = [&](QWidget* target, QPoint delta, Qt::KeyboardModifiers modifiers) {
    // The pixel delta is left empty and the angle delta carries the movement; 120 is one notch of
    // an ordinary wheel.
    QWheelEvent event(centre, target->mapToGlobal(centre), QPoint(), delta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  };
  wheel(area, QPoint(0, -120), Qt::NoModifier);  // one notch towards the user: down
  wheel(area, QPoint(0, 60), Qt::NoModifier);    // half a notch: nothing yet
  wheel(area, QPoint(0, 60), Qt::NoModifier);
  wheel(area, QPoint(0, -120), Qt::ShiftModifier);
  wheel(bar, QPoint(0, -240), Qt::NoModifier);  // over the bar itself: two notches
  // In order: one notch down is a page down; 60 + 60 adds up to 120 and gives a single page up;
  // Shift turns the notch sideways; -240 over the bar gives two page downs.
  EXPECT_EQ(gReceived, (std::vector<std::string>{"vscroll 3 0", "vscroll 2 0", "hscroll 3 0",
                                                 "vscroll 3 0", "vscroll 3 0"}));
  gReceived.clear();
  // The order of the keys is the order of the entries expected below: lines down, up, right and
  // left, then page down, page up, top and end.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_PageDown,
                      Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End}) {
    QTest::keyClick(area, key);
  }
  // Shift sends End to the horizontal bar. Its range was not set in this test, and its end is 100,
  // hence "hscroll 4 100".
  QTest::keyClick(area, Qt::Key_End, Qt::ShiftModifier);
  // End puts the thumb at the end of the range: SB_BOTTOM would leave the view where it is.
  EXPECT_EQ(gReceived,
            (std::vector<std::string>{"vscroll 1 0", "vscroll 0 0", "hscroll 1 0", "hscroll 0 0",
                                      "vscroll 3 0", "vscroll 2 0", "vscroll 6 0",
                                      "vscroll 4 " + std::to_string(client.bottom * 3),
                                      "vscroll 8 0", "hscroll 4 100", "hscroll 8 0"}));
}

TEST_F(QtBackendTest, ADialogsBarShowsItsFocus) {
  QWidget holder;
  QPushButton other(&holder);
  // The bar is tested by itself, with a callback that does nothing. Its parent, holder, owns and
  // deletes it.
  auto* bar = new qtb::ProgramScrollBar(Qt::Horizontal, &holder, [](int, int) {});
  bar->setGeometry(0, 30, 120, 16);
  bar->setFocusPolicy(Qt::StrongFocus);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  // Puts the focus elsewhere first, so that the first picture surely shows the bar without it.
  other.setFocus();
  QCoreApplication::processEvents();
  const QImage without = bar->grab().toImage();
  bar->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(bar->hasFocus());
  // Size and position of the bar are the same in both pictures, so the difference has to come from
  // the focus.
  EXPECT_NE(bar->grab().toImage(), without);
}

TEST_F(QtBackendTest, StretchedPicturesAreScaledSmoothly) {
  // A stretch that only repeats pixels would give nothing but 0 and 240. A value between 20 and
  // 220 can therefore come only from blending.
  const std::vector<pcore::Rgb> source = {{0, 0, 0}, {240, 240, 240}};
  std::vector<pcore::Rgb> target(8);
  pcore::BackendScale(source, 2, 1, target, 8, 1);
  EXPECT_EQ(target.front().red, 0);
  EXPECT_EQ(target.back().red, 240);
  // Between the two a blend, not a jump from one to the other.
  EXPECT_TRUE(std::any_of(target.begin(), target.end(),
                          [](const pcore::Rgb& p) { return p.red > 20 && p.red < 220; }));
}

TEST_F(QtBackendTest, SentPaintDrawsTheBandBeforeSendMessageReturns) {
  gOnMessage = [](HWND w, UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(w, &paint);
    // Rows of a DIB are padded to a multiple of 4 bytes: 2 pixels of 3 bytes make 6, padded to 8.
    // Each pixel is stored blue, green, red, so 10, 20, 30 is the colour with red 30, green 20 and
    // blue 10.
    const std::uint8_t band[8] = {10, 20, 30, 40, 50, 60, 0, 0};  // 2 pixels, one row
    BITMAPINFO info{};
    info.bmiHeader = {40, 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Places the band at x 1, y 0, so that pixel 0 of the row stays untouched and must show the
    // white background.
    SetDIBitsToDevice(dc, 1, 0, 2, 1, 0, 0, 0, 1, band, &info, DIB_RGB_COLORS);
    EndPaint(w, &paint);
  };
  InvalidateRect(window, nullptr, TRUE);
  // Sent and not posted: the procedure has painted when the call returns, and no event loop runs
  // before the picture is taken.
  SendMessage(window, WM_PAINT, 0, 0);
  QWidget* client = frame->findChild<QWidget*>("clientArea");
  const QImage shown = client->grab().toImage();
  EXPECT_EQ(shown.pixelColor(1, 0), QColor(30, 20, 10));
  EXPECT_EQ(shown.pixelColor(2, 0), QColor(60, 50, 40));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white));
  SetWindowText(window, "Orvanel - Generating Glyph: 40%");
  EXPECT_EQ(frame->windowTitle(), "Orvanel - Generating Glyph: 40%");
}

TEST_F(QtBackendTest, CaptionShowsMidCommandWithoutRunningTheProgramAgain) {
  QMainWindow* shown = frame;
  gOnMessage = [shown](HWND w, UINT message, WPARAM, LPARAM) {
    if (message != WM_COMMAND) return;
    // Resizing while the procedure is still busy with the command must not call it again with
    // WM_SIZE. The new caption, by contrast, has to show at once.
    shown->resize(shown->width() + 40, shown->height() + 30);
    SetWindowText(w, "Orvanel - Loading a.tga: 20%");
    EXPECT_EQ(shown->windowTitle(), "Orvanel - Loading a.tga: 20%");
    gReceived.push_back("command done");
  };
  Action("&Convert", "&Settings...")->trigger();
  // The size change waited for the command to end and comes through the message loop.
  EXPECT_EQ(gReceived, (std::vector<std::string>{"command 301", "command done"}));
  gOnMessage = nullptr;
  MSG msg;
  // One pass through the message loop delivers what was held back: once the paint message is
  // dispatched, "size" has been logged.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessage(&msg);
  EXPECT_EQ(gReceived.back(), "size");
  RECT client;
  GetClientRect(window, &client);
  // The client rectangle the program reads must match the widget's width after the late size
  // change.
  EXPECT_EQ(client.right, frame->findChild<QWidget*>("clientArea")->width());
}

// Log shared by the two dialog procedures that write to it. SetUp does not empty it, so a test
// that reads it clears it first.
std::vector<std::string> gDialogSeen;

// Fills a few controls when the dialog starts, logs scroll codes and commands, and ends the dialog
// on OK or Cancel.
BOOL SETTINGSTESTPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message == WM_INITDIALOG) {
    SetDlgItemText(dialog, 109, "  5%");
    CheckRadioButton(dialog, 101, 102, 102);
    SetScrollRange(GetDlgItem(dialog, 120), SB_CTL, -50, 50, FALSE);
    SetScrollPos(GetDlgItem(dialog, 120), SB_CTL, -5, TRUE);
    return FALSE;
  }
  if (message == WM_HSCROLL) gDialogSeen.push_back("hscroll " + std::to_string(wParam));
  if (message != WM_COMMAND) return FALSE;
  gDialogSeen.push_back("command " + std::to_string(wParam));
  if (wParam == IDOK || wParam == IDCANCEL) {
    // The 10 added tells the value passed to EndDialog from the plain button id: Cancel is 2, so
    // DialogBox has to return 12.
    EndDialog(dialog, static_cast<int>(wParam) + 10);
    return TRUE;
  }
  return FALSE;
}

TEST_F(QtBackendTest, DialogIsBuiltFromItsTemplateAndEscapeSendsCancel) {
  gDialogSeen.clear();
  // The checks in the lambda prove nothing if it never runs; this flag makes that a failure.
  bool inspected = false;
  WhenModal([&](QWidget* modal) {
    inspected = true;
    EXPECT_EQ(modal->windowTitle(), "Conversion Settings");
    EXPECT_EQ(modal->findChildren<QScrollBar*>().size(), 6);
    EXPECT_EQ(modal->findChildren<QCheckBox*>().size(), 6);
    EXPECT_EQ(modal->findChildren<QRadioButton*>().size(), 2);
    EXPECT_EQ(modal->findChildren<QGroupBox*>().size(), 6);
    // The first control with id 120 is the offset bar; "Defaults" follows it.
    const QList<QWidget*> shared = modal->findChildren<QWidget*>("control120");
    // Two controls share id 120. GetDlgItem in the procedure must find the first, which is why the
    // bar, and not the button, received range and position.
    ASSERT_EQ(shared.size(), 2);
    auto* offset = qobject_cast<QScrollBar*>(shared[0]);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->value(), -5);
    EXPECT_EQ(qobject_cast<QPushButton*>(shared[1])->text(), "Defaults");
    EXPECT_EQ(modal->findChild<QLabel*>("control109")->text(), "  5%");
    EXPECT_TRUE(modal->findChild<QRadioButton*>("control102")->isChecked());
    auto* ok = modal->findChild<QPushButton*>("control1");
    EXPECT_TRUE(ok->isDefault());
    // Dialog units from the dialog's font.
    const QFontMetrics metrics(modal->font());
    // The average width of the 52 letters, rounded: dividing by 26 gives twice the average, then 1
    // is added and the sum halved. A total of 364 gives 14, then 15 / 2 = 7.
    const int baseX =
        (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 +
         1) /
        2;
    // Across, a column widens where the font needs more room than the template gives.
    EXPECT_GE(ok->geometry().x(), (203 * baseX + 2) / 4);
    // A horizontal dialog unit is a quarter of baseX, rounded by the 2 added: with baseX 7, (242 *
    // 7 + 2) / 4 = 424. This is the least width, as columns may widen.
    EXPECT_GE(modal->width(), (242 * baseX + 2) / 4);
    // A vertical unit is an eighth of the font's height and, unlike the width, has to match
    // exactly: with height 16, (5 * 16 + 4) / 8 = 10.
    EXPECT_EQ(ok->geometry().y(), (5 * metrics.height() + 4) / 8);
    EXPECT_EQ(modal->height(), (182 * metrics.height() + 4) / 8);
    // The button's click arrives as its command; the bar's click as a scroll code.
    QTest::mouseClick(shared[1], Qt::LeftButton);
    // Arrives as code 2, a page back. The procedure only logs it, so the bar stays at -5.
    offset->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(offset->value(), -5);
    QTest::mouseClick(modal->findChild<QCheckBox*>("control103"), Qt::LeftButton);
    // Becomes command 2, on which the procedure ends the dialog. It has to be the last action, as
    // DialogBox returns after it.
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  EXPECT_EQ(DialogBox(nullptr, "SettingsDlgBox", window, SETTINGSTESTPROC), 12);
  EXPECT_TRUE(inspected);
  EXPECT_EQ(gDialogSeen,
            (std::vector<std::string>{"command 120", "hscroll 2", "command 103", "command 2"}));
}

// Every control of every template shows its whole content in the dialog font, inside the
// dialog; a longer text set later makes room for itself. Run at scale factors 1 and 2.
BOOL FITTESTPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && wParam == IDOK) {
    // The calculator's result fields: large values as the calculation writes them.
    SetDlgItemText(dialog, 110, "X: -3710284.750  ");
    SetDlgItemText(dialog, 115, "Z: -64763.176  ");
    return TRUE;
  }
  // Nothing in this procedure ends the dialog, so the test has to close it itself.
  return FALSE;
}

// Checks each control twice: it lies within the dialog, and it is at least as wide as its content
// needs. Kinds without a measure of their own, such as scroll bars and group boxes, keep needed at
// 0 and are checked for their place alone.
void ExpectEveryControlFits(QWidget* modal, const std::string& name) {
  // Starts at 0,0 because a child's geometry is relative to its parent, not to the screen.
  const QRect inside(QPoint(0, 0), modal->size());
  for (QWidget* control : modal->findChildren<QWidget*>(QRegularExpression("^control"))) {
    const std::string what = name + " " + control->objectName().toStdString();
    EXPECT_TRUE(inside.contains(control->geometry())) << what;
    const QFontMetrics metrics = control->fontMetrics();
    int needed = 0;
    // A label with a picture has no text to measure and falls through to needed 0. Blanks around a
    // text are padding and may be cut off.
    if (auto* label = qobject_cast<QLabel*>(control); label && label->pixmap().isNull()) {
      needed = metrics.horizontalAdvance(label->text().trimmed());
    } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
      // The size hint includes the box or circle beside the text, which the width of the text
      // alone would miss.
      needed = control->sizeHint().width();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      // The & marks the shortcut letter and is not drawn, so it must not count towards the width.
      needed = metrics.horizontalAdvance(button->text().remove('&'));
    } else if (qobject_cast<QLineEdit*>(control)) {
      needed = metrics.horizontalAdvance("-000.0");  // a few digits, more than two
    }
    EXPECT_LE(needed, control->width()) << what;
  }
}

TEST_F(QtBackendTest, EveryTemplateFitsItsFont) {
  for (int i = 0; i < kDialogTemplateCount; ++i) {
    const char* name = kDialogTemplates[i].Name;
    bool seen = false;
    // Capturing locals of the loop by reference works because DialogBox blocks until this lambda
    // has run and closed the dialog.
    WhenModal([&](QWidget* modal) {
      seen = true;
      ExpectEveryControlFits(modal, name);
      const QRect before = modal->geometry();
      QTest::keyClick(modal, Qt::Key_Return);  // the default button: IDOK (1)
      // Repeats the check with the long texts that FITTESTPROC set in answer to Return: the
      // controls must have grown, and the others must still lie inside.
      ExpectEveryControlFits(modal, name);
      // The wider texts are meant for the calculator's result fields, so growth of the dialog is
      // demanded for this template alone.
      if (std::string(name) == "CalcDlgBox") {
        EXPECT_GT(modal->width(), before.width());
        // The frame around the results grows with them.
        auto* result = modal->findChild<QLabel*>("control110");
        bool framed = false;
        for (auto* group : modal->findChildren<QGroupBox*>()) {
          if (group->title() == "Camera Location") {
            framed = group->geometry().contains(result->geometry());
          }
        }
        EXPECT_TRUE(framed);
      }
      modal->hide();
      // Ends the dialog's loop from outside, in place of the EndDialog that the procedure never
      // calls.
      static_cast<QDialog*>(modal)->done(0);
    });
    DialogBox(nullptr, name, window, FITTESTPROC);
    EXPECT_TRUE(seen) << name;
  }
}

// Logs all commands but acts on OK alone; Cancel gets FALSE and must have no effect.
BOOL ABOUTTESTPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND) {
    gDialogSeen.push_back("command " + std::to_string(wParam));
    if (wParam == IDOK) {
      EndDialog(dialog, 0);
      return TRUE;
    }
  }
  return FALSE;
}

TEST_F(QtBackendTest, EscapeLeavesADialogOpenWhenItsProcedureIgnoresCancelAndEnterPressesOk) {
  gDialogSeen.clear();
  WhenModal([](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), "About Orvanel");
    QTest::keyClick(modal, Qt::Key_Escape);
    EXPECT_TRUE(modal->isVisible());
    modal->close();  // the frame's close is Cancel as well
    EXPECT_TRUE(modal->isVisible());
    QTest::keyClick(modal, Qt::Key_Return);
  });
  EXPECT_EQ(DialogBox(nullptr, "AboutDlgBox", window, ABOUTTESTPROC), 0);
  // Escape and the close button each sent Cancel (2) in vain; Return then pressed the default
  // button, OK (1), which ended the dialog with 0.
  EXPECT_EQ(gDialogSeen, (std::vector<std::string>{"command 2", "command 2", "command 1"}));
}

TEST_F(QtBackendTest, MessageBoxCarriesCaptionIconAndButtonsAndReturnsTheAnswer) {
  WhenModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Exit");
    EXPECT_EQ(box->text(), "Exit Program?");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->buttons().size(), 2);
    // The click ends the box, and the Qt button has to come back translated to IDCANCEL.
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(MessageBox(window, "Exit Program?", "Exit", MB_OKCANCEL | MB_ICONINFORMATION),
            IDCANCEL);
  WhenModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->buttons().size(), 1);
    // With OK as the sole button, Escape has to count as that button, hence IDOK below and not
    // IDCANCEL.
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(MessageBox(window, "Error reading file", "Error", MB_OK | MB_ICONHAND), IDOK);
}

TEST_F(QtBackendTest, FileDialogShowsTheFiltersAndGivesTheTypedPathWithTheDefaultExtension) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvanel_qt_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The capitals in the extension matter: later steps type "left" and must find this very file.
  std::ofstream(folder / "left.TGA") << "x";
  char buffer[256] = "";
  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = window;
  // Pairs of description and pattern, each ended by a null character; an empty entry ends the
  // list, made by the literal's own terminator after the last \0.
  request.lpstrFilter = "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0";
  // Counts from 1, so 2 selects the BMP entry.
  request.nFilterIndex = 2;
  request.lpstrFile = buffer;
  request.nMaxFile = sizeof buffer;
  request.lpstrTitle = "Save Anaglyph As";
  request.lpstrDefExt = "TGA";
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  // Enters a path as a user would and confirms it. The dialog may refuse and stay open, or open a
  // message box, in which case accept returns only after the box is answered.
  const auto type = [](QWidget* dialog, const std::filesystem::path& path) {
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path.string()));
    static_cast<QDialog*>(dialog)->accept();
  };
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save Anaglyph As");
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"TGA Files (*.TGA)", "BMP Files (*.BMP)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "BMP Files (*.BMP)");
    // The file type chosen gives a name typed without extension its own.
    dialog->selectNameFilter("TGA Files (*.TGA)");
    type(dialog, folder / "glyph");
  });
  ASSERT_TRUE(GetSaveFileName(&request));
  // A new file gets the chosen type's extension in lower case.
  EXPECT_EQ(std::string(buffer), (folder / "glyph.tga").string());
  // The type chosen in the dialog is written back to the request: it went in as 2 and comes out as
  // 1.
  EXPECT_EQ(request.nFilterIndex, 1u);
  WhenModal([&](QWidget* modal) {
    // The chosen type decides the extension even against lpstrDefExt: "other" becomes other.bmp
    // although the default is TGA.
    static_cast<QFileDialog*>(modal)->selectNameFilter("BMP Files (*.BMP)");
    type(modal, folder / "other");
  });
  ASSERT_TRUE(GetSaveFileName(&request));
  EXPECT_EQ(std::string(buffer), (folder / "other.bmp").string());
  request.nFilterIndex = 1;
  // Cancelled: nothing changes.
  WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_FALSE(GetSaveFileName(&request));
  EXPECT_EQ(std::string(buffer), (folder / "other.bmp").string());

  // A folder that does not exist is refused in the dialog, which stays open.
  QString refusal;
  bool stayedOpen = false;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Armed before the path is typed, because the refusal box blocks inside accept until this
    // lambda closes it.
    WhenModalOf<QMessageBox>([&](QMessageBox* box) {
      refusal = box->text();
      box->accept();
    });
    type(dialog, folder / "missing" / "glyph.tga");
    stayedOpen = dialog->isVisible();
    // The second try names an existing folder and closes the dialog. An extension that was typed
    // is kept as it is.
    type(dialog, folder / "glyph.bmp");
  });
  ASSERT_TRUE(GetSaveFileName(&request));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(refusal.startsWith(QString::fromStdString((folder / "missing").string())))
      << refusal.toStdString();
  EXPECT_EQ(std::string(buffer), (folder / "glyph.bmp").string());

  // The name without extension means the existing file whatever the extension's case, and
  // replacing it is asked first when the request wants it: No keeps the dialog open.
  request.Flags |= OFN_OVERWRITEPROMPT;
  std::vector<QString> questions;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    WhenModalOf<QMessageBox>([&](QMessageBox* box) {
      questions.push_back(box->text());
      box->button(QMessageBox::No)->click();
    });
    type(dialog, folder / "left");
    EXPECT_TRUE(dialog->isVisible());
    // The first answer used up its timer, so the second question needs a new one, this time
    // answered with Yes.
    WhenModalOf<QMessageBox>([&](QMessageBox* box) {
      questions.push_back(box->text());
      box->button(QMessageBox::Yes)->click();
    });
    type(dialog, folder / "left");
  });
  ASSERT_TRUE(GetSaveFileName(&request));
  // The result carries the file's name as it is on disk, .TGA in capitals, and not the lower-case
  // extension a new file would get.
  EXPECT_EQ(std::string(buffer), (folder / "left.TGA").string());
  EXPECT_EQ(questions, (std::vector<QString>{"left.TGA already exists. Replace it?",
                                             "left.TGA already exists. Replace it?"}));
  // Open: the same rule finds the file.
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  request.lpstrTitle = "Open Image File";
  WhenModal([&](QWidget* modal) { type(modal, folder / "left"); });
  ASSERT_TRUE(GetOpenFileName(&request));
  EXPECT_EQ(std::string(buffer), (folder / "left.TGA").string());
  std::filesystem::remove_all(folder);
}

TEST_F(QtBackendTest, HelpIndexOpensTheViewerOnceAndQuitClosesIt) {
  char exe[4096];
  // readlink writes no terminating null, so the string is built below from the returned length.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  const auto path =
      std::filesystem::path(std::string(exe, length)).parent_path() / "orvanel_qt_test.hlp";
  // The help file is put beside the test program because WinHelp gets a bare file name and has to
  // find it there.
  std::ofstream(path) << "<html><body><h1>Index</h1></body></html>";
  EXPECT_TRUE(WinHelp(window, "orvanel_qt_test.hlp", HELP_INDEX, 0));
  QWidget* viewer = qtb::HelpViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->findChild<QTextBrowser*>()->toPlainText().contains("Index"));
  EXPECT_TRUE(WinHelp(window, "orvanel_qt_test.hlp", HELP_INDEX, 0));
  // The second request must reuse the open viewer, not replace it.
  EXPECT_EQ(qtb::HelpViewer(), viewer);

  // Back, Forward and Home through the pages visited; Find selects the next place of a word.
  auto* browser = viewer->findChild<QTextBrowser*>();
  auto* back = viewer->findChild<QPushButton*>("helpBack");
  auto* forward = viewer->findChild<QPushButton*>("helpForward");
  ASSERT_TRUE(back && forward);
  // No page has been left yet, so there is nothing to go back to; opening the index twice must not
  // count as a visit.
  EXPECT_FALSE(back->isEnabled());
  const QUrl index = browser->source();
  const auto other = path.parent_path() / "orvanel_qt_test_page.html";
  // Holds the word twice, once with a capital, so that Find can show that it ignores case, moves
  // on to the next place and starts again at the top.
  std::ofstream(other) << "<html><body><p>Patterns: /home/me/left*.tga and more "
                          "patterns</p></body></html>";
  browser->setSource(QUrl::fromLocalFile(QString::fromStdString(other.string())));
  EXPECT_TRUE(back->isEnabled());
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(browser->source(), index);
  EXPECT_TRUE(forward->isEnabled());
  QTest::mouseClick(forward, Qt::LeftButton);
  EXPECT_NE(browser->source(), index);
  auto* find = viewer->findChild<QLineEdit*>("helpFind");
  find->setText("patterns");
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(browser->textCursor().selectedText(), "Patterns");
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(browser->textCursor().selectedText(), "patterns");
  QTest::keyClick(find, Qt::Key_Return);  // from the top again
  EXPECT_EQ(browser->textCursor().selectedText(), "Patterns");
  QTest::mouseClick(viewer->findChild<QPushButton*>("helpHome"), Qt::LeftButton);
  EXPECT_EQ(browser->source(), index);
  std::filesystem::remove(other);

  // Quit destroys the viewer, and with it the browser, the buttons and the search field found
  // above; their pointers must not be used after this.
  WinHelp(window, "orvanel_qt_test.hlp", HELP_QUIT, 0);
  EXPECT_EQ(qtb::HelpViewer(), nullptr);
  std::filesystem::remove(path);
}

}  // namespace
