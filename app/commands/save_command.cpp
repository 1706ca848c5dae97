/*
 * Saves the anaglyph slot under a path chosen in the Save dialog, as one picture or, where
 * SavesStereoPair accepts the path, through SaveStereoPair. SaveCommand readies the slot and
 * reports the outcome; SaveAnaglyph asks for the path and runs the writer.
 */
#include <string>

#include "app/commands/commands.h"
#include "app/commands/file_dialogs.h"
#include "app/commands/program.h"
#include "app/commands/stereo_save.h"
#include "app/engine/conversion_steps.h"
#include "app/engine/desktop_formats.h"
#include "image/result.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "res/menu_ids.h"

namespace {

// The context is the HCURSOR local to SaveAnaglyph: the cursor replaced here is kept there until
// Restore puts it back.
void ShowWait(void* context) {
  *static_cast<HCURSOR*>(context) = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void Restore(void* context) {
  SetCursor(*static_cast<HCURSOR*>(context));
}

// Tells a cancelled Save dialog from a writer that stopped (both IMG_ABORTED).
bool saveDialogCancelled = false;
}  // namespace

std::int16_t SaveAnaglyph(HWND owner, ImageDescriptor& descriptor) {
  const char* path = ChooseSavePath(owner);
  // Set on each call before any return, so an earlier cancel cannot silence a later failure.
  saveDialogCancelled = path == nullptr;
  if (path == nullptr) return IMG_ABORTED;
  if (SavesStereoPair(path)) return SaveStereoPair(path);
  HCURSOR previous = nullptr;
  ConversionReport report{};
  // Points into this call's stack, so the report must not be used after SaveAnaglyph returns.
  report.Context = &previous;
  report.ShowWaitCursor = ShowWait;
  report.RestoreCursor = Restore;
  std::string unused;
  return SaveAnaglyphAs(descriptor, path, *DesktopFormatForPath(path, unused), report);
}

LRESULT SaveCommand(HWND window) {
  CurrentSlot = SLOT_ANAGLYPH;
  EnableMenuItem(GetMenu(window), IDM_SAVE, MF_BYCOMMAND | MF_ENABLED);
  ImageDescriptor& descriptor = ImageSlots[SLOT_ANAGLYPH].Descriptor;
  descriptor.Source = GetRow;
  const std::int16_t result = SaveAnaglyph(window, descriptor);
  if (result == IMG_OK) {
    // Cleared on success alone; after a cancel or an error the flag stays as it was.
    AnaglyphUnsaved = false;
    MessageBox(window, "Anaglyph saved!", "Save Anaglyph", MB_OK | MB_ICONINFORMATION);
  } else if (!saveDialogCancelled) {  // a cancel is not a failure: nothing to say
    const std::string shown = WithCause("Error saving anaglyph!", result, descriptor.Width);
    MessageBox(window, shown.c_str(), "Save Anaglyph", MB_OK | MB_ICONHAND);
  }
  SetWindowText(window, MAIN_WINDOW_TITLE);
  return 0;
}
