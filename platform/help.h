// The help viewer: a window of the program's own showing the help document.
#pragma once

#include "platform/types.h"

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;

// HELP_INDEX opens the viewer at the document's index, or raises it there when it is open;
// HELP_QUIT closes it. helpFile without a directory is looked up beside the program and then in
// its installed data folder. Answers TRUE when the request was carried out.
BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD data);

// Where the document was found for helpFile, or "" when it was not (for the program's tests).
// The string stays valid until the next call.
LPCSTR HelpFilePath(LPCSTR helpFile);
