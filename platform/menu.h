// Menus: the main window's menu bar from a menu resource, item states by command number.
#pragma once

#include "platform/types.h"

// Item state flags. EnableMenuItem and CheckMenuItem answer the previous state of the flag they
// change, or -1 when the item does not exist.
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HMENU GetMenu(HWND window);
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The item's flags exactly as last set (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR,
// MF_POPUP), or 0xFFFF when the item does not exist.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// Changing the structure. InsertMenu puts an item (MF_SEPARATOR for a line, with an id of its own
// so that it can be found again) before position (MF_BYPOSITION, the end when past it) or before
// the item of that command (searched in the popups too); DeleteMenu removes the item at that
// position or of that command. FALSE when there is no such place. DrawMenuBar shows the changes.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
void DrawMenuBar(HWND window);

// Reading the structure back (tests, help): count of items, the popup at a position, an item's
// command number (0xFFFF for a popup or separator), its text with the & mnemonics.
int GetMenuItemCount(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
