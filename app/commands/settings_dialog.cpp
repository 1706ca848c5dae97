#include <cstdio>

#include "anaglyph/settings.h"
#include "app/commands/commands.h"
#include "app/frame.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/scroll.h"

namespace {

constexpr int ID_OK = 1;
constexpr int ID_CANCEL = 2;
constexpr int ID_256_COLORS = 101;
constexpr int ID_16M_COLORS = 102;
constexpr int ID_LEFT_RED = 103;    // 103 to 105: left eye red, green, blue
constexpr int ID_RIGHT_RED = 106;   // 106 to 108: right eye
constexpr int ID_OFFSET_BAR = 120;  // the offset scroll bar comes first in the template
constexpr int ID_DEFAULTS = 120;    // so this id reaches the button only as a command
constexpr int ID_OFFSET_LABEL = 119;

struct ScrollSetting {
  int Bar;
  int Label;
  int Minimum;
  int Maximum;
};

// The five percentage bars; the offset bar is handled on its own.
constexpr ScrollSetting PERCENT_BARS[] = {
    {111, 109, 0, 200},  // LeftIntensity
    {112, 110, 0, 200},  // RightIntensity
    {116, 113, 0, 100},  // RedScale
    {117, 114, 0, 100},  // GreenScale
    {118, 115, 0, 100},  // BlueScale
};
constexpr int OFFSET_MIN = -50;
constexpr int OFFSET_MAX = 50;

int PercentValue(int bar) {
  const ConversionSettingsRecord& s = ConversionSettings;
  switch (bar) {
    case 111:
      return s.LeftIntensity;
    case 112:
      return s.RightIntensity;
    case 116:
      return s.RedScale;
    case 117:
      return s.GreenScale;
    default:
      return s.BlueScale;
  }
}

void SetLabel(HWND dialog, int label, int value, bool percent) {
  char text[16];
  std::snprintf(text, sizeof text, percent ? "%3d%%" : "%3d", value);
  SetDlgItemText(dialog, label, text);
}

void ShowBar(HWND dialog, const ScrollSetting& bar, int value, bool percent, bool setRange) {
  SetLabel(dialog, bar.Label, value, percent);
  HWND control = GetDlgItem(dialog, bar.Bar);
  if (setRange) SetScrollRange(control, SB_CTL, bar.Minimum, bar.Maximum, FALSE);
  SetScrollPos(control, SB_CTL, value, TRUE);
}

void ShowButtons(HWND dialog) {
  const ConversionSettingsRecord& s = ConversionSettings;
  CheckRadioButton(dialog, ID_256_COLORS, ID_16M_COLORS, ID_256_COLORS + s.TrueColorOutput);
  for (int bit = 0; bit < 3; ++bit) {
    CheckDlgButton(dialog, ID_LEFT_RED + bit,
                   (s.LeftMask >> bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, ID_RIGHT_RED + bit,
                   (s.RightMask >> bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
  }
}

void ShowOffset(HWND dialog, bool setRange) {
  ShowBar(dialog, {ID_OFFSET_BAR, ID_OFFSET_LABEL, OFFSET_MIN, OFFSET_MAX},
          ConversionSettings.ImageOffset, false, setRange);
}

// Shows the record in the controls; the first time also sets the ranges and the focus.
void ShowSettings(HWND dialog, bool opening) {
  ShowButtons(dialog);
  for (const ScrollSetting& bar : PERCENT_BARS) {
    ShowBar(dialog, bar, PercentValue(bar.Bar), true, opening);
  }
  if (opening) SetFocus(GetDlgItem(dialog, ID_OK));
  // Defaults sets the offset bar's range again, as the opening does.
  ShowOffset(dialog, true);
}

int BarPosition(HWND dialog, int bar) {
  return GetScrollPos(GetDlgItem(dialog, bar), SB_CTL);
}

void StoreSettings(HWND dialog) {
  ConversionSettingsRecord& s = ConversionSettings;
  s.LeftIntensity = static_cast<std::uint8_t>(BarPosition(dialog, 111));
  s.RightIntensity = static_cast<std::uint8_t>(BarPosition(dialog, 112));
  s.RedScale = static_cast<std::uint8_t>(BarPosition(dialog, 116));
  s.GreenScale = static_cast<std::uint8_t>(BarPosition(dialog, 117));
  s.BlueScale = static_cast<std::uint8_t>(BarPosition(dialog, 118));
  s.ImageOffset = static_cast<std::int16_t>(BarPosition(dialog, ID_OFFSET_BAR));
  s.TrueColorOutput = IsDlgButtonChecked(dialog, ID_256_COLORS) == BST_CHECKED ? 0 : 1;
  std::uint8_t left = 0, right = 0;
  for (int bit = 0; bit < 3; ++bit) {
    if (IsDlgButtonChecked(dialog, ID_LEFT_RED + bit) == BST_CHECKED) left |= 1 << bit;
    if (IsDlgButtonChecked(dialog, ID_RIGHT_RED + bit) == BST_CHECKED) right |= 1 << bit;
  }
  s.LeftMask = left;
  s.RightMask = right;
}

void Scroll(HWND dialog, WPARAM code, LPARAM lParam) {
  HWND bar = WindowFromWord(HIWORD(static_cast<DWORD>(lParam)));
  const int id = GetDlgCtrlID(bar);
  int minimum = 0, maximum = 100;
  if (id == 111 || id == 112) maximum = 200;
  if (id == ID_OFFSET_BAR) minimum = OFFSET_MIN, maximum = OFFSET_MAX;

  int position = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINELEFT:
      position -= 1;
      break;
    case SB_LINERIGHT:
      position += 1;
      break;
    case SB_PAGELEFT:
      position -= 10;
      break;
    case SB_PAGERIGHT:
      position += 10;
      break;
    case SB_THUMBPOSITION:
      position = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam)));
      break;
    case SB_LEFT:
      position = minimum;
      break;
    default:  // SB_THUMBTRACK, SB_RIGHT, SB_ENDSCROLL: the label follows a drag on release
      break;
  }
  if (position < minimum) position = minimum;
  if (position > maximum) position = maximum;
  SetScrollPos(bar, SB_CTL, position, TRUE);

  if (id == ID_OFFSET_BAR) {
    SetLabel(dialog, ID_OFFSET_LABEL, position, false);
    return;
  }
  for (const ScrollSetting& setting : PERCENT_BARS) {
    if (setting.Bar == id) SetLabel(dialog, setting.Label, position, true);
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
      return FALSE;
    case WM_COMMAND:
      switch (wParam) {
        case ID_OK:
          StoreSettings(dialog);
          EndDialog(dialog, 0);
          return TRUE;
        case ID_CANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case ID_DEFAULTS:
          // Written at once: a later Cancel keeps the defaults.
          ResetConversionSettings();
          ShowSettings(dialog, false);
          return FALSE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

LRESULT SettingsCommand(HWND window) {
  FARPROC procedure = MakeProcInstance(SETTINGSDLGPROC, ProgramInstance);
  if (procedure == nullptr) return 0;
  DialogBox(ProgramInstance, "SettingsDlgBox", window, procedure);
  FreeProcInstance(procedure);
  return 0;
}
