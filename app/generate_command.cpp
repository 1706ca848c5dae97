#include <initializer_list>
#include <string>

#include "app/engine/conversion_steps.h"
#include "app/frame.h"
#include "image/image_store.h"
#include "image/result.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/menu_ids.h"

LRESULT GenerateCommand(HWND window) {
  HMENU menu = GetMenu(window);
  for (UINT item : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH}) {
    CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
  }
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Also fails for an empty eye slot (left so by a stopped batch run) and all-zero weights; the
  // command reports the outcome itself.
  const std::int16_t result = GenerateFromEyes(ConversionReport{});
  if (result == IMG_OK) {
    MessageBox(window, "Anaglyph Generated Successfully!", "Generate Anaglyph",
               MB_OK | MB_ICONINFORMATION);
    ImageSlots[SLOT_ANAGLYPH].Loaded = true;
    EnableMenuItem(menu, IDM_VIEW_ANAGLYPH, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(menu, IDM_SAVE, MF_BYCOMMAND | MF_ENABLED);
  } else {
    // The cause on a second line: generation fails on an empty eye, no grey weight, or memory.
    std::string text = "Error - Unable to Generate Anaglyph!";
    if (result == IMG_ERR_FORMAT) text += "\nAn eye picture is missing or no grey weight is set.";
    if (result == IMG_ERR_NOMEM) text += "\nNot enough memory.";
    MessageBox(window, text.c_str(), "Error", MB_OK | MB_ICONHAND);
    ImageSlots[SLOT_ANAGLYPH].Loaded = false;
    EnableMenuItem(menu, IDM_VIEW_ANAGLYPH, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, IDM_SAVE, MF_BYCOMMAND | MF_GRAYED);
  }
  SetCursor(previous);
  SetWindowText(window, MAIN_WINDOW_TITLE);
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
  return 0;
}
