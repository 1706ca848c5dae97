// What each backend provides to the shared core. Qt shows real widgets; the headless backend
// follows its script and keeps the transcript.
#pragma once

#include <string>
#include <vector>

#include "platform/core/model.h"
#include "platform/file_dialog.h"

namespace pcore {

// A line of the transcript (captions, message boxes, menu states, cursors, help, dialogs).
void BackendNote(const std::string& line);

int BackendScreenBits();
int BackendScreenPlanes();

void BackendMainCreated(Window& window);
void BackendMainDestroyed(Window& window);
void BackendShow(Window& window, int showState);
void BackendCaption(Window& window);
void BackendMenuItemChanged(Window& owner, MenuItem& item);
// Items were inserted into or removed from the window's menu bar.
void BackendMenuBarChanged(Window& window);
// bar: SB_HORZ or SB_VERT of a main window, SB_CTL for a scroll bar control.
void BackendScrollChanged(Window& window, int bar);
// A control's text or check mark changed.
void BackendControlChanged(Window& control);
void BackendFocus(Window& window);
// source (sourceWidth x sourceHeight, top row first) scaled to target's size.
void BackendScale(const std::vector<Rgb>& source, int sourceWidth, int sourceHeight,
                  std::vector<Rgb>& target, int targetWidth, int targetHeight);
// The client framebuffer changed: show it.
void BackendPresent(Window& window);

// Waits for the next input. Answers true with a message for GetMessage to return, false when it
// has only processed events (posted messages may have arrived) or, headless, when the input ran
// out (then *ended is set).
bool BackendNextInput(MSG* message, bool* ended);

// Runs the modal dialog until its procedure calls EndDialog.
void BackendRunDialog(Window& dialog);
void BackendEndDialog(Window& dialog);
// Shows a modeless dialog (CreateDialog) and returns.
void BackendShowModeless(Window& dialog);
// Lets waiting input through without waiting (PeekMessage).
void BackendPeekInput();
void BackendDialogDestroyed(Window& dialog);

int BackendMessageBox(Window* owner, const std::string& text, const std::string& caption,
                      UINT type);
// Asks for a path. Answers false when cancelled; otherwise *path is what the user chose, before
// the default extension and the checks of the core. *confirmed is set when the dialog itself
// asked before an existing file is replaced (OFN_OVERWRITEPROMPT).
bool BackendFileDialog(bool save, OPENFILENAME& request, std::string* path, bool* confirmed);
void BackendCursor(HCURSOR cursor);
// path is "" for HELP_QUIT or when the document was not found.
bool BackendHelp(Window* owner, UINT command, const std::string& path);
// The store of LoadStoredValue and StoreValue.
bool BackendLoadValue(const std::string& key, std::string& value);
void BackendStoreValue(const std::string& key, const std::string& value);

}  // namespace pcore
