// The Open and Save dialogs' requests, as OpenImageFile and SaveAnaglyph hand them over.
#pragma once

#include "platform/file_dialog.h"
#include "platform/types.h"

// The request of the Open dialog (save false) or the Save dialog (save true), over the file
// name buffer both share, emptied so that no name is proposed; the folder and file type of the
// file chosen last in that dialog, else the file type handled last, are selected.
OPENFILENAME FileDialogRequest(HWND owner, bool save);

// The chosen full path (valid until the next dialog), or nullptr when the user cancelled.
const char* ChooseSavePath(HWND owner);
