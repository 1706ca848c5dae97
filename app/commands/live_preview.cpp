/*
 * Shows a reduced anaglyph in the main window while values are tried in a dialog. The first
 * ShowLivePreview that finds both eyes reduces them to the client area, keeps the copies in the
 * one preview record and installs PaintPreview as ViewOverlay. Each call then builds a conversion
 * from the dialog's values, makes an anaglyph of the copies and repaints. EndLivePreview drops
 * copies and overlay together, and after OK has the full anaglyph generated.
 */
#include "app/commands/live_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "anaglyph/engine.h"
#include "app/commands/program.h"
#include "app/engine/anaglyph_settings.h"
#include "display/view.h"
#include "image/image_store.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "res/menu_ids.h"

bool LivePreviewOn = false;

namespace {

// The eyes reduced once a dialog is open (they do not change meanwhile), and the preview shown.
struct Preview {
  Image Left, Right, Shown;
  double Scale = 1;
  bool Active = false;
};
Preview preview;

// An eye slot's picture reduced to fit the client area.
Result<Image> ReducedSlot(std::uint8_t slot, std::uint32_t width, std::uint32_t height) {
  const ImageSlot& s = ImageSlots[slot];
  if (s.Pixels == nullptr) return MakeError(IMG_ERR_FORMAT, {}, "no picture");
  const auto* block = static_cast<const std::uint8_t*>(MemLock(s.Pixels));
  if (block == nullptr) return MakeError(IMG_ERR_NOMEM, {}, "not enough memory");
  Result<Image> reduced =
      ReducedCopy(block, s.Stride, s.Descriptor.Width, s.Descriptor.Height, width, height);
  // The reduced copy has its own pixels, so the block is unlocked here whether or not the
  // reduction worked.
  MemUnlock(s.Pixels);
  return reduced;
}

// Answers false while there is nothing to show, which is also the case until the first values that
// make an anaglyph.
bool PaintPreview(HWND window, HDC dc) {
  if (!preview.Active || preview.Shown.Empty()) return false;
  const Image& shown = preview.Shown;
  static BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(shown.Width());
  info.bmiHeader.biHeight = static_cast<LONG>(shown.Height());
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  RECT client;
  GetClientRect(window, &client);
  // Rows bottom-up from the picture's last row on.
  SetDIBitsToDevice(dc, 0, 0, shown.Width(), shown.Height(), 0, 0, 0, shown.Height(),
                    shown.Row(shown.Height() - 1), &info, DIB_RGB_COLORS);
  return true;
}

// Sending WM_PAINT after the invalidation paints at once instead of when the message queue next
// runs empty.
void Repaint() {
  InvalidateRect(MainWindow, nullptr, TRUE);
  SendMessage(MainWindow, WM_PAINT, 0, 0);
}

}  // namespace

Result<Image> ReducedCopy(const std::uint8_t* rows, std::size_t stride, std::uint32_t width,
                          std::uint32_t height, std::uint32_t fitWidth, std::uint32_t fitHeight) {
  if (rows == nullptr || width == 0 || height == 0) {
    return MakeError(IMG_ERR_FORMAT, {}, "no picture");
  }
  // The tighter side decides and 1.0 forbids enlarging: 4000 x 3000 into 1000 x 1000 gives min(1,
  // 0.25, 0.33) = 0.25, so 1000 x 750.
  const double scale = std::min(
      {1.0, static_cast<double>(fitWidth) / width, static_cast<double>(fitHeight) / height});
  // Truncation could leave a very flat or narrow picture with a side of 0, hence the minimum of 1.
  const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(width * scale));
  const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(height * scale));
  Result<Image> reduced = Image::Make(w, h);
  if (!reduced) return reduced;
  Image& out = reduced.Value();
  for (std::uint32_t y = 0; y < h; ++y) {
    // The product is taken in 64 bits so that it cannot overflow, and y < h keeps the result below
    // height. With 3000 rows reduced to 750, row 1 takes source row 4 from the top, which in the
    // bottom-up block is row 2995.
    const std::uint64_t sourceRow = std::uint64_t{y} * height / h;
    const std::uint8_t* from = rows + (height - 1 - sourceRow) * stride;
    std::uint8_t* to = out.Row(y);
    for (std::uint32_t x = 0; x < w; ++x) {
      std::memcpy(to + 3 * std::size_t{x}, from + 3 * (std::uint64_t{x} * width / w), 3);
    }
  }
  return reduced;
}

// Flips just the flag and the mark; a preview starts with the next ShowLivePreview call.
LRESULT LivePreviewCommand(HWND window) {
  LivePreviewOn = !LivePreviewOn;
  CheckMenuItem(GetMenu(window), IDM_LIVE_PREVIEW,
                MF_BYCOMMAND | (LivePreviewOn ? MF_CHECKED : MF_UNCHECKED));
  return 0;
}

void ShowLivePreview(HWND dialog, void (*store)(HWND dialog)) {
  if (!LivePreviewOn || ImageSlots[SLOT_LEFT].Pixels == nullptr ||
      ImageSlots[SLOT_RIGHT].Pixels == nullptr) {
    return;
  }
  if (!preview.Active) {
    RECT client;
    GetClientRect(MainWindow, &client);
    // A minimized window has no client area to fit the eyes to. Active stays false, so a later
    // call tries again.
    if (client.right <= 0 || client.bottom <= 0) return;
    const auto width = static_cast<std::uint32_t>(client.right);
    const auto height = static_cast<std::uint32_t>(client.bottom);
    Result<Image> smallLeft = ReducedSlot(SLOT_LEFT, width, height);
    Result<Image> smallRight = ReducedSlot(SLOT_RIGHT, width, height);
    // Both copies or none: nothing has been stored in preview yet, so a failure leaves it inactive
    // and the normal view in place.
    if (!smallLeft || !smallRight) return;
    // The left eye's reduction scales the distances below: 4000 pixels shown as 1000 give 0.25,
    // and an offset of 20 becomes 5.
    preview.Scale =
        static_cast<double>(smallLeft.Value().Width()) / ImageSlots[SLOT_LEFT].Descriptor.Width;
    preview.Left = std::move(smallLeft).Value();
    preview.Right = std::move(smallRight).Value();
    preview.Active = true;
    ViewOverlay = PaintPreview;
  }
  // store writes into the global records themselves, so all four are copied first and put back as
  // soon as DesktopConversion has read them. Without that, a cancelled dialog would leave its
  // tried values in force.
  const ConversionSettingsRecord settings = ConversionSettings;
  const ModeSettingsRecord mode = ModeSettings;
  const FramingSettingsRecord framing = FramingSettings;
  const GhostSettingsRecord ghost = GhostSettings;
  store(dialog);
  Conversion conversion = DesktopConversion();
  ConversionSettings = settings;
  ModeSettings = mode;
  FramingSettings = framing;
  GhostSettings = ghost;
  // Distances in pixels shrink with the pictures.
  conversion.Offset = static_cast<std::int32_t>(std::lround(conversion.Offset * preview.Scale));
  conversion.Frame.VerticalShift =
      static_cast<std::int32_t>(std::lround(conversion.Frame.VerticalShift * preview.Scale));
  Result<Anaglyph> made = MakeAnaglyph(preview.Left, preview.Right, conversion);
  // Values that make no anaglyph (no grey weight ...) leave the last one shown.
  if (made) preview.Shown = std::move(made.Value().Picture);
  Repaint();
}

// ModeCommand calls this once more after its dialog is gone; the Active test turns that second
// call into nothing, so OK does not generate twice.
void EndLivePreview(bool ok) {
  if (!preview.Active) return;
  // Record and overlay go before any message is sent, so that the paints that follow show the
  // slots and not the old preview.
  preview = Preview{};
  ViewOverlay = nullptr;
  if (ok && ImageSlots[SLOT_LEFT].Loaded && ImageSlots[SLOT_RIGHT].Loaded) {
    SendMessage(MainWindow, WM_COMMAND, IDM_GENERATE, 0);
    // The view is switched only when the anaglyph slot holds a picture once generating has
    // returned.
    if (ImageSlots[SLOT_ANAGLYPH].Loaded) SendMessage(MainWindow, WM_COMMAND, IDM_VIEW_ANAGLYPH, 0);
    return;
  }
  Repaint();
}
