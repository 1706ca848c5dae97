// Menu states, read back exactly as set.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/menu.h"

using namespace pcore;

namespace {

// Serves the program's menu calls from the shared menu tables. A state change is stored in the
// item, noted, and then passed to the backend if OwnerOf finds a main window for the menu.
// InsertMenu and DeleteMenu change only the item lists, so a caller follows them with DrawMenuBar
// to have the backend told about the bar.
constexpr UINT kEnableBits = MF_GRAYED | MF_DISABLED;

// The main window whose menu bar holds menu (directly or in a popup).
Window* OwnerOf(HMENU menu) {
  for (auto& [handle, window] : S().windows) {
    // Windows without a menu are skipped before FindMenu, whose result is used below without a
    // null test.
    if (window->kind != Kind::Main || !window->menu) continue;
    if (window->menu == menu) return window.get();
    Menu* bar = FindMenu(window->menu);
    for (MenuItem& item : bar->items) {
      if (item.popup == menu) return window.get();
    }
  }
  return nullptr;
}

std::string ItemName(const MenuItem& item) {
  return item.popup ? item.text : std::to_string(item.id);
}

}  // namespace

HMENU LoadMenu(HINSTANCE /*instance*/, LPCSTR name) {
  const MenuTemplate* menuTemplate = FindMenuTemplate(name);
  return menuTemplate ? BuildMenu(*menuTemplate) : nullptr;
}

HMENU GetMenu(HWND hwnd) {
  Window* window = FindWindow(hwnd);
  return window ? window->menu : nullptr;
}

// Returns the earlier grayed and disabled bits, or -1 when the item is not found, so 0 means it
// was enabled.
int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = FindMenuItem(menu, item, flags);
  if (!entry) return -1;
  const int previous = entry->flags & kEnableBits;
  // Both bits are replaced together: flags with neither of them enable the item, and other stored
  // bits such as MF_CHECKED stay.
  entry->flags = (entry->flags & ~kEnableBits) | (flags & kEnableBits);
  BackendNote("menu " + ItemName(*entry) + " " + MenuStateWord(entry->flags));
  if (Window* owner = OwnerOf(menu)) BackendMenuItemChanged(*owner, *entry);
  return previous;
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = FindMenuItem(menu, item, flags);
  if (!entry) return -1;
  const int previous = entry->flags & MF_CHECKED;
  entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  BackendNote("menu " + ItemName(*entry) + ((flags & MF_CHECKED) ? " checked" : " unchecked"));
  if (Window* owner = OwnerOf(menu)) BackendMenuItemChanged(*owner, *entry);
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = FindMenuItem(menu, item, flags);
  // 0xFFFF marks a missing item, since 0 is a valid state: enabled and unchecked.
  return entry ? entry->flags : 0xFFFF;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  // A null result can mean a bad menu, a bad position or an item that has no popup.
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[position].popup;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFF;
  return m->items[position].id;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuItem* entry = FindMenuItem(menu, item, flags);
  if (!buffer || size <= 0) return 0;
  // Emptied before the item is tested, so the caller has a valid string even when nothing is
  // found.
  buffer[0] = '\0';
  if (!entry) return 0;
  // One byte is kept for the null: "Options" with size 5 is cut to "Opti" and returns 4.
  const int length = static_cast<int>(std::min<std::size_t>(entry->text.size(), size - 1));
  std::memcpy(buffer, entry->text.data(), length);
  buffer[length] = '\0';
  return length;
}

namespace {

// The menu holding the item of command id (menu itself or one of its popups), and its index.
bool FindPlace(HMENU menu, UINT id, HMENU& holder, std::size_t& index) {
  Menu* m = FindMenu(menu);
  if (!m) return false;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& entry = m->items[i];
    // Popups are searched in place, depth first, and a popup's own id is not compared. With
    // duplicate ids the first in this order wins; holder and index are written only on a match.
    if (entry.popup) {
      if (FindPlace(entry.popup, id, holder, index)) return true;
    } else if (entry.id == id) {
      holder = menu;
      index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text) {
  HMENU holder = menu;
  std::size_t index = position;
  // Without MF_BYPOSITION, position is a command id and the new item goes in front of that
  // command, in whichever popup holds it.
  if (!(flags & MF_BYPOSITION) && !FindPlace(menu, position, holder, index)) return FALSE;
  Menu* m = FindMenu(holder);
  if (!m) return FALSE;
  MenuItem item;
  // Only state bits are stored, so MF_BYPOSITION does not show up later in GetMenuState.
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
  item.id = id;
  item.text = text ? text : "";
  // An index past the end appends: position 9 in a menu of 3 items inserts at 3.
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(std::min(index, m->items.size())),
                  item);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  HMENU holder = menu;
  std::size_t index = item;
  if (!(flags & MF_BYPOSITION) && !FindPlace(menu, item, holder, index)) return FALSE;
  Menu* m = FindMenu(holder);
  // Items that open a popup are refused; only plain items and separators can be deleted.
  if (!m || index >= m->items.size() || m->items[index].popup) return FALSE;
  m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(index));
  return TRUE;
}

void DrawMenuBar(HWND hwnd) {
  if (Window* window = FindWindow(hwnd); window && window->menu) BackendMenuBarChanged(*window);
}
