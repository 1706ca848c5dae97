// What the commands use of the running program: its instance (dialogs are made from it), its
// main window and that window's title. The frame (app/) defines them at start-up.
#pragma once

#include "platform/types.h"

inline constexpr char MAIN_WINDOW_TITLE[] = "Orvanel";

// The one main window (progress captions go to it) and the program's instance.
extern HWND MainWindow;
extern HINSTANCE ProgramInstance;
