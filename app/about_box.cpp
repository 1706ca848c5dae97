/*
 * Shows the modal About box and fills in its version and publisher when it opens. ShowAboutBox
 * frees the procedure instance only after DialogBox returns, because the box calls it until then.
 */
#include <cstdio>

#include "app/frame.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "res/dialog_ids.h"

namespace {
constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 1;
}  // namespace

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG: {
      // Holds "V.1.1"; snprintf cuts a longer text to 15 characters.
      char version[16];
      std::snprintf(version, sizeof version, "V.%d.%d", VERSION_MAJOR, VERSION_MINOR);
      SetDlgItemText(dialog, IDC_ABOUT_VERSION, version);
      SetDlgItemText(dialog, IDC_ABOUT_PUBLISHER, "TELK Software");
      return FALSE;
    }
    case WM_COMMAND:
      // Only "Ok" (or Enter) closes the box; the Cancel of Escape is ignored.
      if (wParam == IDOK) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void ShowAboutBox(HWND window) {
  FARPROC procedure = MakeProcInstance(ABOUTDLGPROC, ProgramInstance);
  // Without a procedure instance no box appears and nothing is reported.
  if (procedure == nullptr) return;
  DialogBox(ProgramInstance, "AboutDlgBox", window, procedure);
  FreeProcInstance(procedure);
}
