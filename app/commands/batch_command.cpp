#include <cstdio>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/program.h"
#include "app/engine/conversion_steps.h"
#include "app/engine/desktop_batch.h"
#include "app/engine/desktop_formats.h"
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
  HWND Progress;  // the progress dialog of a run without a box per pair, or nullptr
  int Converted, Total;
  bool Finished;
};

// "Confirm each pair" as "Begin" left it; the progress dialog's Cancel.
bool confirmEachPair = true;
bool progressCancelled = false;

// Lets the progress dialog's Cancel through; posted messages wait for the message loop.
void LetInputThrough() {
  MSG message;
  PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
}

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

// Without a box per pair: the pair's text in the progress dialog.
void PairShown(void* context, const char* text) {
  SetDlgItemText(Desktop(context).Progress, IDC_PROGRESS_PAIR, text);
  LetInputThrough();
}

void FinishedQuietly(void* context, const char*) {
  Desktop(context).Finished = true;  // the one box comes once the progress dialog is gone
}

std::int16_t ConvertWithProgress(void* context, const std::vector<PairJob>& jobs,
                                 FormatRule formats, const ConversionReport& report) {
  DesktopBatch& desktop = Desktop(context);
  desktop.Total = static_cast<int>(jobs.size());
  for (const PairJob& job : jobs) {
    LetInputThrough();
    if (progressCancelled) return IMG_ABORTED;
    char count[64];
    std::snprintf(count, sizeof count, "Converting pair %d of %d", desktop.Converted + 1,
                  desktop.Total);
    SetDlgItemText(desktop.Progress, IDC_PROGRESS_COUNT, count);
    const std::int16_t result = ConvertPair(job, formats, report);
    if (result != IMG_OK) return result;
    ++desktop.Converted;
  }
  return IMG_OK;
}

std::string PairsConverted(int converted, int total, bool all) {
  char text[64];
  if (all) {
    std::snprintf(text, sizeof text, "%d %s converted.", converted,
                  converted == 1 ? "pair" : "pairs");
  } else {
    std::snprintf(text, sizeof text, "%d of %d pairs converted.", converted, total);
  }
  return text;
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

BOOL BATCHPROGRESSDLGPROC(HWND /*dialog*/, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  // The run stops before its next pair; the dialog goes when the run ends.
  if (message == WM_COMMAND && wParam == IDCANCEL) {
    progressCancelled = true;
    return TRUE;
  }
  return FALSE;
}

BOOL BATCHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message == WM_INITDIALOG) {
    CheckDlgButton(dialog, IDC_BATCH_CONFIRM, BST_CHECKED);
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDOK) {
    confirmEachPair = IsDlgButtonChecked(dialog, IDC_BATCH_CONFIRM) == BST_CHECKED;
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
  DesktopBatch desktop{window, nullptr, nullptr, 0, 0, false};
  ConversionReport report{};
  report.Context = &desktop;
  report.PairDone = PairDone;
  report.Failure = Failure;
  report.Finished = Finished;
  report.ShowWaitCursor = ShowWaitCursor;
  report.RestoreCursor = RestoreCursor;
  // Without a box per pair: a progress dialog with Cancel, and one box at the end.
  FARPROC progress = nullptr;
  if (!confirmEachPair) progress = MakeProcInstance(BATCHPROGRESSDLGPROC, ProgramInstance);
  if (progress != nullptr) {
    progressCancelled = false;
    desktop.Progress = CreateDialog(ProgramInstance, "BatchProgressDlgBox", window, progress);
  }
  // The pairs are converted over the slots, one after the other, by the desktop's own steps.
  const PairRunner runner =
      desktop.Progress != nullptr ? PairRunner{&desktop, ConvertWithProgress} : SLOT_PAIR_RUNNER;
  if (desktop.Progress != nullptr) {
    report.PairDone = PairShown;
    report.Finished = FinishedQuietly;
  }
  // The patterns are copied at the start: freeing a slot empties its Path.
  const std::int16_t result =
      RunBatchPatterns(ImageSlots[SLOT_LEFT].Path, ImageSlots[SLOT_RIGHT].Path,
                       ImageSlots[SLOT_ANAGLYPH].Path, DesktopFormatForPath, report, {}, &runner);
  if (desktop.Progress != nullptr) DestroyWindow(desktop.Progress);
  if (progress != nullptr) FreeProcInstance(progress);
  if (desktop.Finished || (desktop.Progress != nullptr && progressCancelled)) {
    const std::string text =
        std::string(desktop.Finished ? BATCH_DONE_TEXT : "Batch Process Cancelled") + "\n" +
        PairsConverted(desktop.Converted, desktop.Total, desktop.Finished);
    MessageBox(window, text.c_str(), "Batch Process", MB_OK | MB_ICONINFORMATION);
  }
  return result;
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
