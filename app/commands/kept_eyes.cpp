/*
 * Sets eye pictures aside while an open is tried, then either releases them or puts them back. The
 * KeptEyes constructor takes over the pixel blocks of the given slots and notes menu states, shown
 * slot and scroll position. Restore hands the blocks back; destruction without Restore frees them.
 * EmptyEyes alters the same menu items and scroll positions, so the KeptEyes must exist before
 * EmptyEyes runs.
 */
#include "app/commands/kept_eyes.h"

#include "display/view.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/menu_ids.h"

namespace {

constexpr unsigned KEPT_ITEMS[] = {IDM_SAVE, IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH,
                                   IDM_GENERATE};

}  // namespace

void EmptyEyes(HWND window, std::initializer_list<std::uint8_t> slots) {
  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, IDM_SAVE, MF_BYCOMMAND | MF_GRAYED);
  for (std::uint8_t slot : slots) {
    // Relies on the view items' ids running in slot order from IDM_VIEW_LEFT.
    EnableMenuItem(menu, IDM_VIEW_LEFT + slot, MF_BYCOMMAND | MF_GRAYED);
  }
  EnableMenuItem(menu, IDM_VIEW_ANAGLYPH, MF_BYCOMMAND | MF_GRAYED);
  for (UINT item : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH}) {
    CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
  }
  EnableMenuItem(menu, IDM_GENERATE, MF_BYCOMMAND | MF_GRAYED);
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
  ScrollPosY = 0;
  ScrollPosX = 0;
}

KeptEyes::KeptEyes(HWND window, std::initializer_list<std::uint8_t> slots)
    : window_(window), currentSlot_(CurrentSlot), scrollX_(ScrollPosX), scrollY_(ScrollPosY) {
  HMENU menu = GetMenu(window);
  for (unsigned item : KEPT_ITEMS) menu_.emplace_back(item, GetMenuState(menu, item, MF_BYCOMMAND));
  for (std::uint8_t slot : slots) {
    eyes_[slot] = std::make_unique<ImageSlot>(ImageSlots[slot]);
    EmptySlot(ImageSlots[slot]);
  }
}

KeptEyes::~KeptEyes() {
  // After Restore the slots own these blocks again, and freeing them here would leave the slots
  // with dangling handles.
  if (restored_) return;
  for (const std::unique_ptr<ImageSlot>& eye : eyes_) {
    if (eye && eye->Pixels != nullptr) MemFree(eye->Pixels);
  }
}

void KeptEyes::Restore() {
  // A second call must do nothing, as its FreeSlot would release the pictures just given back.
  if (restored_) return;
  restored_ = true;
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    if (!eyes_[slot]) continue;
    // FreeSlot works on CurrentSlot, which is therefore switched for each eye and set back to the
    // kept value below.
    CurrentSlot = slot;
    FreeSlot();
    ImageSlots[slot] = *eyes_[slot];
  }
  HMENU menu = GetMenu(window_);
  for (const auto& [item, state] : menu_) {
    if (state == 0xFFFF) continue;
    EnableMenuItem(menu, item, MF_BYCOMMAND | (state & (MF_GRAYED | MF_DISABLED)));
    CheckMenuItem(menu, item, MF_BYCOMMAND | (state & MF_CHECKED));
  }
  CurrentSlot = currentSlot_;
  ScrollPosX = scrollX_;
  ScrollPosY = scrollY_;
  SetViewScrollRanges(window_);
  InvalidateRect(window_, nullptr, TRUE);
  SendMessage(window_, WM_PAINT, 0, 0);
}
