#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/kept_eyes.h"
#include "app/commands/program.h"
#include "app/commands/remembered_places.h"
#include "app/engine/conversion_steps.h"
#include "app/engine/desktop_formats.h"
#include "codecs/codec_options.h"
#include "display/quantize.h"
#include "display/view.h"
#include "image/result.h"
#include "platform/cursor.h"
#include "platform/drop.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "res/menu_ids.h"

namespace {

void ShowError(HWND window, const char* text) {
  MessageBox(window, text, "Error", MB_OK | MB_ICONHAND);
}

void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_PAINT, 0, 0);
}

struct OpenReport {
  HWND Window;
  HCURSOR Previous;
  bool Waiting;
};

OpenReport& Open(void* context) {
  return *static_cast<OpenReport*>(context);
}

void ShowWaitForLoad(void* context) {
  OpenReport& open = Open(context);
  open.Previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  open.Waiting = true;
}

void ShowFailure(void* context, const char* text, const char* /*path*/, std::int16_t result) {
  OpenReport& open = Open(context);
  // A failed load puts the cursor back before its message.
  if (open.Waiting) SetCursor(open.Previous);
  open.Waiting = false;
  ShowError(open.Window, WithCause(text, result, ImageSlots[CurrentSlot].Descriptor.Width).c_str());
}

// A PNG, JPEG or WebP picture wider than MAX_IMAGE_WIDTH: asks whether to open it reduced to
// that width. False when the user says No (nothing is opened); reduced tells whether to reduce.
// The header is read by the reader that then decodes the picture when it is not reduced (kept
// in reader), so the file is read once.
bool OfferReduced(HWND window, const std::string& path, const ImageFormat& format, bool& reduced,
                  std::unique_ptr<PictureReader>& reader) {
  reduced = false;
  if (!OpensReduced(format)) return true;
  Result<std::unique_ptr<PictureReader>> opened = OpenEyeReader(path, format);
  ClearCodecProblem();
  // Anything else goes the usual way, and fails there with its usual message.
  if (!opened) return true;
  const PictureInfo& info = opened.Value()->Info();
  if (info.Width <= MAX_IMAGE_WIDTH || info.Width > LARGE_IMAGE_WIDTH) {
    if (info.Width <= MAX_IMAGE_WIDTH) reader = std::move(opened).Value();
    return true;
  }
  CodecOptions.ResizeWidth = MAX_IMAGE_WIDTH;
  std::uint32_t width = 0, height = 0;
  ResizeTarget(info.Width, info.Height, width, height);
  CodecOptions.ResizeWidth = 0;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string question = name + " is " + std::to_string(info.Width) + " x " +
                               std::to_string(info.Height) + " pixels. Open it reduced to " +
                               std::to_string(width) + " x " + std::to_string(height) + "?";
  if (MessageBox(window, question.c_str(), "Open Image", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return false;
  }
  reduced = true;
  return true;
}

// Steps after the file dialog; the slot is CurrentSlot. True when the picture was opened.
bool LoadChosenFile(HWND window, std::uint8_t slotIndex) {
  ImageSlot& slot = ImageSlots[slotIndex];
  ImageDescriptor& descriptor = slot.Descriptor;
  OpenReport open{window, nullptr, false};
  ConversionReport report{};
  report.Context = &open;
  report.Failure = ShowFailure;
  report.LoadStarts = ShowWaitForLoad;
  std::string unused;
  const std::string path = slot.Path;
  const ImageFormat& format = *DesktopFormatForPath(path, unused);
  bool reduced = false;
  std::unique_ptr<PictureReader> reader;
  if (!OfferReduced(window, path, format, reduced, reader)) return false;
  // Reduced: decoded at the codecs' large limit (a JPEG at 1/2, 1/4 or 1/8 already), then
  // resampled to MAX_IMAGE_WIDTH before the limit is back.
  const std::uint16_t limit = ImageWidthLimit();
  if (reduced) {
    SetImageWidthLimit(LARGE_IMAGE_WIDTH);
    CodecOptions.ResizeWidth = MAX_IMAGE_WIDTH;
  }
  const std::int16_t opened = reader != nullptr
                                  ? OpenEyeFromReader(slotIndex, *reader, path, format, report)
                                  : OpenEye(slotIndex, path, format, report);
  reader.reset();
  if (reduced) {
    SetImageWidthLimit(limit);
    ResetCodecOptions();
  }
  if (opened != IMG_OK) {
    if (open.Waiting) SetCursor(open.Previous);
    return false;
  }
  if (DisplayBits < 24) {
    CurrentSlot = slotIndex;
    std::int16_t colors = DisplayColorRequest();
    if (QuantizeImage(descriptor.Width, descriptor.Height, colors, descriptor.Palette, GetRow) !=
        IMG_OK) {
      ShowError(window, "Error quantizing image");
    }
  }
  SetCursor(open.Previous);
  Repaint(window);
  slot.Loaded = true;
  MessageBox(window, "Image read successfully", "Open Image", MB_OK | MB_ICONINFORMATION);
  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, IDM_VIEW_LEFT + slotIndex, MF_BYCOMMAND | MF_ENABLED);
  if (ImageSlots[SLOT_LEFT].Loaded && ImageSlots[SLOT_RIGHT].Loaded) {
    EnableMenuItem(menu, IDM_GENERATE, MF_BYCOMMAND | MF_ENABLED);
  }
  return true;
}

// The Open command's steps for one file; a stereo camera's file opens as both eyes. True when
// it was opened; otherwise the slots and menus are as they were.
bool OpenedFile(HWND window, std::uint8_t slotIndex, const char* chosen) {
  if (StereoFileFormat(chosen) != nullptr) {
    const bool opened = OpenedStereoFile(window, chosen, nullptr);
    if (opened) CurrentSlot = SLOT_RIGHT;
    return opened;
  }
  KeptEyes kept(window, {slotIndex});
  CurrentSlot = slotIndex;

  EmptyEyes(window, {slotIndex});

  std::snprintf(ImageSlots[slotIndex].Path, PATH_SIZE, "%s", chosen);
  if (!LoadChosenFile(window, slotIndex)) {
    kept.Restore();
    return false;
  }
  CurrentSlot = slotIndex;
  AnaglyphUnsaved = false;
  AddRecentFile(window, slotIndex, chosen, nullptr);
  return true;
}

}  // namespace

LRESULT OpenCommand(HWND window, std::uint8_t slotIndex) {
  if (!AnaglyphMayGo(window, "opening another picture")) return 0;
  // The slot keeps its picture until a file is chosen: a cancelled dialog changes nothing.
  char chosen[PATH_SIZE];
  if (OpenImageFile(window, chosen) != IMG_OK) {
    SetWindowText(window, MAIN_WINDOW_TITLE);
    return 0;
  }
  return OpenChosenFile(window, slotIndex, chosen);
}

LRESULT DropFilesCommand(HWND window, HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFile(drop, DROP_COUNT, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::string path(DragQueryFile(drop, i, nullptr, 0), '\0');
    DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
    // Only what the Open dialog could give: a regular file whose path fits a slot.
    struct stat info;
    if (path.size() < PATH_SIZE && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      paths.push_back(path);
    }
  }
  DragFinish(drop);
  std::sort(paths.begin(), paths.end());
  if (!paths.empty() && !AnaglyphMayGo(window, "opening another picture")) return 0;
  if (paths.size() == 1) {
    // One picture fills the left eye first.
    const std::uint8_t slot = ImageSlots[SLOT_LEFT].Loaded ? SLOT_RIGHT : SLOT_LEFT;
    return OpenChosenFile(window, slot, paths[0].c_str());
  }
  if (paths.size() >= 2) {
    // The pair opens as a whole: when either file fails, both eyes are as they were.
    KeptEyes kept(window, {SLOT_LEFT, SLOT_RIGHT});
    if (!OpenedFile(window, SLOT_LEFT, paths[0].c_str()) ||
        !OpenedFile(window, SLOT_RIGHT, paths[1].c_str())) {
      kept.Restore();
    }
    SetViewScrollRanges(window);
    SetWindowText(window, MAIN_WINDOW_TITLE);
  }
  return 0;
}

LRESULT OpenChosenFile(HWND window, std::uint8_t slotIndex, const char* chosen) {
  OpenedFile(window, slotIndex, chosen);
  SetViewScrollRanges(window);
  SetWindowText(window, MAIN_WINDOW_TITLE);
  return 0;
}
