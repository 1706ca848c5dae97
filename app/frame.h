// The program's frame: entry point, the main window and its procedure, shutdown, the About box.
#pragma once

#include "app/commands/program.h"
#include "platform/types.h"

inline constexpr char MAIN_CLASS_NAME[] = "Orvanel";
inline constexpr char HELP_FILE_NAME[] = "orvanel.hlp";

// The entry point PlatformMain calls: declares the class, creates the window, runs the loop.
int ProgramMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState);
// Its two halves: declare the class, create and show the window and obtain the GIF work blocks;
// then the message loop, answering the quit message's exit code.
HWND StartProgram(HINSTANCE instance, HINSTANCE previous, int showState);
int RunMessageLoop();

LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Frees the slots and the GIF work blocks, closes the help file, posts the quit message. Safe
// to run twice.
void ShutdownProgram(HWND window);
// The modal About box owned by window; skipped when no procedure instance can be made.
void ShowAboutBox(HWND window);
// The Generate command (302).
LRESULT GenerateCommand(HWND window);
