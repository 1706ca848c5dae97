// File > "Open Stereo File...": both eyes from one file. An MPO gives its two pictures; any other
// picture holds both views in the layout chosen in the "Stereo Layout" dialog. Both slots are
// then filled as an Open of each would fill them: the same menu states, captions and message.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "app/commands/commands.h"
#include "app/commands/file_dialogs.h"
#include "app/commands/program.h"
#include "app/engine/conversion_steps.h"
#include "app/engine/desktop_formats.h"
#include "app/engine/desktop_stereo_formats.h"
#include "display/quantize.h"
#include "display/view.h"
#include "image/result.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"

namespace {

const char STEREO_DIALOG_FILTER[] =
    "Stereo Files (*.MPO;*.JPS)\0*.MPO;*.JPS\0TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0";

// The buttons in the order of StereoLayout.
constexpr int LAYOUT_BUTTONS[] = {IDC_STEREO_SBSL,  IDC_STEREO_SBSR, IDC_STEREO_SBS2L,
                                  IDC_STEREO_SBS2R, IDC_STEREO_ABL,  IDC_STEREO_ABR,
                                  IDC_STEREO_AB2L,  IDC_STEREO_AB2R};
constexpr int LAYOUT_COUNT = sizeof LAYOUT_BUTTONS / sizeof LAYOUT_BUTTONS[0];

// The layout the dialog shows first and, after Ok, the one chosen.
StereoLayout chosenLayout = StereoLayout::SideBySideLeft;

const ImageFormat& StereoFormatForPath(const std::string& path) {
  std::string unused;
  if (const ImageFormat* format = DesktopStereoFileFormat(path)) return *format;
  return *DesktopFormatForPath(path, unused);
}

void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
}

struct StereoReport {
  HWND Window;
  HCURSOR Previous;
  bool Waiting;
};

void ShowWaitForLoad(void* context) {
  StereoReport& open = *static_cast<StereoReport*>(context);
  // The cursor before the first eye's load is the one to put back.
  if (!open.Waiting) open.Previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  open.Waiting = true;
}

void ShowFailure(void* context, const char* text, const char* /*path*/, std::int16_t result) {
  StereoReport& open = *static_cast<StereoReport*>(context);
  if (open.Waiting) SetCursor(open.Previous);
  open.Waiting = false;
  MessageBox(open.Window, WithCause(text, result, ImageSlots[CurrentSlot].Descriptor.Width).c_str(),
             "Error", MB_OK | MB_ICONHAND);
}

// Both eyes' slots emptied and their menu items grayed, as an Open of each does before loading.
void EmptyEyes(HWND window) {
  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, IDM_SAVE, MF_BYCOMMAND | MF_GRAYED);
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    CurrentSlot = slot;
    FreeSlot();
    ImageSlots[slot].Loaded = false;
    EnableMenuItem(menu, IDM_VIEW_LEFT + slot, MF_BYCOMMAND | MF_GRAYED);
  }
  EnableMenuItem(menu, IDM_VIEW_ANAGLYPH, MF_BYCOMMAND | MF_GRAYED);
  for (UINT item : {IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH}) {
    CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
  }
  EnableMenuItem(menu, IDM_GENERATE, MF_BYCOMMAND | MF_GRAYED);
  Repaint(window);
  ScrollPosY = 0;
  ScrollPosX = 0;
}

void LoadBothEyes(HWND window, const char* path, const StereoLayout* layout) {
  StereoReport open{window, nullptr, false};
  ConversionReport report{};
  report.Context = &open;
  report.Failure = ShowFailure;
  report.LoadStarts = ShowWaitForLoad;
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    std::snprintf(ImageSlots[slot].Path, PATH_SIZE, "%s", path);
  }
  if (OpenStereo(path, StereoFormatForPath(path), layout, report) != IMG_OK) return;
  if (DisplayBits < 24) {
    for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
      CurrentSlot = slot;
      ImageDescriptor& descriptor = ImageSlots[slot].Descriptor;
      std::int16_t colors = DisplayColorRequest();
      if (QuantizeImage(descriptor.Width, descriptor.Height, colors, descriptor.Palette, GetRow) !=
          IMG_OK) {
        MessageBox(window, "Error quantizing image", "Error", MB_OK | MB_ICONHAND);
      }
    }
  }
  if (open.Waiting) SetCursor(open.Previous);
  Repaint(window);
  ImageSlots[SLOT_LEFT].Loaded = true;
  ImageSlots[SLOT_RIGHT].Loaded = true;
  MessageBox(window, "Image read successfully", "Open Image", MB_OK | MB_ICONINFORMATION);
  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, IDM_VIEW_LEFT, MF_BYCOMMAND | MF_ENABLED);
  EnableMenuItem(menu, IDM_VIEW_RIGHT, MF_BYCOMMAND | MF_ENABLED);
  EnableMenuItem(menu, IDM_GENERATE, MF_BYCOMMAND | MF_ENABLED);
}

}  // namespace

StereoLayout PreselectedStereoLayout(const char* path) {
  const ImageFormat& format = StereoFormatForPath(path);
  return format.OwnLayout != nullptr ? *format.OwnLayout : StereoLayout::SideBySideLeft;
}

BOOL STEREODLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      CheckRadioButton(dialog, LAYOUT_BUTTONS[0], LAYOUT_BUTTONS[LAYOUT_COUNT - 1],
                       LAYOUT_BUTTONS[static_cast<int>(chosenLayout)]);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        for (int i = 0; i < LAYOUT_COUNT; ++i) {
          if (IsDlgButtonChecked(dialog, LAYOUT_BUTTONS[i]) == BST_CHECKED) {
            chosenLayout = static_cast<StereoLayout>(i);
          }
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

LRESULT OpenChosenStereoFile(HWND window, const char* path, const StereoLayout* layout) {
  EmptyEyes(window);
  LoadBothEyes(window, path, layout);
  CurrentSlot = SLOT_RIGHT;
  SetViewScrollRanges(window);
  SetWindowText(window, MAIN_WINDOW_TITLE);
  return 0;
}

LRESULT OpenStereoCommand(HWND window) {
  OPENFILENAME request = FileDialogRequest(window, false);
  request.lpstrTitle = "Open Stereo File";
  request.lpstrFilter = STEREO_DIALOG_FILTER;
  request.nFilterIndex = 1;
  if (GetOpenFileName(&request) == 0) {
    SetWindowText(window, MAIN_WINDOW_TITLE);
    return 0;
  }
  char chosen[PATH_SIZE];
  std::snprintf(chosen, sizeof chosen, "%s", request.lpstrFile);
  if (StereoFormatForPath(chosen).ReadSecondInfo != nullptr) {
    return OpenChosenStereoFile(window, chosen, nullptr);
  }
  chosenLayout = PreselectedStereoLayout(chosen);
  FARPROC procedure = MakeProcInstance(STEREODLGPROC, ProgramInstance);
  if (procedure == nullptr) return 0;
  const int answer = DialogBox(ProgramInstance, "StereoLayoutDlgBox", window, procedure);
  FreeProcInstance(procedure);
  if (answer != IDOK) {
    SetWindowText(window, MAIN_WINDOW_TITLE);
    return 0;
  }
  const StereoLayout layout = chosenLayout;
  return OpenChosenStereoFile(window, chosen, &layout);
}
