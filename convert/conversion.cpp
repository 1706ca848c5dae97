#include "convert/conversion.h"

#include <condition_variable>
#include <initializer_list>
#include <map>
#include <mutex>

#include "anaglyph/framing.h"
#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "anaglyph/modes.h"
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

void FreeSlots(std::initializer_list<std::uint8_t> slots) {
  for (std::uint8_t slot : slots) {
    CurrentSlot = slot;
    FreeSlot();
  }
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
  if (!opened) FreeSlots({SLOT_LEFT, SLOT_RIGHT});
  return opened;
}

// Which rows of both eyes are in, as the decoding threads tell; workers wait here for theirs.
class RowArrival {
 public:
  static void RowsIn(void* context, unsigned eye, std::uint32_t first, std::uint32_t upTo) {
    auto* self = static_cast<RowArrival*>(context);
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      self->bands_[eye][first] = upTo;
    }
    self->arrived_.notify_all();
  }
  static void EyeEnded(void* context, unsigned eye, bool decoded) {
    auto* self = static_cast<RowArrival*>(context);
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      if (!decoded) self->failed_ = true;
      self->ended_[eye] = true;
    }
    self->arrived_.notify_all();
  }
  // Waits until rows first to last - 1 of both eyes are in, and with ended until both eyes are
  // decoded to their end, as their last rows are in before the rest of the file is checked;
  // false when an eye failed.
  bool WaitFor(std::uint32_t first, std::uint32_t last, bool ended) {
    std::unique_lock<std::mutex> hold(lock_);
    arrived_.wait(hold, [&] {
      return failed_ ||
             ((!ended || (ended_[0] && ended_[1])) && In(0, first, last) && In(1, first, last));
    });
    return !failed_;
  }

 private:
  // Bands, by their first row, hold their rows up to the one told; a row belongs to the band
  // with the greatest first row at or above it.
  bool In(unsigned eye, std::uint32_t first, std::uint32_t last) const {
    const std::map<std::uint32_t, std::uint32_t>& bands = bands_[eye];
    for (std::uint32_t row = first; row < last;) {
      auto band = bands.upper_bound(row);
      if (band == bands.begin()) return false;
      --band;
      if (band->second <= row) return false;
      row = band->second;
    }
    return true;
  }
  std::mutex lock_;
  std::condition_variable arrived_;
  std::map<std::uint32_t, std::uint32_t> bands_[2];
  bool ended_[2] = {false, false};
  bool failed_ = false;
};

// A large JPEG pair to a JPEG anaglyph, each stripe of it generated and encoded as soon as both
// eyes' rows are in: decoding, generation and encoding overlap. False when this road cannot be
// taken or anything on it fails: nothing has been reported then and no file changed (a save
// that fails leaves the old file), and the caller converts the pair the usual way, which says
// what is wrong.
bool ConvertedOnArrival(const PairJob& job, const ImageFormat& left, const ImageFormat& right,
                        const ImageFormat& output, const ConversionReport& report) {
  if (!CodecOptions.Threads || CodecOptions.PictureThreads < 4 || job.Stereo ||
      job.Left == job.Right || left.Load != LoadJpeg || right.Load != LoadJpeg ||
      output.Save != SaveJpeg || !FramingIsDefault(FramingSettings) ||
      ConversionSettings.TrueColorOutput == 0 || CodecOptions.ResizeWidth != 0 ||
      CodecOptions.ResizeHeight != 0) {
    return false;
  }
  GhostRule ghost{};
  if (GhostSettings.LeftLeak != 0 || GhostSettings.RightLeak != 0) {
    std::uint8_t leftChannels = 0, rightChannels = 0;
    GhostChannels(leftChannels, rightChannels);
    if (!MakeGhostRule(GhostSettings.LeftLeak, GhostSettings.RightLeak, leftChannels, rightChannels,
                       ghost)) {
      return false;
    }
  }
  const ConversionReport quiet{};
  const ImageDescriptor& l = ImageSlots[SLOT_LEFT].Descriptor;
  const ImageDescriptor& r = ImageSlots[SLOT_RIGHT].Descriptor;
  // Eyes of one size: every row of both is needed, so a save that is done has had all of them.
  if (PrepareEye(SLOT_LEFT, job.Left, left, quiet) != IMG_OK ||
      PrepareEye(SLOT_RIGHT, job.Right, right, quiet) != IMG_OK || l.Width != r.Width ||
      l.Height != r.Height) {
    FreeSlots({SLOT_LEFT, SLOT_RIGHT});
    return false;
  }
  RowArrival arrival;
  const JpegRowsArrival told{RowArrival::RowsIn, RowArrival::EyeEnded, &arrival};
  JpegPairDecode* pair =
      StartJpegPair(SLOT_LEFT, job.Left.c_str(), SLOT_RIGHT, job.Right.c_str(), &told);
  if (pair == nullptr) {
    FreeSlots({SLOT_LEFT, SLOT_RIGHT});
    return false;
  }
  // The anaglyph's block is had while the eyes decode.
  std::int16_t result = IMG_OK;
  AnaglyphRowJob* rows = BeginAnaglyphRows(result);
  ImageSlot& anaglyph = ImageSlots[SLOT_ANAGLYPH];
  std::uint8_t* block = rows != nullptr ? MemLock(anaglyph.Pixels) : nullptr;
  if (block != nullptr) {
    CurrentSlot = SLOT_ANAGLYPH;
    anaglyph.Descriptor.Source = GetRow;
    result = PrepareOutputDepth(anaglyph.Descriptor);
    const std::uint16_t width = anaglyph.Descriptor.Width, height = anaglyph.Descriptor.Height;
    auto ready = [&](std::uint32_t first, std::uint32_t last) {
      // Asked with no rows left, just before the file is published: the eyes' verdicts too.
      if (!arrival.WaitFor(first, last, first >= height)) return false;
      ComputeAnaglyphRows(*rows, first, last);
      for (std::uint32_t y = first; ghost.Active && y < last && y < height; ++y) {
        CompensateGhostRow(ghost, block + (height - 1 - y) * std::size_t{anaglyph.Stride}, width);
      }
      return true;
    };
    if (result == IMG_OK) {
      result = SaveJpegAsRowsArrive(anaglyph.Descriptor, job.Output.c_str(), ready,
                                    ThreadsBesideJpegPair(*pair));
    }
  } else {
    result = IMG_ABORTED;
  }
  // A save that stopped early leaves rows undecoded: the decoding finishes first.
  const std::int16_t decoded = FinishJpegPair(pair);
  if (result == IMG_OK) result = decoded;
  if (block != nullptr) MemUnlock(anaglyph.Pixels);
  EndAnaglyphRows(rows);
  if (result != IMG_OK) {
    FreeSlots({SLOT_LEFT, SLOT_RIGHT, SLOT_ANAGLYPH});
    return false;
  }
  CurrentSlot = SLOT_ANAGLYPH;
  if (!job.PairText.empty() && report.PairDone != nullptr) {
    report.PairDone(report.Context, job.PairText.c_str());
  }
  return true;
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
  if (format.ReadSecondInfo != nullptr && format.LoadSecond != nullptr) {
    // A file of one picture is told apart from a broken one, so that the user learns why.
    if (format.PictureCount != nullptr && format.PictureCount(path.c_str()) == 1) {
      FreeSlots({SLOT_LEFT, SLOT_RIGHT});
      Fail(report, ONE_PICTURE_TEXT, path, IMG_OK);
      return IMG_ERR_FORMAT;
    }
    ImageFormat second = format;
    second.ReadInfo = format.ReadSecondInfo;
    second.Load = format.LoadSecond;
    std::int16_t result = OpenEye(SLOT_LEFT, path, format, report);
    if (result == IMG_OK) result = OpenEye(SLOT_RIGHT, path, second, report);
    if (result != IMG_OK) FreeSlots({SLOT_LEFT, SLOT_RIGHT});
    return result;
  }
  if (layout == nullptr) layout = format.OwnLayout;
  if (layout == nullptr) {
    Fail(report, NO_LAYOUT_TEXT, path, IMG_OK);
    FreeSlots({SLOT_LEFT, SLOT_RIGHT});
    return IMG_ERR_FORMAT;
  }
  std::int16_t result = OpenEye(SLOT_LEFT, path, format, report);
  if (result == IMG_OK) {
    result = SplitStereoSlot(*layout);
    // IMG_ERR_FORMAT: a view would be empty; otherwise no memory.
    if (result == IMG_ERR_FORMAT) Fail(report, SPLIT_TOO_SMALL_TEXT, path, IMG_OK);
    if (result != IMG_OK && result != IMG_ERR_FORMAT) Fail(report, SPLIT_FAILED_TEXT, path, result);
  }
  if (result != IMG_OK) FreeSlots({SLOT_LEFT, SLOT_RIGHT});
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

std::int16_t (*EyesOpenedHook)(const PairJob& job, const ConversionReport& report) = nullptr;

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
  if (EyesOpenedHook == nullptr && ConvertedOnArrival(job, *left, *right, *output, report)) {
    return IMG_OK;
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
  if (result == IMG_OK && EyesOpenedHook != nullptr) result = EyesOpenedHook(job, report);
  if (result != IMG_OK) return result;
  result = GenerateFromEyes(report, job.Stereo ? job.Left : job.Right);
  if (result != IMG_OK) return result;
  if (!job.PairText.empty() && report.PairDone != nullptr) {
    report.PairDone(report.Context, job.PairText.c_str());
  }
  return SaveAnaglyphAs(ImageSlots[SLOT_ANAGLYPH].Descriptor, job.Output, *output, report);
}
