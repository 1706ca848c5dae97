// Cursors and icons.
#pragma once

#include "platform/types.h"

// The standard cursors, given as the name with a null instance: LoadCursor(nullptr, IDC_WAIT).
inline constexpr char IDC_ARROW[] = "IDC_ARROW";
inline constexpr char IDC_WAIT[] = "IDC_WAIT";

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Shows the cursor over the program's windows at once; answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
// An icon resource of res/ by name ("TELK"); nullptr when there is none.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
