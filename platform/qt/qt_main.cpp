// The process entry of the desktop program: one QApplication for the whole run.
#include <QApplication>
#include <QScreen>
#include <cstdio>

#include "platform/qt/qt_widgets.h"
#include "platform/window.h"

namespace {

// Qt paints only on true-colour visuals; on a palette screen its widgets stay black and some
// of them crash.
constexpr int MINIMUM_QT_DEPTH = 15;

}  // namespace

int PlatformMain(int argc, char** argv, ProgramEntry entry) {
  QApplication application(argc, argv);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && screen->depth() < MINIMUM_QT_DEPTH) {
    std::fputs("This program needs a screen of at least 15 bits per pixel under X\n", stderr);
    return 1;
  }
  // The program ends by its own quit message, not when its last window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(qtb::ProgramIcon());
  static char empty[] = "";
  return entry(reinterpret_cast<HINSTANCE>(std::uintptr_t{1}), nullptr, empty, SW_SHOWNORMAL);
}
