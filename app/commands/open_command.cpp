#include <initializer_list>

#include "app/commands/commands.h"
#include "app/commands/program.h"
#include "codecs/dispatch.h"
#include "display/quantize.h"
#include "display/view.h"
#include "image/result.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/menu_ids.h"

namespace {

void ShowError(HWND window, const char* text) {
  MessageBox(window, text, "Error", MB_OK | MB_ICONHAND);
}

void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
}

// Steps after the file dialog; the slot is CurrentSlot.
void LoadChosenFile(HWND window, std::uint8_t slotIndex) {
  ImageSlot& slot = ImageSlots[slotIndex];
  ImageDescriptor& descriptor = slot.Descriptor;
  descriptor.Sink = PutRow;
  if (ReadImageInfo(descriptor, slot.Path) != IMG_OK) {
    ShowError(window, "Error getting information");
    return;
  }
  if (descriptor.BitsPerPixel < 8) {
    ShowError(window, "Error - Image is < 256 Colors!");
    return;
  }
  if (!AllocSlotPixels(descriptor)) {
    ShowError(window, "Error allocating memory");
    return;
  }
  const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (LoadImage(descriptor, slot.Path) != IMG_OK) {
    SetCursor(previous);
    ShowError(window, "Error reading file");
    CurrentSlot = slotIndex;
    FreeSlot();
    return;
  }
  if (DisplayBits < 24) {
    CurrentSlot = slotIndex;
    std::int16_t colors = DisplayColorRequest();
    if (QuantizeImage(descriptor.Width, descriptor.Height, colors, descriptor.Palette, GetRow) !=
        IMG_OK) {
      ShowError(window, "Error quantizing image");
    }
  }
  SetCursor(previous);
  Repaint(window);
  slot.Loaded = true;
  MessageBox(window, "Image read successfully", "Open Image", MB_OK | MB_ICONINFORMATION);
  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, IDM_VIEW_LEFT + slotIndex, MF_BYCOMMAND | MF_ENABLED);
  if (ImageSlots[SLOT_LEFT].Loaded && ImageSlots[SLOT_RIGHT].Loaded) {
    EnableMenuItem(menu, IDM_GENERATE, MF_BYCOMMAND | MF_ENABLED);
  }
}

}  // namespace

LRESULT OpenCommand(HWND window, std::uint8_t slotIndex) {
  // The slot's previous picture goes before the dialog, also when it is then cancelled.
  CurrentSlot = slotIndex;
  FreeSlot();
  ImageSlots[slotIndex].Loaded = false;

  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, IDM_SAVE, MF_BYCOMMAND | MF_GRAYED);
  EnableMenuItem(menu, IDM_VIEW_LEFT + slotIndex, MF_BYCOMMAND | MF_GRAYED);
  EnableMenuItem(menu, IDM_VIEW_ANAGLYPH, MF_BYCOMMAND | MF_GRAYED);
  for (UINT item : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH}) {
    CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
  }
  EnableMenuItem(menu, IDM_GENERATE, MF_BYCOMMAND | MF_GRAYED);

  Repaint(window);
  ScrollPosY = 0;
  ScrollPosX = 0;

  if (OpenImageFile(window, ImageSlots[slotIndex].Path) == IMG_OK) {
    LoadChosenFile(window, slotIndex);
  }
  CurrentSlot = slotIndex;
  SetViewScrollRanges(window);
  SetWindowText(window, MAIN_WINDOW_TITLE);
  return 0;
}
