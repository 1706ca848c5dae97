// File > "Open Stereo File...": both eyes from one file. An MPO gives its two pictures; any other
// picture holds both views in the layout chosen in the "Stereo Layout" dialog. Both slots are
// then filled as an Open of each would fill them: the same menu states, captions and message.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/commands/commands.h"
#include "app/commands/file_dialogs.h"
#include "app/commands/kept_eyes.h"
#include "app/commands/program.h"
#include "app/commands/remembered_places.h"
#include "app/engine/conversion_steps.h"
#include "app/engine/desktop_formats.h"
#include "app/engine/desktop_stereo_formats.h"
#include "codecs/codec_options.h"
#include "display/quantize.h"
#include "display/view.h"
#include "image/resample.h"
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

// Stereo cameras write MPO and JPS; side-by-side and above/below pictures come as PNG or JPEG.
const char STEREO_DIALOG_FILTER[] =
    "Stereo Files (*.MPO;*.JPS)\0*.MPO;*.JPS\0PNG Files (*.PNG)\0*.PNG\0"
    "JPEG Files (*.JPG;*.JPEG)\0*.JPG;*.JPEG\0TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0"
    "All Files (*.*)\0*.*\0";

// The buttons in the order of StereoLayout.
constexpr int LAYOUT_BUTTONS[] = {IDC_STEREO_SBSL,  IDC_STEREO_SBSR, IDC_STEREO_SBS2L,
                                  IDC_STEREO_SBS2R, IDC_STEREO_ABL,  IDC_STEREO_ABR,
                                  IDC_STEREO_AB2L,  IDC_STEREO_AB2R};
// Follows the array, so the dialog's last button and the loop that reads the choice stay in step
// when a button is added.
constexpr int LAYOUT_COUNT = sizeof LAYOUT_BUTTONS / sizeof LAYOUT_BUTTONS[0];

// The layout the dialog shows first and, after Ok, the one chosen.
StereoLayout chosenLayout = StereoLayout::SideBySideLeft;

const ImageFormat& StereoFormatForPath(const std::string& path) {
  std::string unused;
  if (const ImageFormat* format = DesktopStereoFileFormat(path)) return *format;
  return *DesktopFormatForPath(path, unused);
}

// SendMessage runs the window procedure before it returns, so the window is redrawn at once
// instead of when the queue next runs dry. The invalidation comes first to mark the whole client
// area, background included.
void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
}

struct StereoReport {
  HWND Window;
  HCURSOR Previous;
  bool Waiting;
  // A first reading under the usual limit holds its failure back: a file of two views may be
  // wider than the limit that applies to each view.
  bool Holding = false;
  bool Failed = false;
  std::string Text;
  std::int16_t Result = 0;
  std::uint32_t Width = 0, Height = 0;  // of the picture that failed
};

// Without the Waiting test a second call would store the hourglass itself as Previous, and the
// later restore would leave it standing.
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
  const ImageDescriptor& failed = ImageSlots[CurrentSlot].Descriptor;
  if (open.Holding) {
    if (open.Failed) return;  // the first failure is the one to tell
    open.Failed = true;
    open.Text = text;
    open.Result = result;
    open.Width = failed.Width;
    open.Height = failed.Height;
    return;
  }
  MessageBox(open.Window, WithCause(text, result, failed.Width).c_str(), "Error",
             MB_OK | MB_ICONHAND);
}

// The size of one eye's view in a file of width x height pixels: the picture of an MPO, or a
// view of the layout as SplitStereoSlot cuts it.
void ViewSizeOf(const StereoLayout* layout, std::uint32_t width, std::uint32_t height,
                std::uint32_t& viewWidth, std::uint32_t& viewHeight) {
  viewWidth = width;
  viewHeight = height;
  if (layout == nullptr) return;
  switch (*layout) {
    case StereoLayout::SideBySideLeft:
    case StereoLayout::SideBySideRight:
      viewWidth = width / 2;
      break;
    case StereoLayout::HalfSideBySideLeft:
    case StereoLayout::HalfSideBySideRight:
      viewWidth = width / 2 * 2;
      break;
    case StereoLayout::AboveBelowLeft:
    case StereoLayout::AboveBelowRight:
      viewHeight = height / 2;
      break;
    case StereoLayout::HalfAboveBelowLeft:
    case StereoLayout::HalfAboveBelowRight:
      viewHeight = height / 2 * 2;
      break;
  }
}

// How the file is to be read again after the usual limit refused its picture of width x height:
// the limit applies to each eye's view, so a file of two views may be wider; a view wider than
// the limit is offered reduced, as a picture is.
struct StereoReading {
  bool Again = false;    // read again under the large limit
  bool Reduced = false;  // each view resampled to MAX_IMAGE_WIDTH across
};

// False when the user declines the reduced views: nothing is to be opened.
bool ChooseReading(HWND window, const std::string& path, const ImageFormat& format,
                   const StereoLayout* layout, std::uint32_t width, std::uint32_t height,
                   StereoReading& reading) {
  const bool twoPictures = format.ReadSecondInfo != nullptr;
  if (layout == nullptr && !twoPictures) layout = format.OwnLayout;
  if (width <= MAX_IMAGE_WIDTH || width > LARGE_IMAGE_WIDTH) return true;
  std::uint32_t viewWidth = 0, viewHeight = 0;
  ViewSizeOf(twoPictures ? nullptr : layout, width, height, viewWidth, viewHeight);
  const bool reducible = StereoFileFormat(path) != nullptr || OpensReduced(format);
  if (viewWidth <= MAX_IMAGE_WIDTH) {
    reading.Again = true;
    return true;
  }
  if (!reducible) return true;
  CodecOptions.ResizeWidth = MAX_IMAGE_WIDTH;
  std::uint32_t reducedWidth = 0, reducedHeight = 0;
  ResizeTarget(viewWidth, viewHeight, reducedWidth, reducedHeight);
  CodecOptions.ResizeWidth = 0;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string size = std::to_string(viewWidth) + " x " + std::to_string(viewHeight);
  const std::string question = name +
                               (twoPictures ? " is " + size : " holds two views of " + size) +
                               " pixels. Open it reduced to " + std::to_string(reducedWidth) +
                               " x " + std::to_string(reducedHeight) + "?";
  if (MessageBox(window, question.c_str(), "Open Image", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return false;
  }
  reading.Again = true;
  reading.Reduced = true;
  return true;
}

// Both views of one picture resampled to MAX_IMAGE_WIDTH across, after the split.
bool ReduceViews(HWND window) {
  CodecOptions.ResizeWidth = MAX_IMAGE_WIDTH;
  bool reduced = true;
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    CurrentSlot = slot;
    const ImageDescriptor& descriptor = ImageSlots[slot].Descriptor;
    std::uint32_t width = 0, height = 0;
    ResizeTarget(descriptor.Width, descriptor.Height, width, height);
    if (reduced && ResampleSlot(static_cast<std::uint16_t>(width),
                                static_cast<std::uint16_t>(height)) != IMG_OK) {
      MessageBox(window, WithCause(RESIZE_FAILED_TEXT, IMG_ERR_NOMEM).c_str(), "Error",
                 MB_OK | MB_ICONHAND);
      reduced = false;
    }
  }
  ResetCodecOptions();
  return reduced;
}

// The size of the (first) picture its header gives, where a refusal by the limit left none in
// the descriptor: only the header is decoded.
void PictureSize(const std::string& path, const ImageFormat& format, std::uint32_t& width,
                 std::uint32_t& height) {
  Result<std::unique_ptr<PictureReader>> reader = OpenEyeReader(path, format);
  if (!reader) return;
  width = reader.Value()->Info().Width;
  height = reader.Value()->Info().Height;
}

// True when both eyes were opened.
bool LoadBothEyes(HWND window, const char* path, const StereoLayout* layout) {
  const ImageFormat& format = StereoFormatForPath(path);
  StereoReport open{window, nullptr, false, false, false, {}, 0, 0, 0};
  ConversionReport report{};
  report.Context = &open;
  report.Failure = ShowFailure;
  report.LoadStarts = ShowWaitForLoad;
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    std::snprintf(ImageSlots[slot].Path, PATH_SIZE, "%s", path);
  }
  // Under the usual limit first: most files open so, each read once.
  open.Holding = true;
  bool opened = OpenStereo(path, format, layout, report) == IMG_OK;
  open.Holding = false;
  if (!opened) {
    std::uint32_t width = open.Width, height = open.Height;
    if (open.Result == IMG_ERR_NOMEM && width <= ImageWidthLimit()) {
      PictureSize(path, format, width, height);
    }
    const bool tooWide = open.Result == IMG_ERR_NOMEM && width > ImageWidthLimit();
    StereoReading reading;
    if (tooWide && !ChooseReading(window, path, format, layout, width, height, reading)) {
      return false;
    }
    if (!reading.Again) {
      MessageBox(window, WithCause(open.Text.c_str(), open.Result, open.Width).c_str(), "Error",
                 MB_OK | MB_ICONHAND);
      return false;
    }
    for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
      std::snprintf(ImageSlots[slot].Path, PATH_SIZE, "%s", path);
    }
    const std::uint16_t limit = ImageWidthLimit();
    SetImageWidthLimit(LARGE_IMAGE_WIDTH);
    // Two pictures are reduced as they are read; the views of one only after the split.
    const bool twoPictures = format.ReadSecondInfo != nullptr;
    if (reading.Reduced && twoPictures) CodecOptions.ResizeWidth = MAX_IMAGE_WIDTH;
    opened = OpenStereo(path, format, layout, report) == IMG_OK;
    ResetCodecOptions();
    if (opened && reading.Reduced && !twoPictures) opened = ReduceViews(window);
    SetImageWidthLimit(limit);
  }
  if (!opened) {
    if (open.Waiting) SetCursor(open.Previous);
    return false;
  }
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
  return true;
}

}  // namespace

// A format whose OwnLayout is null does not fix an arrangement, and the dialog then starts on
// SideBySideLeft.
StereoLayout PreselectedStereoLayout(const char* path) {
  const ImageFormat& format = StereoFormatForPath(path);
  return format.OwnLayout != nullptr ? *format.OwnLayout : StereoLayout::SideBySideLeft;
}

BOOL STEREODLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      // CheckRadioButton clears the whole id range from the first to the last button before it
      // sets one, so the eight ids must be consecutive in the resource header.
      CheckRadioButton(dialog, LAYOUT_BUTTONS[0], LAYOUT_BUTTONS[LAYOUT_COUNT - 1],
                       LAYOUT_BUTTONS[static_cast<int>(chosenLayout)]);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        // The index of the checked button is the layout's value: IDC_STEREO_SBS2L at index 2 gives
        // the StereoLayout with value 2. Cancel skips this loop and leaves chosenLayout as it was
        // preselected.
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

bool OpenedStereoFile(HWND window, const char* path, const StereoLayout* layout) {
  KeptEyes kept(window, {SLOT_LEFT, SLOT_RIGHT});
  EmptyEyes(window, {SLOT_LEFT, SLOT_RIGHT});
  const bool opened = LoadBothEyes(window, path, layout);
  if (!opened) kept.Restore();
  // Once new eyes are in, the anaglyph made before is unavailable.
  if (opened) {
    AnaglyphUnsaved = false;
    AddRecentFile(window, SLOT_ANAGLYPH, path, layout);
  }
  return opened;
}

LRESULT OpenChosenStereoFile(HWND window, const char* path, const StereoLayout* layout) {
  // A failed open has put back the slot shown.
  if (OpenedStereoFile(window, path, layout)) CurrentSlot = SLOT_RIGHT;
  SetViewScrollRanges(window);
  SetWindowText(window, MAIN_WINDOW_TITLE);
  return 0;
}

LRESULT OpenStereoCommand(HWND window) {
  if (!AnaglyphMayGo(window, "opening another picture")) return 0;
  OPENFILENAME request = FileDialogRequest(window, false);
  request.lpstrTitle = "Open Stereo File";
  request.lpstrFilter = STEREO_DIALOG_FILTER;
  request.nFilterIndex = 1;
  RestorePlace(request, "stereo");
  if (GetOpenFileName(&request) == 0) {
    SetWindowText(window, MAIN_WINDOW_TITLE);
    return 0;
  }
  RememberPlace(request, "stereo");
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
