/*
 * Runs a conversion as steps over the shared image slots: LoadEye reads a picture into a slot,
 * GenerateInto makes the anaglyph from the loaded eyes, and SaveAnaglyph chooses its depth and
 * writes it. They must be called in that order, with LoadEye once for each eye. A step that fails
 * reports it through Fail and returns false, so its caller only has to stop. Each step sets the
 * global CurrentSlot itself and does not rely on what the one before left.
 */
#include "anaglyph/generate.h"
#include "anaglyph/settings.h"
#include "cli/cli_common.h"
#include "display/anaglyph_palette.h"
#include "image/image_store.h"

namespace {
bool KeepPath(ImageSlot& slot, const std::string& path) {
  if (SetSlotPath(slot, path.c_str())) return true;
  Fail(path, "the path is longer than " + std::to_string(PATH_SIZE - 1) + " characters");
  return false;
}
}  // namespace

bool LoadEye(std::uint8_t slotIndex, const std::string& path, const ImageFormat& format) {
  // FreeSlot takes no argument and works on the current slot, so this has to come first.
  CurrentSlot = slotIndex;
  FreeSlot();
  ImageSlot& slot = ImageSlots[slotIndex];
  // FreeSlot keeps what a failed earlier open left; this open starts from nothing.
  ClearDescriptor(slot.Descriptor);
  if (!KeepPath(slot, path)) return false;
  ImageDescriptor& descriptor = slot.Descriptor;

  std::int16_t result = format.ReadInfo(descriptor, path.c_str());
  if (result != IMG_OK) {
    Fail(path, WithCause("Error getting information", result));
    return false;
  }
  // Tested between ReadInfo and AllocSlotPixels, so a refused picture costs no pixel memory.
  if (descriptor.BitsPerPixel < 8) {
    Fail(path, "Error - Image is < 256 Colors! (" + std::to_string(descriptor.BitsPerPixel) +
                   " bits per pixel)");
    return false;
  }
  if (!AllocSlotPixels(descriptor)) {
    Fail(path, "Error allocating memory");
    return false;
  }
  descriptor.Sink = PutRow;
  result = format.Load(descriptor, path.c_str());
  // Set again so that FreeSlot below releases this eye's slot, whatever Load left as current.
  CurrentSlot = slotIndex;
  if (result != IMG_OK) {
    FreeSlot();
    Fail(path, WithCause("Error reading file", result));
    return false;
  }
  slot.Loaded = true;
  return true;
}

bool GenerateInto(const std::string& outputPath) {
  for (ImageSlot& slot : ImageSlots) {
    slot.Descriptor.Source = GetRow;
    slot.Descriptor.Sink = PutRow;
  }
  CurrentSlot = SLOT_ANAGLYPH;
  const std::int16_t result = GenerateAnaglyph();
  // Written on failure too, so that the slot does not stay marked as loaded from an earlier run.
  ImageSlots[SLOT_ANAGLYPH].Loaded = result == IMG_OK;
  if (result == IMG_OK) return true;
  const char* cause = result == IMG_ERR_NOMEM ? "not enough memory"
                      : result == IMG_ERR_FORMAT
                          ? "an eye picture is missing or no grey weight is set"
                          : ResultText(result);
  Fail(outputPath, std::string("Error - Unable to Generate Anaglyph! (") + cause + ")");
  return false;
}

bool SaveAnaglyph(const std::string& path, const ImageFormat& format) {
  CurrentSlot = SLOT_ANAGLYPH;
  ImageSlot& slot = ImageSlots[SLOT_ANAGLYPH];
  if (!KeepPath(slot, path)) return false;
  ImageDescriptor& descriptor = slot.Descriptor;
  if (ConversionSettings.TrueColorOutput != 0) {
    descriptor.BitsPerPixel = 24;
  } else {
    const std::int16_t result = BuildAnaglyphPalette(descriptor);
    if (result != IMG_OK) {
      Fail(path, WithCause("Error quantizing image", result));
      return false;
    }
    // Set only after the palette is built; a failed quantization leaves the depth as it was.
    descriptor.BitsPerPixel = 8;
  }
  descriptor.Source = GetRow;
  const std::int16_t result = format.Save(descriptor, path.c_str());
  if (result == IMG_OK) return true;
  Fail(path, WithCause("Error saving anaglyph!", result));
  return false;
}
