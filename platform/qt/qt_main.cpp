// The process entry of the desktop program: one QApplication for the whole run.
#include <QApplication>

#include "platform/qt/qt_widgets.h"
#include "platform/window.h"

int PlatformMain(int argc, char** argv, ProgramEntry entry) {
  QApplication application(argc, argv);
  // The program ends by its own quit message, not when its last window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(qtb::ProgramIcon());
  static char empty[] = "";
  return entry(reinterpret_cast<HINSTANCE>(std::uintptr_t{1}), nullptr, empty, SW_SHOWNORMAL);
}
