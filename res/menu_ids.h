// Command numbers of the menu "MainMenu" (wParam of WM_COMMAND), as its template in
// res/main_menu.cpp, the main window procedure, the commands and the tests name them.
#pragma once

#include "platform/types.h"

inline constexpr WPARAM IDM_OPEN_LEFT = 101;
inline constexpr WPARAM IDM_OPEN_RIGHT = 102;
inline constexpr WPARAM IDM_SAVE = 103;
// Both eyes from one file: an MPO, a JPS, or a side-by-side or above/below picture.
inline constexpr WPARAM IDM_OPEN_STEREO = 104;
inline constexpr WPARAM IDM_EXIT = 109;
// The File menu's list of recent files (inserted at run time, before Exit): its closing line and
// its eight entries.
inline constexpr WPARAM IDM_RECENT_SEPARATOR = 120;
inline constexpr WPARAM IDM_RECENT_FIRST = 121;
inline constexpr int RECENT_FILE_COUNT = 8;
inline constexpr WPARAM IDM_VIEW_LEFT = 201;
inline constexpr WPARAM IDM_VIEW_RIGHT = 202;
inline constexpr WPARAM IDM_VIEW_ANAGLYPH = 203;
// The view's scale: a step larger or smaller, each pixel once, the whole picture in the window.
inline constexpr WPARAM IDM_ZOOM_IN = 211;
inline constexpr WPARAM IDM_ZOOM_OUT = 212;
inline constexpr WPARAM IDM_ACTUAL_SIZE = 213;
inline constexpr WPARAM IDM_FIT_WINDOW = 214;
// The anaglyph of the open Settings or Mode dialog's values, shown while it is open.
inline constexpr WPARAM IDM_LIVE_PREVIEW = 215;
inline constexpr WPARAM IDM_SETTINGS = 301;
inline constexpr WPARAM IDM_GENERATE = 302;
inline constexpr WPARAM IDM_BATCH = 303;
inline constexpr WPARAM IDM_MODE = 304;
inline constexpr WPARAM IDM_CALCULATOR = 305;
inline constexpr WPARAM IDM_CALIBRATE = 306;
inline constexpr WPARAM IDM_HELP_INDEX = 901;
inline constexpr WPARAM IDM_ABOUT = 999;
