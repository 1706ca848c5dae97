// The "Anaglyph Mode" dialog: the mode and the glasses, and the framing (framing_controls.cpp).
// Grey is the grey rule, whose masks, weights, intensities and offset stay in the "Conversion
// Settings" dialog; choosing it here with glasses gives the masks of those glasses.
#include "anaglyph/modes.h"
#include "anaglyph/settings.h"
#include "app/commands/commands.h"
#include "app/commands/framing_controls.h"
#include "app/commands/program.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/dialog_ids.h"

namespace {

// By MODE_ and GLASSES_ number.
constexpr int MODE_BUTTONS[] = {IDC_MODE_GRAY, IDC_MODE_HALF_COLOR, IDC_MODE_COLOR,
                                IDC_MODE_DUBOIS};
constexpr int GLASSES_BUTTONS[] = {IDC_MODE_RED_BLUE, IDC_MODE_RED_GREEN, IDC_MODE_RED_CYAN,
                                   IDC_MODE_GREEN_MAGENTA, IDC_MODE_AMBER_BLUE};
constexpr int MODE_BUTTON_COUNT = 4;

// The dialog opened on the grey rule with masks of no glasses (set in the settings dialog), and
// no glasses were chosen since: Ok keeps those masks.
bool keepMasks = false;

template <std::size_t N>
int CheckedIndex(HWND dialog, const int (&buttons)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (IsDlgButtonChecked(dialog, buttons[i]) == BST_CHECKED) return static_cast<int>(i);
  }
  return -1;
}

bool ModeExists(int mode, int glasses) {
  AnaglyphMatrix unused;
  return mode == MODE_GRAY || NamedModeMatrix(static_cast<std::uint8_t>(mode),
                                              static_cast<std::uint8_t>(glasses), unused);
}

// Greys the modes the glasses do not have; a chosen one of them gives way to Grey.
void ShowModesFor(HWND dialog, int glasses) {
  const int chosen = CheckedIndex(dialog, MODE_BUTTONS);
  for (int mode = 0; mode < MODE_BUTTON_COUNT; ++mode) {
    EnableWindow(GetDlgItem(dialog, MODE_BUTTONS[mode]), ModeExists(mode, glasses));
  }
  if (chosen >= 0 && !ModeExists(chosen, glasses)) {
    CheckRadioButton(dialog, IDC_MODE_GRAY, IDC_MODE_DUBOIS, IDC_MODE_GRAY);
  }
}

// The glasses whose masks the grey rule has now, or -1.
int GlassesOfMasks() {
  for (int glasses = 0; glasses < GLASSES_COUNT; ++glasses) {
    std::uint8_t left = 0, right = 0;
    GlassesMasks(static_cast<std::uint8_t>(glasses), left, right);
    if (left == ConversionSettings.LeftMask && right == ConversionSettings.RightMask) {
      return glasses;
    }
  }
  return -1;
}

void ShowMode(HWND dialog) {
  const ModeSettingsRecord& m = ModeSettings;
  int glasses = m.Glasses < GLASSES_COUNT ? m.Glasses : GLASSES_RED_BLUE;
  keepMasks = false;
  if (m.Mode == MODE_GRAY) {
    const int ofMasks = GlassesOfMasks();
    if (ofMasks >= 0) {
      glasses = ofMasks;
    } else {
      keepMasks = true;
    }
  }
  // A matrix of one's own (orvanel-cli's) has no button: none is marked, and Ok keeps it.
  if (m.Mode < MODE_BUTTON_COUNT) {
    CheckRadioButton(dialog, IDC_MODE_GRAY, IDC_MODE_DUBOIS, MODE_BUTTONS[m.Mode]);
  }
  CheckRadioButton(dialog, IDC_MODE_RED_BLUE, IDC_MODE_AMBER_BLUE, GLASSES_BUTTONS[glasses]);
  ShowModesFor(dialog, glasses);
  SetFocus(GetDlgItem(dialog, IDOK));
}

void StoreMode(HWND dialog) {
  const int mode = CheckedIndex(dialog, MODE_BUTTONS);
  const int glasses = CheckedIndex(dialog, GLASSES_BUTTONS);
  ModeSettingsRecord& m = ModeSettings;
  if (glasses >= 0) m.Glasses = static_cast<std::uint8_t>(glasses);
  if (mode < 0) return;
  m.Mode = static_cast<std::uint8_t>(mode);
  if (m.Mode == MODE_GRAY && !keepMasks) {
    GlassesMasks(m.Glasses, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  }
}

}  // namespace

BOOL MODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FramingMessage(dialog, message, wParam, lParam)) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      ShowFraming(dialog);
      ShowMode(dialog);
      return FALSE;  // the focus is placed already
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
          StoreMode(dialog);
          StoreFraming(dialog);
          EndDialog(dialog, 0);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          for (int glasses = 0; glasses < GLASSES_COUNT; ++glasses) {
            if (static_cast<int>(wParam) == GLASSES_BUTTONS[glasses]) {
              keepMasks = false;
              ShowModesFor(dialog, glasses);
            }
          }
          return FALSE;
      }
    default:
      return FALSE;
  }
}

LRESULT ModeCommand(HWND window) {
  FARPROC procedure = MakeProcInstance(MODEDLGPROC, ProgramInstance);
  if (procedure == nullptr) return 0;
  DialogBox(ProgramInstance, "ModeDlgBox", window, procedure);
  FreeProcInstance(procedure);
  return 0;
}
