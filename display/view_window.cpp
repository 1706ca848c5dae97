/*
 * Handles painting, system colour changes and the view commands for the main window. ViewCommand
 * chooses the current slot, updates the menu marks and, on screens below 24 bits, makes the slot's
 * palette; ViewPaint then draws that slot only while its menu item is checked. The menu mark is
 * therefore the state that says whether a picture is shown.
 */
#include "display/quantize.h"
#include "display/view.h"
#include "image/result.h"
#include "platform/cursor.h"
#include "platform/memory_blocks.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {
constexpr UINT FIRST_VIEW_ITEM = 201;

bool ViewItemChecked(HWND window, std::uint8_t slot) {
  // Exactly the mark: a grayed and checked item does not count.
  return GetMenuState(GetMenu(window), FIRST_VIEW_ITEM + slot, MF_BYCOMMAND) == MF_CHECKED;
}
}  // namespace

bool (*ViewOverlay)(HWND window, HDC dc) = nullptr;

LRESULT ViewPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (ViewOverlay != nullptr && ViewOverlay(window, dc)) {
    // BeginPaint needs its EndPaint on this early way out as well.
    EndPaint(window, &paint);
    return 0;
  }
  ImageSlot& slot = ImageSlots[CurrentSlot];
  if (slot.Pixels != nullptr && ViewItemChecked(window, CurrentSlot)) {
    auto* pixels = static_cast<const std::uint8_t*>(GlobalLock(slot.Pixels));
    if (pixels == nullptr) {
      MessageBox(window, "Error locking memory", "Error", MB_OK | MB_ICONHAND);
    } else {
      // The View command and batch runs keep the positions of an earlier, larger picture.
      ClampViewScroll(window);
      if (PaintImage(window, dc, pixels, ScrollPosX, ScrollPosY, slot.Descriptor.Palette, 24) ==
          0) {
        MessageBox(window, "Error allocating memory", "Error", MB_OK | MB_ICONHAND);
      }
      GlobalUnlock(slot.Pixels);
    }
  }
  EndPaint(window, &paint);
  return 0;
}

LRESULT ViewSysColorChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  InvalidateRect(window, nullptr, TRUE);
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT ViewCommand(HWND window, UINT message, WPARAM command, LPARAM lParam) {
  HMENU menu = GetMenu(window);
  CurrentSlot = static_cast<std::uint8_t>(command - FIRST_VIEW_ITEM);
  for (UINT item = FIRST_VIEW_ITEM; item < FIRST_VIEW_ITEM + SLOT_COUNT; ++item) {
    if (item != command) CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
  }
  // Choosing the item already checked clears its mark, so the repaint below leaves the view
  // without a picture. The other items were unchecked above, so at most one stays marked.
  if (ViewItemChecked(window, CurrentSlot)) {
    CheckMenuItem(menu, command, MF_BYCOMMAND | MF_UNCHECKED);
  } else {
    // The reduction reads the slot chosen above. If it fails, the palette keeps its earlier
    // entries and the item is still checked.
    if (DisplayBits < 24) {
      HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      ImageDescriptor& d = ImageSlots[CurrentSlot].Descriptor;
      std::int16_t colors = DisplayColorRequest();
      if (QuantizeImage(d.Width, d.Height, colors, d.Palette, GetRow) != IMG_OK) {
        MessageBox(window, "Error quantizing image", "Error", MB_OK | MB_ICONHAND);
      }
      SetCursor(previous);
    }
    CheckMenuItem(menu, command, MF_BYCOMMAND | MF_CHECKED);
  }
  SetViewScrollRanges(window);
  // Must come before WM_PAINT is sent: BeginPaint limits drawing to the invalidated area.
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
  return DefWindowProc(window, message, command, lParam);
}
