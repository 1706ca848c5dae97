// What the program remembers between runs besides the glasses' leaks (never the conversion
// settings): the folder and file type each file dialog used last, and the recent files.
#pragma once

#include "convert/stereo.h"
#include "platform/file_dialog.h"
#include "platform/types.h"

// The dialog of kind ("open", "save", "stereo") starts in the folder and with the file type of
// the file chosen there last, when one was.
void RestorePlace(OPENFILENAME& request, const char* kind);
// After the dialog chose request.lpstrFile: its folder, and the file type it is (the first entry
// whose patterns name its extension; else the entry chosen).
void RememberPlace(const OPENFILENAME& request, const char* kind);

// A file opened into an eye (slot SLOT_LEFT or SLOT_RIGHT) or as both eyes (slot SLOT_ANAGLYPH,
// with the layout it was opened with, nullptr for the file's own) goes first in the File menu's
// list of recent files, at most RECENT_FILE_COUNT long.
void AddRecentFile(HWND window, std::uint8_t slot, const char* path, const StereoLayout* layout);
// The list as stored, into the File menu (at the start).
void ShowRecentFiles(HWND window);
// IDM_RECENT_FIRST + i: opens the i-th recent file again as it was opened.
LRESULT RecentFileCommand(HWND window, WPARAM command);
