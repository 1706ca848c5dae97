/*
 * Carries the framing values between FramingSettings and the dialog's controls. ShowFraming fills
 * the controls, FramingMessage keeps the bar, its label and its greying in step while the user
 * works, and StoreFraming reads everything back. In between, the scroll bar's own position holds
 * the shift, and the record is not touched until StoreFraming runs.
 */
#include "app/commands/framing_controls.h"

#include <cstdio>

#include "anaglyph/framing.h"
#include "app/commands/dialog_bars.h"
#include "app/engine/anaglyph_settings.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/scroll.h"
#include "platform/window.h"
#include "res/dialog_ids.h"

namespace {

// The offset bar's range and steps.
constexpr int SHIFT_MIN = -50;
constexpr int SHIFT_MAX = 50;

void ShowShift(HWND dialog, int shift) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d", shift);
  SetDlgItemText(dialog, IDC_MODE_VSHIFT_LABEL, text);
  SetScrollPos(GetDlgItem(dialog, IDC_MODE_VSHIFT), SB_CTL, shift, TRUE);
}

// The found shift replaces the bar's while Align is marked.
void ShowAlign(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, IDC_MODE_VSHIFT),
               IsDlgButtonChecked(dialog, IDC_MODE_ALIGN) != BST_CHECKED);
}

void Scroll(HWND dialog, WPARAM code, LPARAM lParam) {
  HWND bar = GetDlgItem(dialog, IDC_MODE_VSHIFT);
  const int position = SteppedBarPosition(bar, code, lParam, SHIFT_MIN, SHIFT_MAX);
  ShowShift(dialog, position);
}

}  // namespace

void ShowFraming(HWND dialog) {
  const FramingSettingsRecord& f = FramingSettings;
  // The range goes first, since a scroll bar keeps its position within the range it has at that
  // moment.
  SetScrollRange(GetDlgItem(dialog, IDC_MODE_VSHIFT), SB_CTL, SHIFT_MIN, SHIFT_MAX, FALSE);
  // A record may hold a shift the bar cannot show: 80 appears as 50, and StoreFraming then stores
  // 50.
  int shift = f.VerticalShift;
  if (shift < SHIFT_MIN) shift = SHIFT_MIN;
  if (shift > SHIFT_MAX) shift = SHIFT_MAX;
  ShowShift(dialog, shift);
  CheckRadioButton(dialog, IDC_MODE_FIT_TOP_LEFT, IDC_MODE_FIT_CENTER,
                   f.Fit == FIT_CENTER ? IDC_MODE_FIT_CENTER : IDC_MODE_FIT_TOP_LEFT);
  CheckDlgButton(dialog, IDC_MODE_CROP, f.Crop != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_MODE_ALIGN, f.Align != 0 ? BST_CHECKED : BST_UNCHECKED);
  // Reads the Align box, so it has to follow the line that marks it.
  ShowAlign(dialog);
}

void StoreFraming(HWND dialog) {
  FramingSettingsRecord& f = FramingSettings;
  // Read even when Align has greyed the bar, so the manual shift is kept for when Align is
  // cleared.
  f.VerticalShift = GetScrollPos(GetDlgItem(dialog, IDC_MODE_VSHIFT), SB_CTL);
  f.Fit =
      IsDlgButtonChecked(dialog, IDC_MODE_FIT_CENTER) == BST_CHECKED ? FIT_CENTER : FIT_TOP_LEFT;
  f.Crop = IsDlgButtonChecked(dialog, IDC_MODE_CROP) == BST_CHECKED ? 1 : 0;
  f.Align = IsDlgButtonChecked(dialog, IDC_MODE_ALIGN) == BST_CHECKED ? 1 : 0;
}

bool FramingMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL) {
    // The high word of lParam names the bar, the low word carries the thumb position for
    // SteppedBarPosition. For another bar the answer is false, which leaves the message to the
    // caller.
    if (GetDlgCtrlID(WindowFromWord(HIWORD(static_cast<DWORD>(lParam)))) != IDC_MODE_VSHIFT) {
      return false;
    }
    // A greyed bar sends nothing; a backend that still does is not followed.
    if (IsDlgButtonChecked(dialog, IDC_MODE_ALIGN) != BST_CHECKED) Scroll(dialog, wParam, lParam);
    return true;
  }
  if (message == WM_COMMAND && wParam == IDC_MODE_ALIGN) {
    ShowAlign(dialog);
    return true;
  }
  return false;
}
