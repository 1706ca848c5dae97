// Each dialog of the commands opened from its template on the Qt backend and driven once, with
// the real dialog procedures. Runs offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "anaglyph/framing.h"
#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "image/image_store.h"
#include "platform/platform.h"
#include "res/dialog_ids.h"
#include "support/picture_files.h"

// fontconfig keeps a cache for the process's life; the leak checker of sanitizer builds would
// report it at exit.
extern "C" const char* __lsan_default_suppressions() {
  // The leak sanitizer calls this function by its C name and takes one "leak:" pattern per line.
  // In a build without the sanitizer nothing calls it.
  return "leak:libfontconfig\n";
}

namespace {

// The window serves only as owner of the dialogs. It handles no menu commands; the tests call the
// command functions directly.
LRESULT OWNERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Runs act on the next modal widget of type T once it is up.
template <typename T>
void WhenModal(std::function<void(T*)> act) {
  // A command blocks in the dialog's own event loop, so the test cannot touch the dialog after the
  // call. The timer fires inside that loop and works there. It is set up before the command; if no
  // fitting modal appears, act does not run, which is why some tests keep a flag.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    // A modal of another type gives null and the polling goes on. So a wait for a QMessageBox can
    // be started while the dialog below it is still the active one.
    if (T* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before act, because act may open another modal loop in which this timer would fire
      // again. deleteLater is needed since the timer is still sending its signal.
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

template <typename T>
T* Control(QWidget* dialog, int id) {
  // The backend names each control "control" plus its id. The first child with that name and a
  // fitting type is returned, or null if there is none.
  return dialog->findChild<T*>(QString("control%1").arg(id));
}

// Replaces the field's text by typing, as a user would.
void TypeInto(QWidget* dialog, int id, const std::string& text) {
  QLineEdit* edit = Control<QLineEdit>(dialog, id);
  edit->setFocus();
  // Selecting and deleting first clears the old text; an empty new text leaves the field empty.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

// Opens the real dialogs on Qt, each test with its own owner window and fresh settings. A test
// registers its clicks with WhenModal, calls the command, which returns when the dialog is closed,
// and then checks the globals the command has written.
class CommandDialogsQt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "test_commands_qt";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
      // The platform is picked when the application is constructed, so this has to come before it.
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QApplication(argc, argv);
      // Each test destroys its only window; without this Qt would take that as the end of the
      // application.
      QApplication::setQuitOnLastWindowClosed(false);
    }
    static bool registered = false;
    // The class stays registered for the process, so it is registered once. The flag takes the
    // result, so a failure is not recorded as done.
    if (!registered) {
      WNDCLASS windowClass{};
      windowClass.lpfnWndProc = OWNERPROC;
      windowClass.lpszMenuName = "MainMenu";
      windowClass.lpszClassName = "CommandsQtTest";
      registered = RegisterClass(&windowClass) != 0;
    }
  }
  void SetUp() override {
    // Settings and image slots are globals, and the test before may have changed them.
    ResetConversionSettings();
    ResetImageStore();
    window =
        CreateWindow("CommandsQtTest", "Orvanel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                     CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    DestroyWindow(window);
    // Objects given to deleteLater, such as the timers of WhenModal, are otherwise deleted when
    // control returns to an event loop, and none runs between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetImageStore();
  }
  HWND window = nullptr;
};

TEST_F(CommandDialogsQt, SettingsDefaultsThenOk) {
  ConversionSettings.ImageOffset = 7;
  bool seen = false;
  WhenModal<QWidget>([&](QWidget* dialog) {
    seen = true;
    EXPECT_EQ(dialog->windowTitle(), "Conversion Settings");
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_LEFT_INTENSITY_LABEL)->text(), "100%");
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_RED_LABEL)->text(), " 30%");
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_OFFSET_LABEL)->text(), "  7");
    EXPECT_TRUE(Control<QRadioButton>(dialog, IDC_SETTINGS_16M_COLORS)->isChecked());
    // The offset bar and "Defaults" share id 120, the bar first.
    const QList<QWidget*> shared = dialog->findChildren<QWidget*>("control120");
    ASSERT_EQ(shared.size(), 2);
    auto* offset = qobject_cast<QScrollBar*>(shared[0]);
    ASSERT_NE(offset, nullptr);
    // Triggers the action a click beside the thumb causes, so the dialog's scroll handling runs. A
    // page is 10: 7 - 10 = -3.
    offset->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(offset->value(), -3);
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_OFFSET_LABEL)->text(), " -3");
    QTest::mouseClick(shared[1], Qt::LeftButton);  // "Defaults"
    EXPECT_EQ(offset->value(), 0);
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_OFFSET_LABEL)->text(), "  0");
    // "Defaults" has left red alone on the left eye, so adding green gives the red and green mask
    // checked at the end.
    QTest::mouseClick(Control<QCheckBox>(dialog, IDC_SETTINGS_LEFT_GREEN), Qt::LeftButton);
    QTest::mouseClick(Control<QRadioButton>(dialog, IDC_SETTINGS_256_COLORS), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);
  });
  // The steps above run inside this call, which makes it fine for them to hold references to the
  // test's locals.
  EXPECT_EQ(SettingsCommand(window), 0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(ConversionSettings.LeftMask, CHANNEL_RED | CHANNEL_GREEN);
  EXPECT_EQ(ConversionSettings.TrueColorOutput, 0);
  EXPECT_EQ(ConversionSettings.ImageOffset, 0);
}

TEST_F(CommandDialogsQt, SettingsThumbDragEndsWhereReleasedAndTheBarsWorkFromTheKeyboard) {
  WhenModal<QWidget>([&](QWidget* dialog) {
    auto* left = Control<QScrollBar>(dialog, IDC_SETTINGS_LEFT_INTENSITY);
    // Plays a drag without mouse coordinates: press, move, release. Until the release only the
    // slider's position changes; value and label follow after it.
    left->setSliderDown(true);
    left->setSliderPosition(150);
    EXPECT_EQ(left->sliderPosition(), 150);  // the thumb stays under the mouse
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_LEFT_INTENSITY_LABEL)->text(),
              "100%");  // the label waits for the release
    left->setSliderDown(false);
    EXPECT_EQ(left->value(), 150);
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_LEFT_INTENSITY_LABEL)->text(), "150%");
    // Tab reaches every control that takes input, the bars included.
    std::set<QWidget*> reached;
    // 40 steps are more than twice the 17 controls checked below, so the focus goes all the way
    // round wherever it starts.
    for (int i = 0; i < 40; ++i) {
      QWidget* at = dialog->focusWidget();
      // With no focus yet, the key goes to the dialog itself.
      QTest::keyClick(at ? at : dialog, Qt::Key_Tab);
      reached.insert(dialog->focusWidget());
    }
    for (int id : {101, 102, 103, 104, 105, 106, 107, 108, 111, 112, 116, 117, 118, 1, 2}) {
      EXPECT_TRUE(reached.count(Control<QWidget>(dialog, id))) << id;
    }
    for (QWidget* shared : dialog->findChildren<QWidget*>("control120")) {
      EXPECT_TRUE(reached.count(shared));  // the offset bar and "Defaults"
    }
    // And the bars take the keys.
    auto* red = Control<QScrollBar>(dialog, IDC_SETTINGS_RED);
    EXPECT_EQ(red->focusPolicy(), Qt::StrongFocus);
    red->setFocus();
    // One line and one page from the default: 30 + 1 + 10 = 41.
    QTest::keyClick(red, Qt::Key_Right);
    QTest::keyClick(red, Qt::Key_PageDown);
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_RED_LABEL)->text(), " 41%");
    QTest::keyClick(red, Qt::Key_Home);
    EXPECT_EQ(Control<QLabel>(dialog, IDC_SETTINGS_RED_LABEL)->text(), "  0%");
    QTest::keyClick(dialog, Qt::Key_Return);  // the default button, "Ok"
  });
  EXPECT_EQ(SettingsCommand(window), 0);
  EXPECT_EQ(ConversionSettings.LeftIntensity, 150);
  EXPECT_EQ(ConversionSettings.RedScale, 0);
}

TEST_F(CommandDialogsQt, BatchBeginsAndReports) {
  // Short patterns: the fields take what they show. Relative ones search the working directory.
  testsupport::TempDir folder;
  // The working directory belongs to the whole process, so it is kept here and put back once the
  // command has returned.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Dir());
  std::string message;
  WhenModal<QWidget>([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Batch Process");
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_BATCH_LEFT)->text(), "");
    TypeInto(dialog, IDC_BATCH_LEFT, "L*.tga");
    TypeInto(dialog, IDC_BATCH_RIGHT, "R*.tga");
    TypeInto(dialog, IDC_BATCH_ANAGLYPH, "G*.tga");
    // Registered before the click on "Begin", because the batch runs and shows its box inside that
    // click. The batch dialog is no QMessageBox, so it is passed over.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      message = box->windowTitle().toStdString() + "|" + box->text().toStdString();
      EXPECT_EQ(box->icon(), QMessageBox::Information);
      box->accept();
    });
    QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);  // "Begin"
  });
  EXPECT_EQ(BatchCommand(window), 0);
  std::filesystem::current_path(previous);
  // Nothing matches in the empty folder.
  EXPECT_EQ(message, "Batch Process|All files converted");
  // The slots hold the patterns as typed: with no match, no file name has taken their place.
  EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, "L*.tga");
  EXPECT_STREQ(ImageSlots[SLOT_ANAGLYPH].Path, "G*.tga");
}

TEST_F(CommandDialogsQt, BatchWithoutConfirmingShowsItsProgressAndItsCancelStopsTheRun) {
  testsupport::TempDir folder;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Dir());
  // Thirty small pairs give the Cancel click time to arrive well before the last one.
  for (int i = 0; i < 30; ++i) {
    testsupport::WriteTga24(folder.Path("L" + std::to_string(100 + i) + ".tga"), 8, 8);
    testsupport::WriteTga24(folder.Path("R" + std::to_string(100 + i) + ".tga"), 8, 8);
  }
  std::string message;
  bool progressSeen = false;
  // Clicks Cancel in the progress dialog once it shows a pair: the run lets input through
  // between pairs.
  QTimer watcher;
  // Interval 0 fires whenever events are processed, so the short moments between pairs are not
  // missed.
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* pair = top->isVisible() ? Control<QLabel>(top, 102) : nullptr;
      // The id alone is not enough, as other windows may use 102 too. The text shows that a pair
      // is under way, and the button that it can be stopped.
      if (pair && pair->text().startsWith("Left: ") && Control<QPushButton>(top, IDCANCEL)) {
        progressSeen = true;
        watcher.stop();
        QTest::mouseClick(Control<QPushButton>(top, IDCANCEL), Qt::LeftButton);
      }
    }
  });
  WhenModal<QWidget>([&](QWidget* dialog) {
    TypeInto(dialog, IDC_BATCH_LEFT, "L*.tga");
    TypeInto(dialog, IDC_BATCH_RIGHT, "R*.tga");
    TypeInto(dialog, IDC_BATCH_ANAGLYPH, "G*.tga");
    auto* confirm = Control<QCheckBox>(dialog, IDC_BATCH_CONFIRM);
    EXPECT_TRUE(confirm->isChecked());
    // The box starts checked, so one click turns the confirming off.
    QTest::mouseClick(confirm, Qt::LeftButton);
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      message = box->text().toStdString();
      box->accept();
    });
    watcher.start();
    QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);  // "Begin"
  });
  EXPECT_EQ(BatchCommand(window), 0);
  const std::vector<std::string> written = testsupport::TempDir::Files(folder.Dir());
  std::filesystem::current_path(previous);
  EXPECT_TRUE(progressSeen);
  // Only the first line is fixed; the text after it is left open.
  EXPECT_EQ(message.rfind("Batch Process Cancelled\n", 0), 0u) << message;
  const auto anaglyphs = std::count_if(written.begin(), written.end(),
                                       [](const std::string& f) { return f[0] == 'G'; });
  // At least one file, because Cancel is clicked once a pair is shown; fewer than 30, because the
  // run really stopped.
  EXPECT_GE(anaglyphs, 1);
  EXPECT_LT(anaglyphs, 30);
}

TEST_F(CommandDialogsQt, CalculatorCalculatesAndExits) {
  std::string left, undefined;
  WhenModal<QWidget>([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Viewpoint Calculator");
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_CALC_DISTANCE)->text(), "1");
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_CALC_ANGLE)->text(), "2");
    // The first calculation uses the values the dialog opens with and leaves the right Z
    // undefined. The button does not close the dialog, so the same one goes on with a focus of
    // 100.
    QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);
    undefined = Control<QLabel>(dialog, IDC_CALC_RIGHT_Z)->text().toStdString();
    TypeInto(dialog, IDC_CALC_FOCUS_Z, "100");
    QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);
    left = Control<QLabel>(dialog, IDC_CALC_LEFT_X)->text().toStdString();
    QTest::mouseClick(Control<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);  // "Exit"
  });
  EXPECT_EQ(CalculatorCommand(window), 0);
  EXPECT_EQ(undefined, "-: Undefined");
  EXPECT_EQ(left, "X:   -1.746  ");
}

TEST_F(CommandDialogsQt, ModeFramingControls) {
  // SetUp does not reset the framing settings, so this test does it before and after itself.
  ResetFramingSettings();
  bool greyed = false;
  WhenModal<QWidget>([&](QWidget* dialog) {
    auto* shift = Control<QScrollBar>(dialog, IDC_MODE_VSHIFT);
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->minimum(), -50);
    EXPECT_EQ(shift->maximum(), 50);
    // One page forward and one line back from 0: 10 - 1 = 9.
    shift->triggerAction(QAbstractSlider::SliderPageStepAdd);
    shift->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Control<QLabel>(dialog, IDC_MODE_VSHIFT_LABEL)->text(), "  9");
    QTest::mouseClick(Control<QRadioButton>(dialog, IDC_MODE_FIT_CENTER), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(dialog, IDC_MODE_CROP), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(dialog, IDC_MODE_ALIGN), Qt::LeftButton);
    // Read while the dialog is open, since its controls are gone after the command.
    greyed = !shift->isEnabled();
    QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);
  });
  EXPECT_EQ(ModeCommand(window), 0);
  EXPECT_TRUE(greyed);
  // Aligning greys the bar but does not clear it: the 9 set before is stored all the same.
  EXPECT_EQ(FramingSettings.VerticalShift, 9);
  EXPECT_EQ(FramingSettings.Fit, FIT_CENTER);
  EXPECT_EQ(FramingSettings.Crop, 1);
  EXPECT_EQ(FramingSettings.Align, 1);
  ResetFramingSettings();
}

}  // namespace
