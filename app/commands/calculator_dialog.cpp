/*
 * Runs the viewpoint calculator as a modal dialog that stays open between calculations, until
 * Cancel. OK reads the input fields afresh, passes them to CalculateViewpoint and writes the eye
 * coordinates back as labels. No values are kept outside the dialog's own controls.
 */
#include "anaglyph/viewpoint.h"
#include "app/commands/commands.h"
#include "app/commands/program.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "res/dialog_ids.h"

namespace {

float ReadField(HWND dialog, int id) {
  char text[VIEWPOINT_FIELD_SIZE];
  // A blank field leaves an empty text, which ReadViewpointNumber turns into 0.
  GetDlgItemText(dialog, id, text, sizeof text);
  return ReadViewpointNumber(text);
}

void Calculate(HWND dialog) {
  ViewpointInput input{};
  input.CameraX = ReadField(dialog, IDC_CALC_CAMERA_X);
  input.CameraY = ReadField(dialog, IDC_CALC_CAMERA_Y);
  input.CameraZ = ReadField(dialog, IDC_CALC_CAMERA_Z);
  input.FocusX = ReadField(dialog, IDC_CALC_FOCUS_X);
  input.FocusZ = ReadField(dialog, IDC_CALC_FOCUS_Z);
  input.Distance = ReadField(dialog, IDC_CALC_DISTANCE);
  input.Angle = ReadField(dialog, IDC_CALC_ANGLE);

  ViewpointEyes eyes{};
  if (!CalculateViewpoint(input, eyes)) {
    // The six result ids must be consecutive: left X, Y, Z, then right X, Y, Z. All are
    // overwritten, so no earlier result stays visible.
    for (int id = IDC_CALC_LEFT_X; id < IDC_CALC_LEFT_X + 6; ++id) {
      SetDlgItemText(dialog, id, VIEWPOINT_UNDEFINED);
    }
    return;
  }
  const float values[6] = {eyes.LeftX,  eyes.LeftY,  eyes.LeftZ,
                           eyes.RightX, eyes.RightY, eyes.RightZ};
  const char axes[3] = {'X', 'Y', 'Z'};
  for (int i = 0; i < 6; ++i) {
    // i = 4 takes axes[1], 'Y', and values[4], RightY.
    SetDlgItemText(dialog, IDC_CALC_LEFT_X + i, ViewpointLabel(axes[i % 3], values[i]).c_str());
  }
}

}  // namespace

BOOL CALCDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      // The cast drops fractions: 2.0 shows as 2, but a default of 2.5 would also show as 2.
      SetDlgItemInt(dialog, IDC_CALC_DISTANCE, static_cast<UINT>(DEFAULT_FOCUS_DISTANCE), TRUE);
      SetDlgItemInt(dialog, IDC_CALC_ANGLE, static_cast<UINT>(DEFAULT_CONVERGENCE_ANGLE), TRUE);
      for (int id = IDC_CALC_CAMERA_X; id <= IDC_CALC_FOCUS_Z; ++id)
        SetDlgItemInt(dialog, id, 0, TRUE);
      return FALSE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        Calculate(dialog);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

LRESULT CalculatorCommand(HWND window) {
  FARPROC procedure = MakeProcInstance(CALCDLGPROC, ProgramInstance);
  if (procedure == nullptr) return 0;
  DialogBox(ProgramInstance, "CalcDlgBox", window, procedure);
  FreeProcInstance(procedure);
  return 0;
}
