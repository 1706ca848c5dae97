/*
 * Puts both eye pictures into one stereo file instead of an anaglyph. SaveFilter and
 * SaveStereoPair share the HasPicture test, so the extra file types are offered under the same
 * condition that saving demands. SavesStereoPair tells by the extension whether a path belongs
 * here, and has to accept it before SaveStereoPair is called. The pictures are copied out of the
 * slots, framed under the desktop's settings, then handed to the JPS or MPO writer.
 */
#include "app/commands/stereo_save.h"

#include <cstring>

#include "app/commands/commands.h"
#include "app/engine/anaglyph_settings.h"
#include "codecs/stereo_writers.h"
#include "convert/output_layout.h"
#include "image/image.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

bool HasPicture(std::uint8_t slot) {
  return ImageSlots[slot].Pixels != nullptr && ImageSlots[slot].Descriptor.Width != 0 &&
         ImageSlots[slot].Descriptor.Height != 0;
}

// A copy of an eye slot's picture; empty when it cannot be had.
Image SlotPicture(std::uint8_t index) {
  const ImageSlot& slot = ImageSlots[index];
  const std::uint32_t width = slot.Descriptor.Width;
  // The smaller of the two heights, so that no row is read from outside the slot's block.
  const std::uint32_t height = std::min<std::uint32_t>(slot.Descriptor.Height, slot.Height);
  Result<Image> made = Image::Make(width, height);
  // Three bytes per pixel: a width of 101 needs a stride of at least 303.
  if (!made || slot.Stride < width * 3) return Image{};
  const std::uint8_t* block = MemLock(slot.Pixels);
  if (block == nullptr) return Image{};
  for (std::uint32_t y = 0; y < height; ++y) {
    // The block holds its bottom row first: with a slot height of 480, row 0 comes from block row
    // 479.
    std::memcpy(made.Value().Row(y), block + std::size_t{slot.Height - 1 - y} * slot.Stride,
                std::size_t{width} * 3);
  }
  MemUnlock(slot.Pixels);
  return std::move(made.Value());
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

const char* SaveFilter() {
  if (!HasPicture(SLOT_LEFT) || !HasPicture(SLOT_RIGHT)) return SaveDialogFilter;
  // Built once, on the first call with both eyes loaded; being static, it keeps the returned
  // pointer valid.
  static const std::string both = [] {
    // The pairs of the anaglyph's list up to its terminator, then the two of both eyes.
    std::size_t length = 0;
    while (SaveDialogFilter[length] != '\0' || SaveDialogFilter[length + 1] != '\0') ++length;
    const char more[] = "Side-by-side JPEG (*.JPS)\0*.JPS\0MPO (*.MPO)\0*.MPO\0";
    // length stops at the last string's own null, which length + 1 keeps while dropping the list's
    // second one. sizeof more counts the literal's implicit null, so the joined list again ends in
    // two.
    return std::string(SaveDialogFilter, length + 1) + std::string(more, sizeof more);
  }();
  return both.c_str();
}

bool SavesStereoPair(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "a.jps/out" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string extension = Lower(path.substr(dot));
  return extension == ".jps" || extension == ".mpo";
}

std::int16_t SaveStereoPair(const std::string& path) {
  if (!HasPicture(SLOT_LEFT) || !HasPicture(SLOT_RIGHT)) return IMG_ERR_FORMAT;
  const Image left = SlotPicture(SLOT_LEFT), right = SlotPicture(SLOT_RIGHT);
  if (left.Empty() || right.Empty()) return IMG_ERR_NOMEM;
  const Conversion settings = DesktopConversion();
  Result<EyeViews> views = FrameEyeViews(left, right, settings);
  if (!views) return views.Code();
  const EyeViews& v = views.Value();
  // Needs a dot in path, since substr throws on npos. Any extension but .jps goes to the MPO
  // writer.
  const Result<void> saved =
      Lower(path.substr(path.find_last_of('.'))) == ".jps"
          ? SaveJpsPair(v.Left, v.Right, settings.Quality, path)
          : SaveMpoPair(v.Left, v.Right, settings.Quality,
                        ReadJpegExif(ImageSlots[SLOT_LEFT].Path, v.Left.Width(), v.Left.Height()),
                        path);
  return saved.Code();
}
