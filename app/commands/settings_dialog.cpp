/*
 * Edits the global ConversionSettings in a modal dialog with a live preview. The controls are
 * filled from the record on opening and hold the pending values from then on; StoreSettings copies
 * them back, on OK directly and otherwise as the function handed to ShowLivePreview. Each way out
 * closes the dialog first and then ends the preview, telling it whether the settings were
 * accepted.
 */
#include <cstdio>

#include "app/commands/commands.h"
#include "app/commands/dialog_bars.h"
#include "app/commands/live_preview.h"
#include "app/commands/program.h"
#include "app/engine/anaglyph_settings.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/scroll.h"
#include "res/dialog_ids.h"

namespace {

// The five percentage bars: each with its label, its range and the setting it shows. The offset
// bar is handled on its own.
struct ScrollSetting {
  int Bar;
  int Label;
  int Minimum;
  int Maximum;
  // A pointer to member lets one table serve both showing and storing. The field is a single byte,
  // so a Maximum above 255 would not survive StoreSettings.
  std::uint8_t ConversionSettingsRecord::*Value;
};
constexpr ScrollSetting PERCENT_BARS[] = {
    {IDC_SETTINGS_LEFT_INTENSITY, IDC_SETTINGS_LEFT_INTENSITY_LABEL, 0, 200,
     &ConversionSettingsRecord::LeftIntensity},
    {IDC_SETTINGS_RIGHT_INTENSITY, IDC_SETTINGS_RIGHT_INTENSITY_LABEL, 0, 200,
     &ConversionSettingsRecord::RightIntensity},
    {IDC_SETTINGS_RED, IDC_SETTINGS_RED_LABEL, 0, 100, &ConversionSettingsRecord::RedScale},
    {IDC_SETTINGS_GREEN, IDC_SETTINGS_GREEN_LABEL, 0, 100, &ConversionSettingsRecord::GreenScale},
    {IDC_SETTINGS_BLUE, IDC_SETTINGS_BLUE_LABEL, 0, 100, &ConversionSettingsRecord::BlueScale},
};
// The offset can be negative and is stored in 16 bits, so it does not fit the table of byte
// settings.
constexpr int OFFSET_MIN = -50;
constexpr int OFFSET_MAX = 50;

// Returns nullptr for an id outside the table, the offset bar's included; Scroll relies on that to
// tell them apart.
const ScrollSetting* PercentBar(int id) {
  for (const ScrollSetting& bar : PERCENT_BARS) {
    if (bar.Bar == id) return &bar;
  }
  return nullptr;
}

void SetLabel(HWND dialog, int label, int value, bool percent) {
  char text[16];
  // Padded to three places: 5 shows as "  5%" in a percentage label, and -50 as "-50" in the
  // offset's.
  std::snprintf(text, sizeof text, percent ? "%3d%%" : "%3d", value);
  SetDlgItemText(dialog, label, text);
}

void ShowBar(HWND dialog, int bar, int label, int minimum, int maximum, int value, bool percent,
             bool setRange) {
  SetLabel(dialog, label, value, percent);
  HWND control = GetDlgItem(dialog, bar);
  // The range comes before the position, because a position is clamped to the range in force. No
  // redraw is asked for here, as the next call does it.
  if (setRange) SetScrollRange(control, SB_CTL, minimum, maximum, FALSE);
  SetScrollPos(control, SB_CTL, value, TRUE);
}

void ShowButtons(HWND dialog) {
  const ConversionSettingsRecord& s = ConversionSettings;
  // TrueColorOutput is added to the first button's id: 0 checks 256 colours, 1 checks 16M. This
  // needs the two ids to be consecutive.
  CheckRadioButton(dialog, IDC_SETTINGS_256_COLORS, IDC_SETTINGS_16M_COLORS,
                   IDC_SETTINGS_256_COLORS + s.TrueColorOutput);
  // Bit 0 is the red box and the next two ids are bits 1 and 2, so each eye's three ids have to be
  // consecutive. A mask of 5 checks the first and third boxes.
  for (int bit = 0; bit < 3; ++bit) {
    CheckDlgButton(dialog, IDC_SETTINGS_LEFT_RED + bit,
                   (s.LeftMask >> bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SETTINGS_RIGHT_RED + bit,
                   (s.RightMask >> bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
  }
}

void ShowOffset(HWND dialog, bool setRange) {
  ShowBar(dialog, IDC_SETTINGS_OFFSET, IDC_SETTINGS_OFFSET_LABEL, OFFSET_MIN, OFFSET_MAX,
          ConversionSettings.ImageOffset, false, setRange);
}

// Shows the record in the controls; the first time also sets the ranges and the focus.
void ShowSettings(HWND dialog, bool opening) {
  ShowButtons(dialog);
  for (const ScrollSetting& bar : PERCENT_BARS) {
    ShowBar(dialog, bar.Bar, bar.Label, bar.Minimum, bar.Maximum, ConversionSettings.*bar.Value,
            true, opening);
  }
  if (opening) SetFocus(GetDlgItem(dialog, IDOK));
  // Defaults sets the offset bar's range again, as the opening does.
  ShowOffset(dialog, true);
}

int BarPosition(HWND dialog, int bar) {
  return GetScrollPos(GetDlgItem(dialog, bar), SB_CTL);
}

void StoreSettings(HWND dialog) {
  ConversionSettingsRecord& s = ConversionSettings;
  for (const ScrollSetting& bar : PERCENT_BARS) {
    // The bar itself holds the pending value, and its range of at most 0 to 200 fits the byte.
    s.*bar.Value = static_cast<std::uint8_t>(BarPosition(dialog, bar.Bar));
  }
  s.ImageOffset = static_cast<std::int16_t>(BarPosition(dialog, IDC_SETTINGS_OFFSET));
  s.TrueColorOutput = IsDlgButtonChecked(dialog, IDC_SETTINGS_256_COLORS) == BST_CHECKED ? 0 : 1;
  // The reverse of ShowButtons: the first and third boxes checked give 1 | 4 = 5.
  std::uint8_t left = 0, right = 0;
  for (int bit = 0; bit < 3; ++bit) {
    if (IsDlgButtonChecked(dialog, IDC_SETTINGS_LEFT_RED + bit) == BST_CHECKED) left |= 1 << bit;
    if (IsDlgButtonChecked(dialog, IDC_SETTINGS_RIGHT_RED + bit) == BST_CHECKED) right |= 1 << bit;
  }
  s.LeftMask = left;
  s.RightMask = right;
}

void Scroll(HWND dialog, WPARAM code, LPARAM lParam) {
  // The bar's handle arrives as the high word of lParam, so it is turned back into a window first.
  HWND bar = WindowFromWord(HIWORD(static_cast<DWORD>(lParam)));
  const int id = GetDlgCtrlID(bar);
  const ScrollSetting* percent = PercentBar(id);
  int minimum = OFFSET_MIN, maximum = OFFSET_MAX;
  if (percent != nullptr) minimum = percent->Minimum, maximum = percent->Maximum;

  const int position = SteppedBarPosition(bar, code, lParam, minimum, maximum);
  // A scroll bar control does not move its own thumb. The position also has to be set before the
  // preview, since StoreSettings reads it from the bar.
  SetScrollPos(bar, SB_CTL, position, TRUE);

  if (percent != nullptr) {
    SetLabel(dialog, percent->Label, position, true);
  } else if (id == IDC_SETTINGS_OFFSET) {
    SetLabel(dialog, IDC_SETTINGS_OFFSET_LABEL, position, false);
  }
}

}  // namespace

BOOL SETTINGSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      ShowSettings(dialog, true);
      return FALSE;  // the focus is placed already
    case WM_HSCROLL:
      Scroll(dialog, wParam, lParam);
      ShowLivePreview(dialog, StoreSettings);
      return FALSE;
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
          // Reads the controls, so it has to run before the dialog is ended.
          StoreSettings(dialog);
          EndDialog(dialog, 0);
          // SettingsCommand calls EndLivePreview(false) once more after this, so a second call
          // must not undo the acceptance.
          EndLivePreview(true);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          EndLivePreview(false);
          return TRUE;
        case IDC_SETTINGS_DEFAULTS:
          // Written at once: a later Cancel keeps the defaults.
          ResetConversionSettings();
          // The bars of the table keep the ranges set at opening; only positions, labels and
          // buttons change.
          ShowSettings(dialog, false);
          ShowLivePreview(dialog, StoreSettings);
          return FALSE;
        default:
          // Reached by the check boxes and radio buttons, whose changes show in the preview at
          // once.
          ShowLivePreview(dialog, StoreSettings);
          return FALSE;
      }
    default:
      return FALSE;
  }
}

LRESULT SettingsCommand(HWND window) {
  // The instance has to stay valid while the dialog runs. DialogBox returns only once the dialog
  // has ended, so it can be freed right after.
  FARPROC procedure = MakeProcInstance(SETTINGSDLGPROC, ProgramInstance);
  if (procedure == nullptr) return 0;
  DialogBox(ProgramInstance, "SettingsDlgBox", window, procedure);
  FreeProcInstance(procedure);
  // However the dialog ended, its preview goes with it.
  EndLivePreview(false);
  return 0;
}
