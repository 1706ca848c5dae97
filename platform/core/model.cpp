/*
 * Holds the one shared State and turns handles into pointers and back. A window handle is a 16-bit
 * key into a map, a menu handle a vector index plus one, so 0 means none in both. BuildMenu
 * unrolls a flat template into menus linked by handles, and FindMenuItem walks those links.
 * EraseClient and ResizeClient give a window exactly clientWidth times clientHeight pixels, the
 * layout that drawing code indexes into.
 */
#include "platform/core/model.h"

#include <strings.h>

#include "platform/cursor.h"
#include "platform/menu.h"

namespace pcore {

namespace {

template <typename Handle>
Handle FromNumber(std::uintptr_t number) {
  return reinterpret_cast<Handle>(number);
}

template <typename Handle>
std::uintptr_t ToNumber(Handle handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

// The state is built on first use. StandardCursor runs during that step, so it must not call S()
// itself.
State& S() {
  static State state = [] {
    State fresh;
    fresh.cursor = StandardCursor(IDC_ARROW);
    return fresh;
  }();
  return state;
}

// Destroys all windows and menus, so pointers to them become invalid, and numbering starts at 1
// again: an old handle may then name a new window.
void ResetState() {
  State& s = S();
  s = State{};
  s.cursor = StandardCursor(IDC_ARROW);
}

Window* FindWindow(WORD handle) {
  auto it = S().windows.find(handle);
  return it == S().windows.end() ? nullptr : it->second.get();
}

Window* FindWindow(HWND window) {
  const std::uintptr_t number = ToNumber(window);
  // Checked before narrowing, otherwise 0x10001 would be taken for window 1.
  if (number == 0 || number > 0xFFFF) return nullptr;
  return FindWindow(static_cast<WORD>(number));
}

Window& NewWindow(Kind kind) {
  State& s = S();
  // Skip numbers still in use after a wrap-around; 0 is never a window.
  while (s.nextWindow == 0 || s.windows.count(s.nextWindow)) ++s.nextWindow;
  auto window = std::make_unique<Window>();
  window->kind = kind;
  window->handle = s.nextWindow++;
  // The reference stays valid after the move, because the map owns the window through a pointer
  // and the object itself doesn't move.
  Window& result = *window;
  s.windows[result.handle] = std::move(window);
  return result;
}

void RemoveWindow(WORD handle) {
  // Clears the focus first, so that it can't name a window that is gone or a later one with the
  // same number.
  if (S().focus == handle) S().focus = 0;
  S().windows.erase(handle);
}

Window* MainWindow() {
  for (auto& [handle, window] : S().windows) {
    if (window->kind == Kind::Main) return window.get();
  }
  return nullptr;
}

HWND Handle(const Window& window) {
  return WindowFromWord(window.handle);
}

// Handle 1 is the first element. NewMenu only appends, so earlier handles keep their meaning.
Menu* FindMenu(HMENU menu) {
  const std::uintptr_t number = ToNumber(menu);
  if (number == 0 || number > S().menus.size()) return nullptr;
  return S().menus[number - 1].get();
}

HMENU NewMenu() {
  S().menus.push_back(std::make_unique<Menu>());
  return FromNumber<HMENU>(S().menus.size());
}

// By position only this menu is looked at; by command number the popups are searched too, depth
// first, and the first hit wins. The pointer goes into a vector and is valid only until items are
// added to that menu.
MenuItem* FindMenuItem(HMENU menu, UINT item, UINT flags) {
  Menu* m = FindMenu(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (MenuItem& entry : m->items) {
    if (entry.popup) {
      if (MenuItem* found = FindMenuItem(entry.popup, item, flags)) return found;
    } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
      return &entry;
    }
  }
  return nullptr;
}

namespace {

// Reads items from index i up to the one marked MENU_END; popups read their own items.
void ReadItems(const MenuTemplate& menuTemplate, int& i, HMENU into) {
  // i is shared with the nested calls, since a popup's items follow it directly. For File (popup),
  // Open, Exit (end), About (end), the nested call takes Open and Exit, and the bar goes on with
  // About.
  while (i < menuTemplate.Count) {
    const MenuItemTemplate& source = menuTemplate.Items[i++];
    MenuItem item;
    item.flags = source.Flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
    item.id = (source.Flags & (MF_POPUP | MF_SEPARATOR)) ? 0xFFFF : source.Id;
    item.text = source.Text ? source.Text : "";
    if (source.Flags & MF_POPUP) {
      item.popup = NewMenu();
      ReadItems(menuTemplate, i, item.popup);
    }
    FindMenu(into)->items.push_back(std::move(item));
    // Tested after the popup has been read: a popup that is last in its menu still gets its items
    // before that menu ends.
    if (source.Flags & MENU_END) return;
  }
}

}  // namespace

HMENU BuildMenu(const MenuTemplate& menuTemplate) {
  HMENU menu = NewMenu();
  FindMenu(menu)->name = menuTemplate.Name ? menuTemplate.Name : "";
  int i = 0;
  ReadItems(menuTemplate, i, menu);
  return menu;
}

// Names are compared without regard to case; CursorName maps the same numbers 1 and 2 back.
HCURSOR StandardCursor(const char* name) {
  if (!name) return nullptr;
  if (strcasecmp(name, IDC_ARROW) == 0) return FromNumber<HCURSOR>(1);
  if (strcasecmp(name, IDC_WAIT) == 0) return FromNumber<HCURSOR>(2);
  return nullptr;
}

const char* CursorName(HCURSOR cursor) {
  switch (ToNumber(cursor)) {
    case 1:
      return IDC_ARROW;
    case 2:
      return IDC_WAIT;
    default:
      return "none";
  }
}

std::string MenuStateWord(UINT flags) {
  // Grayed is tested first and wins when both bits are set.
  if (flags & MF_GRAYED) return "grayed";
  if (flags & MF_DISABLED) return "disabled";
  return "enabled";
}

void EraseClient(Window& window) {
  window.pixels.assign(static_cast<std::size_t>(window.clientWidth) * window.clientHeight,
                       WINDOW_COLOR);
}

// Keeps the top left part and fills the rest with the background. From 4 by 3 to 6 by 2, a 4 by 2
// block is copied and the two new columns on the right are blank.
void ResizeClient(Window& window, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // A new buffer is needed because a changed width moves the start of each row after the first.
  std::vector<Rgb> pixels(static_cast<std::size_t>(width) * height, WINDOW_COLOR);
  for (int y = 0; y < std::min(height, window.clientHeight); ++y) {
    for (int x = 0; x < std::min(width, window.clientWidth); ++x) {
      pixels[static_cast<std::size_t>(y) * width + x] =
          window.pixels[static_cast<std::size_t>(y) * window.clientWidth + x];
    }
  }
  window.pixels = std::move(pixels);
  // Set only after copying, which still needs the old width to find the source rows.
  window.clientWidth = width;
  window.clientHeight = height;
}

}  // namespace pcore
