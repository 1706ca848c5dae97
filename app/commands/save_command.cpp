#include "anaglyph/settings.h"
#include "app/commands/commands.h"
#include "app/commands/file_dialogs.h"
#include "app/commands/program.h"
#include "codecs/dispatch.h"
#include "display/anaglyph_palette.h"
#include "image/result.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "res/menu_ids.h"

std::int16_t SaveAnaglyph(HWND owner, ImageDescriptor& descriptor) {
  const char* path = ChooseSavePath(owner);
  if (path == nullptr) return IMG_ABORTED;
  const bool bitmap = FilterIndexForPath(path) == FILTER_BMP;

  const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (ConversionSettings.TrueColorOutput != 0) {
    descriptor.BitsPerPixel = 24;
  } else {
    descriptor.BitsPerPixel = 8;
    const std::int16_t result = BuildAnaglyphPalette(descriptor);
    if (result != IMG_OK) {
      SetCursor(previous);
      return result;
    }
  }
  // The hourglass stays while a bitmap is written, not while a Targa file is.
  if (!bitmap) SetCursor(previous);
  const std::int16_t result = SaveImage(descriptor, path);
  SetCursor(previous);
  return result;
}

LRESULT SaveCommand(HWND window) {
  CurrentSlot = SLOT_ANAGLYPH;
  EnableMenuItem(GetMenu(window), IDM_SAVE, MF_BYCOMMAND | MF_ENABLED);
  ImageDescriptor& descriptor = ImageSlots[SLOT_ANAGLYPH].Descriptor;
  descriptor.Source = GetRow;
  // A cancelled dialog counts as a failed save.
  if (SaveAnaglyph(window, descriptor) == IMG_OK) {
    MessageBox(window, "Anaglyph saved!", "Save Anaglyph", MB_OK | MB_ICONINFORMATION);
  } else {
    MessageBox(window, "Error saving anaglyph!", "Save Anaglyph", MB_OK | MB_ICONHAND);
  }
  SetWindowText(window, MAIN_WINDOW_TITLE);
  return 0;
}
