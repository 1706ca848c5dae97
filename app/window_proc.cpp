/*
 * Routes the main window's messages: the calibration handler sees each one first, then the window
 * procedure answers it, passes menu commands to the command switch, or leaves it to DefWindowProc.
 * Creation measures the display's colour depth and resets the view and the shared flags before it
 * sizes the view. AnaglyphUnsaved is updated here after generation, and both Exit and WM_CLOSE ask
 * AnaglyphMayGo before the program ends.
 */
#include "app/commands/commands.h"
#include "app/commands/live_preview.h"
#include "app/commands/remembered_places.h"
#include "app/frame.h"
#include "display/view.h"
#include "image/image_store.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "res/menu_ids.h"

namespace {

LRESULT CreateMainWindow(HWND window) {
  // Captions of the About box's time already go to this window.
  MainWindow = window;
  HDC dc = GetDC(window);
  // Planes times bits per plane gives the depth: 4 planes of 1 bit make 4, which is refused below;
  // 1 plane of 16 bits makes 16, which is raised to 24.
  DisplayBits = static_cast<std::int16_t>(GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL));
  ReleaseDC(window, dc);
  // 16 bits and more show images without colour reduction.
  if (DisplayBits >= 16) DisplayBits = 24;
  // Creation still answers 0 here, so the window exists until the posted quit message ends the
  // loop; the setup below is skipped.
  if (DisplayBits < 8) {
    MessageBox(window, "This program requires 256 color display!", "Error", MB_OK | MB_ICONHAND);
    WinHelp(window, HELP_FILE_NAME, HELP_QUIT, 0);
    PostQuitMessage(0);
    return 0;
  }
  ResetViewScale();
  AnaglyphUnsaved = false;
  LivePreviewOn = false;
  // The glasses' leaks are the one thing kept from the last run.
  RestoreGhostLeaks();
  ShowRecentFiles(window);
  // The box is modal, so the sizing after it waits until it closes.
  ShowAboutBox(window);
  ViewSize(window);
  // Pictures dropped on the window open as the Open command opens them.
  DragAcceptFiles(window, TRUE);
  return 0;
}

// Shuts down directly instead of sending WM_CLOSE, so it asks about the anaglyph itself, and only
// after OK.
LRESULT ExitCommand(HWND window) {
  if (MessageBox(window, "Exit Program?", "Exit", MB_OKCANCEL | MB_ICONINFORMATION) == IDOK &&
      AnaglyphMayGo(window, "closing")) {
    ShutdownProgram(window);
  }
  return 0;
}

LRESULT Command(HWND window, UINT message, WPARAM command, LPARAM lParam) {
  switch (command) {
    case IDM_OPEN_LEFT:
      return OpenCommand(window, SLOT_LEFT);
    case IDM_OPEN_RIGHT:
      return OpenCommand(window, SLOT_RIGHT);
    case IDM_OPEN_STEREO:
      return OpenStereoCommand(window);
    case IDM_SAVE:
      return SaveCommand(window);
    case IDM_EXIT:
      return ExitCommand(window);
    case IDM_VIEW_LEFT:
    case IDM_VIEW_RIGHT:
    case IDM_VIEW_ANAGLYPH:
      return ViewCommand(window, message, command, lParam);
    case IDM_ZOOM_IN:
    case IDM_ZOOM_OUT:
    case IDM_ACTUAL_SIZE:
    case IDM_FIT_WINDOW:
      return ViewZoomCommand(window, command);
    case IDM_LIVE_PREVIEW:
      return LivePreviewCommand(window);
    case IDM_SETTINGS:
      return SettingsCommand(window);
    case IDM_MODE:
      return ModeCommand(window);
    case IDM_GENERATE:
      GenerateCommand(window);
      // GenerateCommand sets Loaded to true or false by its result, so a failed run also clears
      // the unsaved mark.
      AnaglyphUnsaved = ImageSlots[SLOT_ANAGLYPH].Loaded;
      return 0;
    case IDM_BATCH:
      return BatchCommand(window);
    case IDM_CALCULATOR:
      return CalculatorCommand(window);
    case IDM_CALIBRATE:
      return CalibrationCommand(window);
    case IDM_HELP_INDEX:
      WinHelp(window, HELP_FILE_NAME, HELP_INDEX, 0);
      return 0;
    case IDM_ABOUT:
      ShowAboutBox(window);
      return 0;
    default:
      // Recent files take RECENT_FILE_COUNT consecutive ids; the id just past them goes to
      // DefWindowProc.
      if (command >= IDM_RECENT_FIRST && command < IDM_RECENT_FIRST + RECENT_FILE_COUNT) {
        return RecentFileCommand(window, command);
      }
      return DefWindowProc(window, message, command, lParam);
  }
}

}  // namespace

LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CalibrationMessage(window, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_CREATE:
      return CreateMainWindow(window);
    case WM_CLOSE:
      // Answering 0 keeps the window open, since DefWindowProc is what destroys it on WM_CLOSE.
      if (!AnaglyphMayGo(window, "closing")) return 0;
      return DefWindowProc(window, message, wParam, lParam);
    case WM_DESTROY:
      ShutdownProgram(window);
      return DefWindowProc(window, message, wParam, lParam);
    case WM_SIZE:
      return ViewSize(window);
    case WM_PAINT:
      return ViewPaint(window);
    case WM_SYSCOLORCHANGE:
      return ViewSysColorChange(window, message, wParam, lParam);
    case WM_COMMAND:
      return Command(window, message, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return ViewScroll(window, message, wParam, lParam);
    case WM_DROPFILES:
      return DropFilesCommand(window, static_cast<HDROP>(wParam));
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}
