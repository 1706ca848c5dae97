// Files dropped on a window from the desktop. A window that accepts them gets WM_DROPFILES
// with the drop in wParam; the paths are read with DragQueryFile, then the drop is released.
#pragma once

#include "platform/types.h"

inline constexpr UINT WM_DROPFILES = 0x0233;
using HDROP = WORD;
inline constexpr UINT DROP_COUNT = 0xFFFF;  // DragQueryFile's index for the number of files

void DragAcceptFiles(HWND window, BOOL accept);
// index DROP_COUNT: the number of files. Otherwise copies the index-th full path into buffer
// (cut to size - 1 characters; buffer may be nullptr) and answers the path's whole length.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);
