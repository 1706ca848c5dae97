// The process entry of a headless run: no display to set up.
#include "platform/window.h"

int PlatformMain(int /*argc*/, char** argv, ProgramEntry entry) {
  static char empty[] = "";
  (void)argv;
  return entry(reinterpret_cast<HINSTANCE>(std::uintptr_t{1}), nullptr, empty, SW_SHOWNORMAL);
}
