// The "Anaglyph Mode" dialog: the mode and the glasses, and the framing (framing_controls.cpp).
// Grey is the grey rule, whose masks, weights, intensities and offset stay in the "Conversion
// Settings" dialog; choosing it here with glasses gives the masks of those glasses.
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "anaglyph/ghost.h"
#include "anaglyph/modes.h"
#include "app/commands/commands.h"
#include "app/commands/framing_controls.h"
#include "app/commands/live_preview.h"
#include "app/commands/program.h"
#include "app/engine/anaglyph_settings.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/dialog_ids.h"

namespace {

// The leaks of the glasses in the fields, shortest form ("4.5").
void ShowLeaks(HWND dialog, const GhostSettingsRecord& leaks) {
  for (auto [id, value] : {std::pair{IDC_MODE_GHOST_LEFT, leaks.LeftLeak},
                           std::pair{IDC_MODE_GHOST_RIGHT, leaks.RightLeak}}) {
    char text[32];
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    SetDlgItemText(dialog, id, text);
  }
}

// The fields as leaks of 0 to 50 percent; false when one is not such a number.
bool ReadLeaks(HWND dialog, GhostSettingsRecord& leaks) {
  double values[2];
  const int ids[2] = {IDC_MODE_GHOST_LEFT, IDC_MODE_GHOST_RIGHT};
  for (int i = 0; i < 2; ++i) {
    char text[32] = {};
    GetDlgItemText(dialog, ids[i], text, sizeof text);
    const char* first = text;
    const char* last = text + std::strlen(text);
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    const auto parsed = std::from_chars(first, last, values[i]);
    if (first == last || parsed.ptr != last || !(values[i] >= 0 && values[i] <= GHOST_LEAK_LIMIT)) {
      return false;
    }
  }
  leaks = {values[0], values[1]};
  return true;
}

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

// The code whose matrices the record holds, or nullptr.
const ModeCode* CodeOfMatrix(const ModeSettingsRecord& m) {
  if (m.Mode != MODE_MATRIX) return nullptr;
  for (const ModeCode& code : ModeCodes) {
    if (std::memcmp(&code.Matrix, &m.Matrix, sizeof m.Matrix) == 0) return &code;
  }
  return nullptr;
}

// The code field: true with code nullptr when empty, false when it holds no code.
bool ReadCode(HWND dialog, const ModeCode*& code, std::string& typed) {
  char text[32] = {};
  GetDlgItemText(dialog, IDC_MODE_CODE, text, sizeof text);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != ' ') typed += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  }
  code = typed.empty() ? nullptr : FindModeCode(typed.c_str());
  return typed.empty() || code != nullptr;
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
  if (const ModeCode* code = CodeOfMatrix(m)) SetDlgItemText(dialog, IDC_MODE_CODE, code->Code);
  ShowLeaks(dialog, GhostSettings);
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

// A mode code names its glasses and matrices, as orvanel-cli's --mode takes it; without one the
// dialog's own choices are stored. The framing is stored either way.
void StoreChoice(HWND dialog, const ModeCode* code) {
  if (code != nullptr) {
    ModeSettings.Mode = MODE_MATRIX;
    ModeSettings.Glasses = code->Glasses;
    ModeSettings.Matrix = code->Matrix;
  } else {
    StoreMode(dialog);
  }
  StoreFraming(dialog);
}

// What Ok would store, for the live preview: the records get the dialog's values as far as they
// are valid.
void StoreForPreview(HWND dialog) {
  const ModeCode* code = nullptr;
  std::string typed;
  StoreChoice(dialog, ReadCode(dialog, code, typed) ? code : nullptr);
  GhostSettingsRecord leaks;
  if (ReadLeaks(dialog, leaks)) GhostSettings = leaks;
}

}  // namespace

BOOL MODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FramingMessage(dialog, message, wParam, lParam)) {
    ShowLivePreview(dialog, StoreForPreview);
    return FALSE;
  }
  switch (message) {
    case WM_INITDIALOG:
      ShowFraming(dialog);
      ShowMode(dialog);
      return FALSE;  // the focus is placed already
    case WM_COMMAND:
      switch (wParam) {
        case IDOK: {
          GhostSettingsRecord leaks;
          if (!ReadLeaks(dialog, leaks)) {
            MessageBox(dialog, "The leaks are percentages of 0 to 50.", "Anaglyph Mode",
                       MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
          }
          const ModeCode* code = nullptr;
          std::string typed;
          if (!ReadCode(dialog, code, typed)) {
            std::string codes;
            for (const ModeCode& known : ModeCodes) codes += std::string(" ") + known.Code;
            const std::string text = typed + " is no mode code; the codes are" + codes + ".";
            MessageBox(dialog, text.c_str(), "Anaglyph Mode", MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
          }
          StoreChoice(dialog, code);
          // The leaks belong to the glasses: the session's, and kept for the next start.
          GhostSettings = leaks;
          GhostSettingsRecord kept{0, 0};
          LoadGhostLeaks(ModeSettings.Glasses, kept);
          if (kept.LeftLeak != leaks.LeftLeak || kept.RightLeak != leaks.RightLeak) {
            StoreGhostLeaks(ModeSettings.Glasses, leaks);
          }
          EndDialog(dialog, 0);
          EndLivePreview(true);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, 0);
          EndLivePreview(false);
          return TRUE;
        default:
          // A button chosen takes the place of a code.
          for (int button : MODE_BUTTONS) {
            if (static_cast<int>(wParam) == button) SetDlgItemText(dialog, IDC_MODE_CODE, "");
          }
          for (int button : GLASSES_BUTTONS) {
            if (static_cast<int>(wParam) == button) SetDlgItemText(dialog, IDC_MODE_CODE, "");
          }
          for (int glasses = 0; glasses < GLASSES_COUNT; ++glasses) {
            if (static_cast<int>(wParam) == GLASSES_BUTTONS[glasses]) {
              keepMasks = false;
              ShowModesFor(dialog, glasses);
              // Other glasses, their own leaks.
              GhostSettingsRecord leaks{0, 0};
              LoadGhostLeaks(static_cast<std::uint8_t>(glasses), leaks);
              ShowLeaks(dialog, leaks);
            }
          }
          ShowLivePreview(dialog, StoreForPreview);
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
  // However the dialog ended, its preview goes with it.
  EndLivePreview(false);
  return 0;
}
