// The platform's resource format: templates of menus and dialogs, and icons, looked up by name.
// res/ holds the program's own (the menu "MainMenu", the dialog templates, the icon "TELK") and
// defines the lookups; positions and sizes of dialog templates are in dialog units.
#pragma once

#include <cstdint>

// One item of a menu template. A popup's items follow it, up to the item marked last.
struct MenuItemTemplate {
  std::uint16_t Flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED; MENU_END on the last
  std::uint16_t Id;     // command number; 0 for popups and separators
  const char* Text;     // with & before the mnemonic; nullptr for separators
};

inline constexpr std::uint16_t MENU_END = 0x0080;

struct MenuTemplate {
  const char* Name;
  const MenuItemTemplate* Items;
  int Count;
};

struct DialogItemTemplate {
  const char* ClassName;  // "button", "edit", "static" or "scrollbar"
  const char* Text;       // "" when none; for an icon the icon resource's name
  std::int16_t Id;        // -1 for controls without an id
  std::int16_t X, Y, Width, Height;
  std::uint32_t Style;  // WS_ and class styles
};

struct DialogTemplate {
  const char* Name;
  const char* Caption;
  std::int16_t X, Y, Width, Height;
  std::uint32_t Style;
  const DialogItemTemplate* Items;  // in template order
  int Count;
};

// Keyboard shortcuts of a menu's commands, in an accelerator table of the menu's name. The
// keys are shown beside the items and choose them as a click would (a grayed item not).
struct AcceleratorTemplate {
  std::uint16_t Id;  // command number of the menu item
  const char* Key;   // "Ctrl+O", "Ctrl+Shift+O", "F1"
};

struct AcceleratorTable {
  const char* Name;
  const AcceleratorTemplate* Items;
  int Count;
};

// An icon picture: Width x Height pixels, 0xAARRGGBB, top row first.
struct IconImage {
  const char* Name;
  int Width, Height;
  const std::uint32_t* Pixels;
};

// nullptr when there is no resource of that name (names compare case-insensitively).
const MenuTemplate* FindMenuTemplate(const char* name);
const DialogTemplate* FindDialogTemplate(const char* name);
const IconImage* FindIcon(const char* name);
const AcceleratorTable* FindAcceleratorTable(const char* name);
