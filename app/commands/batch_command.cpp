#include "app/commands/commands.h"
#include "app/commands/program.h"
#include "convert/batch_run.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

struct DesktopBatch {
  HWND Window;
  HCURSOR Previous;
};

DesktopBatch& Desktop(void* context) {
  return *static_cast<DesktopBatch*>(context);
}

void PairDone(void* context, const char* text) {
  // The run waits here until the user closes the box.
  MessageBox(Desktop(context).Window, text, "Generate Anaglyph", MB_OK | MB_ICONINFORMATION);
}

void Failure(void* context, const char* text, const char* /*path*/, std::int16_t result) {
  const std::string shown = WithCause(text, result, ImageSlots[CurrentSlot].Descriptor.Width);
  MessageBox(Desktop(context).Window, shown.c_str(), "Error", MB_OK | MB_ICONHAND);
}

void Finished(void* context, const char* text) {
  MessageBox(Desktop(context).Window, text, "Batch Process", MB_OK | MB_ICONINFORMATION);
}

void ShowWaitCursor(void* context) {
  Desktop(context).Previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void RestoreCursor(void* context) {
  SetCursor(Desktop(context).Previous);
}

// After a run the checked view and the picture shown agree: the last anaglyph, checked, or
// nothing when the run made none.
void ShowLastAnaglyph(HWND window) {
  HMENU menu = GetMenu(window);
  for (UINT item : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH}) {
    if (GetMenuState(menu, item, MF_BYCOMMAND) & MF_CHECKED) {
      CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
    }
  }
  if (ImageSlots[SLOT_ANAGLYPH].Pixels == nullptr) {
    InvalidateRect(window, nullptr, TRUE);
    SendMessage(window, WM_PAINT, 0, 0);
    return;
  }
  EnableMenuItem(menu, IDM_VIEW_ANAGLYPH, MF_BYCOMMAND | MF_ENABLED);
  SendMessage(window, WM_COMMAND, IDM_VIEW_ANAGLYPH, 0);  // marks and shows it
}

bool HasPatterns() {
  return ImageSlots[SLOT_LEFT].Path[0] != '\0' && ImageSlots[SLOT_RIGHT].Path[0] != '\0' &&
         ImageSlots[SLOT_ANAGLYPH].Path[0] != '\0';
}

}  // namespace

BOOL BATCHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDOK) {
    GetDlgItemText(dialog, IDC_BATCH_LEFT, ImageSlots[SLOT_LEFT].Path, PATH_SIZE);
    GetDlgItemText(dialog, IDC_BATCH_RIGHT, ImageSlots[SLOT_RIGHT].Path, PATH_SIZE);
    GetDlgItemText(dialog, IDC_BATCH_ANAGLYPH, ImageSlots[SLOT_ANAGLYPH].Path, PATH_SIZE);
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (wParam == IDCANCEL) {
    for (ImageSlot& slot : ImageSlots) slot.Path[0] = '\0';
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

std::int16_t RunBatch(HWND window) {
  DesktopBatch desktop{window, nullptr};
  ConversionReport report{};
  report.Context = &desktop;
  report.PairDone = PairDone;
  report.Failure = Failure;
  report.Finished = Finished;
  report.ShowWaitCursor = ShowWaitCursor;
  report.RestoreCursor = RestoreCursor;
  // The patterns are copied at the start: freeing a slot empties its Path.
  return RunBatchPatterns(ImageSlots[SLOT_LEFT].Path, ImageSlots[SLOT_RIGHT].Path,
                          ImageSlots[SLOT_ANAGLYPH].Path, DesktopFormatForPath, report);
}

LRESULT BatchCommand(HWND window) {
  FARPROC procedure = MakeProcInstance(BATCHDLGPROC, ProgramInstance);
  if (procedure != nullptr) {
    DialogBox(ProgramInstance, "BatchDlgBox", window, procedure);
    FreeProcInstance(procedure);
  }
  if (HasPatterns()) {
    RunBatch(window);
    ShowLastAnaglyph(window);
  } else {
    MessageBox(window, "Batch Process Aborted", "Batch Process", MB_OK | MB_ICONINFORMATION);
  }
  return 0;
}
