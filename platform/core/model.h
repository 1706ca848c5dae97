// The state both backends share: windows, menus, palettes, device contexts, the posted queue and
// the cursor. Every handle the program holds is a number into these tables.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/paint.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace pcore {

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

struct ScrollBar {
  int position = 0;
  int minimum = 0;
  int maximum = 100;
};

enum class Kind { Main, Dialog, Control };

struct Window {
  Kind kind = Kind::Main;
  WORD handle = 0;
  std::string text;
  DWORD style = 0;
  void* backend = nullptr;  // the backend's widget

  // Main window.
  WindowProcedure procedure = nullptr;
  UINT classStyle = 0;
  HICON icon = nullptr;
  HMENU menu = nullptr;
  ScrollBar horizontal, vertical;
  int clientWidth = 0, clientHeight = 0;
  bool invalid = false, erase = false;
  std::vector<Rgb> pixels;                    // client area, top row first
  int pendingWidth = -1, pendingHeight = -1;  // a resize to deliver from the message loop
  bool acceptsFiles = false;                  // DragAcceptFiles

  // Dialog.
  const DialogTemplate* dialogTemplate = nullptr;
  DialogProcedure dialogProcedure = nullptr;
  WORD owner = 0;
  std::vector<WORD> controls;  // template order
  bool ended = false;
  bool modeless = false;  // CreateDialog
  int result = 0;
  WORD focus = 0;

  // Control of a dialog.
  WORD parent = 0;
  int id = 0;
  const DialogItemTemplate* item = nullptr;
  bool checked = false;
  ScrollBar bar;
};

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  HMENU popup = nullptr;
  void* backend = nullptr;  // the backend's action or menu
};

struct Menu {
  std::string name;  // the template's, for a menu bar loaded by name
  std::vector<MenuItem> items;
  void* backend = nullptr;
};

struct WindowClass {
  WNDCLASS info;
  std::string menuName;
};

struct Palette {
  std::vector<PALETTEENTRY> entries;
};

struct DeviceContext {
  WORD window = 0;
  HPALETTE palette = nullptr;
  bool realized = false;
  bool painting = false;
};

struct State {
  std::map<std::string, WindowClass> classes;
  std::map<WORD, std::unique_ptr<Window>> windows;
  WORD nextWindow = 1;
  std::vector<std::unique_ptr<Menu>> menus;
  std::map<std::uintptr_t, Palette> palettes;
  std::uintptr_t nextPalette = 1;
  std::map<std::uintptr_t, DeviceContext> dcs;
  std::uintptr_t nextDc = 1;
  std::deque<MSG> posted;
  bool quit = false;
  int exitCode = 0;
  HCURSOR cursor = nullptr;
  WORD focus = 0;
  int procInstancesMade = 0, procInstancesFreed = 0, failProcInstances = 0;
  std::map<WORD, std::vector<std::string>> drops;  // dropped paths until DragFinish
  WORD nextDrop = 1;
};

State& S();
// Drops every window, menu, palette and queued message (tests start afresh).
void ResetState();

Window* FindWindow(HWND window);
Window* FindWindow(WORD handle);
Window& NewWindow(Kind kind);
void RemoveWindow(WORD handle);
// The one main window, or nullptr.
Window* MainWindow();
HWND Handle(const Window& window);

Menu* FindMenu(HMENU menu);
HMENU NewMenu();
// The item with that command number anywhere in the menu and its popups, or by position.
MenuItem* FindMenuItem(HMENU menu, UINT item, UINT flags);
HMENU BuildMenu(const MenuTemplate& menuTemplate);

// Cursor handles of the standard cursors and their names.
HCURSOR StandardCursor(const char* name);
const char* CursorName(HCURSOR cursor);

std::string MenuStateWord(UINT flags);

// Fills the client framebuffer with the class background.
void EraseClient(Window& window);
// Ends a dialog's life: the transcript's "enddialog", the backend's widget, its windows.
void RemoveDialog(Window& dialog);
// Files dropped on window: posts WM_DROPFILES when the window accepts them (true then).
bool DropFiles(Window& window, const std::vector<std::string>& paths);
void ResizeClient(Window& window, int width, int height);
inline constexpr Rgb WINDOW_COLOR{255, 255, 255};

}  // namespace pcore
