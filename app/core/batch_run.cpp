/*
 * Converts matched pairs one after another through the shared ImageSlots. RunBatchPatterns lists
 * the names, LoadEye fills the left and the right slot, GenerateAnaglyph works with the third slot
 * current, and SaveImage writes that slot's picture. CurrentSlot tells the slot functions where to
 * work, so it is set before each stage. The first failing step reports through Reporter and ends
 * the run with a nonzero code; files saved for earlier pairs remain.
 */
#include "app/core/batch_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "anaglyph/generate.h"
#include "anaglyph/settings.h"
#include "app/core/batch_names.h"
#include "app/core/file_patterns.h"
#include "codecs/dispatch.h"
#include "display/anaglyph_palette.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

// Keeps the null tests for the callbacks in one place. It holds a reference, so the caller's
// BatchReport must outlive it, which it does for the length of one run.
struct Reporter {
  const BatchReport& report;

  void Failure(const char* text, const std::string& path, std::int16_t result) const {
    if (report.Failure != nullptr) report.Failure(report.Context, text, path.c_str(), result);
  }
  void ShowWait() const {
    if (report.ShowWaitCursor != nullptr) report.ShowWaitCursor(report.Context);
  }
  void Restore() const {
    if (report.RestoreCursor != nullptr) report.RestoreCursor(report.Context);
  }
};

// Failure results without a codec code of their own.
constexpr std::int16_t FEW_COLOURS_RESULT = IMG_ERR_FORMAT;

// Frees the slot and loads path into it; on failure reports and answers the nonzero code.
std::int16_t LoadEye(std::uint8_t slotIndex, const std::string& path, const Reporter& reporter) {
  // FreeSlot empties whichever slot is current, so this line must come first. It also drops the
  // picture of the previous pair.
  CurrentSlot = slotIndex;
  FreeSlot();
  ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  descriptor.Sink = PutRow;
  std::int16_t result = ReadImageInfo(descriptor, path.c_str());
  if (result != IMG_OK) {
    reporter.Failure("Error getting information", path, result);
    return result;
  }
  // The message carries IMG_OK because no codec failed, while the returned code is nonzero so that
  // the run still stops.
  if (descriptor.BitsPerPixel < 8) {
    reporter.Failure("Error - Image is < 256 Colors!", path, IMG_OK);
    return FEW_COLOURS_RESULT;
  }
  // Has to follow ReadImageInfo, which fills in the descriptor that the allocation is sized from.
  if (!AllocSlotPixels(descriptor)) {
    reporter.Failure("Error allocating memory", path, IMG_OK);
    return IMG_ERR_NOMEM;
  }
  result = LoadImage(descriptor, path.c_str());
  if (result != IMG_OK) {
    reporter.Failure("Error reading file", path, result);
    // Codec and report callback have run since the slot was chosen, so it is made current again
    // before its partly filled pixels are released.
    CurrentSlot = slotIndex;
    FreeSlot();
    return result;
  }
  return IMG_OK;
}

}  // namespace

std::int16_t RunBatchPatterns(const char* leftPattern, const char* rightPattern,
                              const char* outputPattern, const BatchReport& report) {
  const Reporter reporter{report};
  const std::string left = leftPattern, right = rightPattern, output = outputPattern;
  // The matches are joined to this directory again when loading, because the lists hold names
  // without it.
  const std::string leftDirectory = SplitPath(left).Directory;
  const std::string rightDirectory = SplitPath(right).Directory;
  // Listed once: files the run writes never become inputs of a later pair.
  const std::vector<std::string> leftNames = ListMatches(left);
  const std::vector<std::string> rightNames = ListMatches(right);

  // The shorter list sets the number of pairs: five left and three right matches give three pairs,
  // and the last two left files are not opened. With no pairs the run goes straight to Finished.
  for (std::uint32_t counter = 0; counter < leftNames.size() && counter < rightNames.size();
       ++counter) {
    const std::string& leftName = leftNames[counter];
    const std::string& rightName = rightNames[counter];
    std::int16_t result = LoadEye(SLOT_LEFT, leftDirectory + leftName, reporter);
    if (result != IMG_OK) return result;
    result = LoadEye(SLOT_RIGHT, rightDirectory + rightName, reporter);
    if (result != IMG_OK) return result;

    // Covers the anaglyph slot too, whose rows are written through the Sink and later read through
    // the Source when saving.
    for (ImageSlot& slot : ImageSlots) {
      slot.Descriptor.Sink = PutRow;
      slot.Descriptor.Source = GetRow;
    }
    CurrentSlot = SLOT_ANAGLYPH;
    result = GenerateAnaglyph();
    if (result != IMG_OK) {
      reporter.Failure("Error - Unable to Generate Anaglyph!", std::string(), result);
      return result;
    }

    if (report.PairDone != nullptr) {
      const std::string text =
          "Left: " + leftName + "   Right: " + rightName + "   Anaglyph Generated!";
      report.PairDone(report.Context, text.c_str());
    }

    reporter.ShowWait();
    ImageDescriptor& anaglyph = ImageSlots[SLOT_ANAGLYPH].Descriptor;
    // True colour needs no palette. Otherwise the 8-bit palette must be built before SaveImage,
    // since the writer takes it from this descriptor.
    if (ConversionSettings.TrueColorOutput != 0) {
      anaglyph.BitsPerPixel = 24;
    } else {
      anaglyph.BitsPerPixel = 8;
      result = BuildAnaglyphPalette(anaglyph);
      if (result != IMG_OK) {
        // The cursor goes back first, so a message box shown by the callback does not appear under
        // the hourglass.
        reporter.Restore();
        reporter.Failure("Error quantizing image", std::string(), result);
        return result;
      }
    }
    const std::string outputPath = BatchOutputPath(output, counter);
    // The bitmap writer keeps the hourglass while it writes; the Targa writer does not.
    if (FilterIndexForPath(outputPath.c_str()) != FILTER_BMP) reporter.Restore();
    CurrentSlot = SLOT_ANAGLYPH;
    result = SaveImage(anaglyph, outputPath.c_str());
    // For an output that is not a bitmap this is the second restore after one ShowWait, so a
    // RestoreCursor callback must accept being called twice.
    reporter.Restore();
    if (result != IMG_OK) {
      reporter.Failure("Error saving anaglyph!", outputPath, result);
      return result;
    }
  }

  if (report.Finished != nullptr) report.Finished(report.Context, BATCH_DONE_TEXT);
  return IMG_OK;
}
