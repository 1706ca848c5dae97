#include "convert/conversion.h"

#include "anaglyph/framing.h"
#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "anaglyph/settings.h"
#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/jpeg.h"
#include "display/anaglyph_palette.h"
#include "image/resample.h"
#include "image/result.h"

namespace {

void Fail(const ConversionReport& report, const char* text, const std::string& path,
          std::int16_t result) {
  if (report.Failure != nullptr) report.Failure(report.Context, text, path.c_str(), result);
}

}  // namespace

namespace {

// The first half of opening an eye: the header read and checked, the slot's block obtained.
std::int16_t PrepareEye(std::uint8_t slotIndex, const std::string& path, const ImageFormat& format,
                        const ConversionReport& report) {
  CurrentSlot = slotIndex;
  FreeSlot();
  ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  // FreeSlot keeps what a failed earlier open left in the descriptor; this open starts afresh.
  ClearDescriptor(descriptor);
  descriptor.Sink = PutRow;
  std::int16_t result = format.ReadInfo(descriptor, path.c_str());
  if (result != IMG_OK) {
    Fail(report, INFO_FAILED_TEXT, path, result);
    return result;
  }
  if (descriptor.BitsPerPixel < 8) {
    Fail(report, FEW_COLOURS_TEXT, path, IMG_OK);
    return IMG_ERR_FORMAT;
  }
  // A header may claim a picture of gigabytes that no loader would take: refused as the loader
  // would refuse it, before the block is obtained. The report names the width from the slot.
  if (!WidthLimitProblem(descriptor.Width).empty()) {
    Fail(report, LOAD_FAILED_TEXT, path, IMG_ERR_NOMEM);
    return IMG_ERR_NOMEM;
  }
  if (!AllocSlotPixels(descriptor)) {
    Fail(report, NO_MEMORY_TEXT, path, IMG_OK);
    return IMG_ERR_NOMEM;
  }
  return IMG_OK;
}

// The last half: the loaded picture resampled to the size CodecOptions asks for.
std::int16_t FinishEye(std::uint8_t slotIndex, const std::string& path,
                       const ConversionReport& report) {
  CurrentSlot = slotIndex;
  const ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  // A size asked for in CodecOptions: a JPEG may have come smaller already (decoded at 1/2, 1/4
  // or 1/8), the resampler does the rest.
  std::uint32_t width = 0, height = 0;
  ResizeTarget(descriptor.Width, descriptor.Height, width, height);
  if (width > ImageWidthLimit() || height > MAX_IMAGE_HEIGHT) {
    SetCodecProblem("resized to " + std::to_string(width) + " x " + std::to_string(height) +
                    " it would be more than the limit of " + std::to_string(ImageWidthLimit()) +
                    " x " + std::to_string(MAX_IMAGE_HEIGHT));
    Fail(report, RESIZE_FAILED_TEXT, path, IMG_ERR_NOMEM);
    FreeSlot();
    return IMG_ERR_NOMEM;
  }
  const std::int16_t result =
      ResampleSlot(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  if (result != IMG_OK) {
    Fail(report, RESIZE_FAILED_TEXT, path, result);
    FreeSlot();
    return result;
  }
  return IMG_OK;
}

// Two large JPEG eyes decoded side by side on threads. False when that road cannot be taken or
// fails: nothing has been reported, and the eyes are then opened one by one.
bool OpenedJpegEyes(const PairJob& job, const ImageFormat& format, const ConversionReport& report) {
  const ConversionReport quiet{};
  bool opened = PrepareEye(SLOT_LEFT, job.Left, format, quiet) == IMG_OK &&
                PrepareEye(SLOT_RIGHT, job.Right, format, quiet) == IMG_OK;
  if (opened) {
    if (report.LoadStarts != nullptr) report.LoadStarts(report.Context);
    opened = LoadJpegPair(SLOT_LEFT, job.Left.c_str(), SLOT_RIGHT, job.Right.c_str()) == IMG_OK;
  }
  if (!opened) {
    for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
      CurrentSlot = slot;
      FreeSlot();
    }
  }
  return opened;
}

}  // namespace

std::int16_t OpenEye(std::uint8_t slotIndex, const std::string& path, const ImageFormat& format,
                     const ConversionReport& report) {
  std::int16_t result = PrepareEye(slotIndex, path, format, report);
  if (result != IMG_OK) return result;
  ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  if (report.LoadStarts != nullptr) report.LoadStarts(report.Context);
  result = format.Load(descriptor, path.c_str());
  CurrentSlot = slotIndex;
  if (result != IMG_OK) {
    Fail(report, LOAD_FAILED_TEXT, path, result);
    FreeSlot();
    return result;
  }
  return FinishEye(slotIndex, path, report);
}

std::int16_t OpenStereo(const std::string& path, const ImageFormat& format,
                        const StereoLayout* layout, const ConversionReport& report) {
  auto freeEyes = [] {
    for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
      CurrentSlot = slot;
      FreeSlot();
    }
  };
  if (format.ReadSecondInfo != nullptr && format.LoadSecond != nullptr) {
    // A file of one picture is told apart from a broken one, so that the user learns why.
    if (format.PictureCount != nullptr && format.PictureCount(path.c_str()) == 1) {
      freeEyes();
      Fail(report, ONE_PICTURE_TEXT, path, IMG_OK);
      return IMG_ERR_FORMAT;
    }
    ImageFormat second = format;
    second.ReadInfo = format.ReadSecondInfo;
    second.Load = format.LoadSecond;
    std::int16_t result = OpenEye(SLOT_LEFT, path, format, report);
    if (result == IMG_OK) result = OpenEye(SLOT_RIGHT, path, second, report);
    if (result != IMG_OK) freeEyes();
    return result;
  }
  if (layout == nullptr) layout = format.OwnLayout;
  if (layout == nullptr) {
    Fail(report, NO_LAYOUT_TEXT, path, IMG_OK);
    freeEyes();
    return IMG_ERR_FORMAT;
  }
  std::int16_t result = OpenEye(SLOT_LEFT, path, format, report);
  if (result == IMG_OK) {
    result = SplitStereoSlot(*layout);
    // IMG_ERR_FORMAT: a view would be empty; otherwise no memory.
    if (result == IMG_ERR_FORMAT) Fail(report, SPLIT_TOO_SMALL_TEXT, path, IMG_OK);
    if (result != IMG_OK && result != IMG_ERR_FORMAT) Fail(report, SPLIT_FAILED_TEXT, path, result);
  }
  if (result != IMG_OK) freeEyes();
  return result;
}

std::int16_t GenerateFromEyes(const ConversionReport& report, const std::string& rightPath) {
  for (ImageSlot& slot : ImageSlots) {
    slot.Descriptor.Sink = PutRow;
    slot.Descriptor.Source = GetRow;
  }
  CurrentSlot = SLOT_ANAGLYPH;
  std::int16_t result = GenerateFramedAnaglyph();
  if (LastFraming.Aligned && report.Aligned != nullptr) {
    const std::string path = rightPath.empty() ? ImageSlots[SLOT_RIGHT].Path : rightPath;
    report.Aligned(report.Context, AlignmentText(LastFraming).c_str(), path.c_str());
  }
  // The glasses' leaks are cancelled on the finished picture, whatever the mode made it.
  if (result == IMG_OK) result = CompensateAnaglyphGhost();
  if (result != IMG_OK) Fail(report, GENERATE_FAILED_TEXT, std::string(), result);
  return result;
}

std::int16_t PrepareOutputDepth(ImageDescriptor& anaglyph) {
  if (ConversionSettings.TrueColorOutput != 0) {
    anaglyph.BitsPerPixel = 24;
    return IMG_OK;
  }
  anaglyph.BitsPerPixel = 8;
  return BuildAnaglyphPalette(anaglyph);
}

std::int16_t SaveAnaglyphAs(ImageDescriptor& anaglyph, const std::string& path,
                            const ImageFormat& format, const ConversionReport& report) {
  if (report.ShowWaitCursor != nullptr) report.ShowWaitCursor(report.Context);
  std::int16_t result = PrepareOutputDepth(anaglyph);
  if (result != IMG_OK) {
    if (report.RestoreCursor != nullptr) report.RestoreCursor(report.Context);
    Fail(report, QUANTIZE_FAILED_TEXT, path, result);
    return result;
  }
  if (!format.WaitWhileWriting && report.RestoreCursor != nullptr) {
    report.RestoreCursor(report.Context);
  }
  CurrentSlot = SLOT_ANAGLYPH;
  anaglyph.Source = GetRow;
  // A format that is only read (MPO, JPS) writes nothing.
  result = format.Save != nullptr ? format.Save(anaglyph, path.c_str()) : IMG_ERR_CREATE;
  if (report.RestoreCursor != nullptr) report.RestoreCursor(report.Context);
  if (result != IMG_OK) Fail(report, SAVE_FAILED_TEXT, path, result);
  return result;
}

std::int16_t ConvertPair(const PairJob& job, FormatRule formats, const ConversionReport& report) {
  std::string problem;
  const ImageFormat* left = formats(job.Left, problem);
  const ImageFormat* right = left == nullptr ? nullptr
                             : job.Stereo    ? left
                                             : formats(job.Right, problem);
  const ImageFormat* output = right != nullptr ? formats(job.Output, problem) : nullptr;
  if (output == nullptr) {
    // The rule's reason names the file.
    Fail(report, problem.c_str(), std::string(), IMG_OK);
    return IMG_ERR_FORMAT;
  }
  std::int16_t result = IMG_OK;
  if (job.Stereo) {
    result = OpenStereo(job.Left, *left, job.LayoutGiven ? &job.Layout : nullptr, report);
  } else if (CodecOptions.Threads && left->Load == LoadJpeg && right->Load == LoadJpeg &&
             job.Right != job.Left && OpenedJpegEyes(job, *left, report)) {
    result = FinishEye(SLOT_LEFT, job.Left, report);
    if (result == IMG_OK) result = FinishEye(SLOT_RIGHT, job.Right, report);
  } else {
    // A program that lets the codecs use threads has the right eye's JPEG decoded meanwhile.
    if (CodecOptions.Threads && right->Load == LoadJpeg && job.Right != job.Left) {
      PrefetchJpeg(job.Right.c_str());
    }
    result = OpenEye(SLOT_LEFT, job.Left, *left, report);
    if (result == IMG_OK) result = OpenEye(SLOT_RIGHT, job.Right, *right, report);
    CancelJpegPrefetch();
  }
  if (result != IMG_OK) return result;
  result = GenerateFromEyes(report, job.Stereo ? job.Left : job.Right);
  if (result != IMG_OK) return result;
  if (!job.PairText.empty() && report.PairDone != nullptr) {
    report.PairDone(report.Context, job.PairText.c_str());
  }
  return SaveAnaglyphAs(ImageSlots[SLOT_ANAGLYPH].Descriptor, job.Output, *output, report);
}
