#include "app/commands/commands.h"
#include "app/core/viewpoint.h"
#include "app/frame.h"
#include "platform/dialog.h"
#include "platform/messages.h"

namespace {

constexpr int ID_CALCULATE = 1;
constexpr int ID_EXIT = 2;
constexpr int ID_DISTANCE = 101;
constexpr int ID_ANGLE = 102;
constexpr int ID_CAMERA_X = 103;
constexpr int ID_CAMERA_Y = 104;
constexpr int ID_CAMERA_Z = 105;
constexpr int ID_FOCUS_X = 106;
constexpr int ID_FOCUS_Z = 109;       // focus Y (107) is shown but plays no part; there is no 108
constexpr int ID_FIRST_RESULT = 110;  // 110 to 115: left X, Y, Z, right X, Y, Z

float ReadField(HWND dialog, int id) {
  char text[VIEWPOINT_FIELD_SIZE];
  GetDlgItemText(dialog, id, text, sizeof text);
  return ReadViewpointNumber(text);
}

void Calculate(HWND dialog) {
  ViewpointInput input{};
  input.CameraX = ReadField(dialog, ID_CAMERA_X);
  input.CameraY = ReadField(dialog, ID_CAMERA_Y);
  input.CameraZ = ReadField(dialog, ID_CAMERA_Z);
  input.FocusX = ReadField(dialog, ID_FOCUS_X);
  input.FocusZ = ReadField(dialog, ID_FOCUS_Z);
  input.Distance = ReadField(dialog, ID_DISTANCE);
  input.Angle = ReadField(dialog, ID_ANGLE);

  ViewpointEyes eyes{};
  if (!CalculateViewpoint(input, eyes)) {
    for (int id = ID_FIRST_RESULT; id < ID_FIRST_RESULT + 6; ++id) {
      SetDlgItemText(dialog, id, VIEWPOINT_UNDEFINED);
    }
    return;
  }
  const float values[6] = {eyes.LeftX,  eyes.LeftY,  eyes.LeftZ,
                           eyes.RightX, eyes.RightY, eyes.RightZ};
  const char axes[3] = {'X', 'Y', 'Z'};
  for (int i = 0; i < 6; ++i) {
    SetDlgItemText(dialog, ID_FIRST_RESULT + i, ViewpointLabel(axes[i % 3], values[i]).c_str());
  }
}

}  // namespace

BOOL CALCDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemInt(dialog, ID_DISTANCE, static_cast<UINT>(DEFAULT_FOCUS_DISTANCE), TRUE);
      SetDlgItemInt(dialog, ID_ANGLE, static_cast<UINT>(DEFAULT_CONVERGENCE_ANGLE), TRUE);
      for (int id = ID_CAMERA_X; id <= ID_FOCUS_Z; ++id) SetDlgItemInt(dialog, id, 0, TRUE);
      return FALSE;
    case WM_COMMAND:
      if (wParam == ID_CALCULATE) {
        Calculate(dialog);
        return TRUE;
      }
      if (wParam == ID_EXIT) {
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
