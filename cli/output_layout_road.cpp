// The layout road of convert and batch: both eyes opened as for an anaglyph, framed, laid out
// and written by the writer of the output's kind.
#include <utility>
#include <vector>

#include "anaglyph/palette_index.h"
#include "cli/cli_common.h"
#include "cli/job_pool.h"
#include "cli/output_layout_options.h"
#include "codecs/codec_options.h"
#include "codecs/stereo_writers.h"
#include "codecs/wiggle.h"
#include "convert/output_layout.h"
#include "display/quantize.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

constexpr char FRAME_FAILED_TEXT[] = "Error framing the two views";
constexpr char LAYOUT_SAVE_FAILED_TEXT[] = "Error saving the stereo picture";

// The callback gets IMG_OK in place of a result code; the callers put the reason into the text.
void Report(const ConversionReport& report, const std::string& text, const std::string& path) {
  if (report.Failure != nullptr) report.Failure(report.Context, text.c_str(), path.c_str(), IMG_OK);
}

std::string WithReason(const char* text, const Error& error) {
  return std::string(text) + " (" + error.Text() + ")";
}

// Parsed anew from the kept text on each call. Whether parsing worked is not tested, so the text
// must have been checked before the run.
OutputLayout Layout() {
  OutputLayout layout = OutputLayout::Anaglyph;
  ParseOutputLayout(ChosenLayout().Layout, layout);
  return layout;
}

// The eye picture of a slot as a value; the slot is empty afterwards.
Image TakeSlot(std::uint8_t index) {
  ImageSlot& slot = ImageSlots[index];
  const std::uint32_t width = slot.Descriptor.Width, height = slot.Descriptor.Height;
  Image picture;
  // The pixels are taken over only if the buffer is laid out as an Image expects: the same stride
  // and room for one row more than the height, so 100 rows need 101 strides. Otherwise the picture
  // stays empty and the slot is freed with its pixels.
  if (slot.Pixels != nullptr && width != 0 && height != 0 && slot.Height == height &&
      slot.Stride == Image::StrideFor(width) &&
      MemSize(slot.Pixels) >= (std::size_t{height} + 1) * Image::StrideFor(width)) {
    picture = Image::Adopt(slot.Pixels, width, height);
    slot.Pixels = nullptr;  // adopted, or freed when it could not be locked
  }
  // FreeSlot works on CurrentSlot, so the slot is selected first. Its Pixels are null after an
  // adoption, or FreeSlot would release memory that the picture now owns. CurrentSlot stays at
  // index for the caller.
  CurrentSlot = index;
  FreeSlot();
  return picture;
}

// A picture of a format of the table, written from the anaglyph slot as an anaglyph is; the
// 8-bit formats get the median cut of the picture.
std::int16_t SaveThroughFormat(Image picture, const ImageFormat& format, const std::string& path,
                               std::string& problem) {
  const std::uint32_t width = picture.Width(), height = picture.Height();
  // The slot and the descriptor keep the size in 16 bits, where 70000 would wrap to 4464, so the
  // limits are tested before the casts below. Two views side by side can pass the width limit
  // though each eye alone is within it.
  if (width > LARGE_IMAGE_WIDTH || height > MAX_IMAGE_HEIGHT) {
    problem = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
              " is more than the limit of " + std::to_string(LARGE_IMAGE_WIDTH) + " x " +
              std::to_string(MAX_IMAGE_HEIGHT);
    return IMG_ERR_FORMAT;
  }
  // Whatever the slot still holds is released before its fields are overwritten, or the old pixels
  // would be lost.
  CurrentSlot = SLOT_ANAGLYPH;
  FreeSlot();
  ImageSlot& slot = ImageSlots[SLOT_ANAGLYPH];
  ImageDescriptor& d = slot.Descriptor;
  ClearDescriptor(d);
  slot.Stride = SlotStride(static_cast<std::uint16_t>(width));
  slot.Height = static_cast<std::uint16_t>(height);
  // From here the slot owns the pixels and picture is empty. There is no return before the
  // FreeSlot at the end, so they are released after success and failure alike.
  slot.Pixels = picture.Release();
  d.Width = static_cast<std::uint16_t>(width);
  d.Height = static_cast<std::uint16_t>(height);
  d.BitsPerPixel = 24;
  // The width is rounded up to a multiple of 8 pixels, and 8 pixels take 24 bytes: 101 pixels give
  // 13 groups, or 312 bytes a row, and 10 such rows 3120.
  d.DataSize = (width + 7u) / 8u * 24u * height;
  d.Source = GetRow;
  SetDescriptorFileName(d, path.c_str());
  std::int16_t result = IMG_OK;
  const bool indexed = format.EightBitOutputOnly;
  if (indexed) {
    std::int16_t colours = 256;
    result = QuantizeImage(d.Width, d.Height, colours, d.Palette, GetRow);
    if (result == IMG_OK) {
      // The palette of this picture comes with its own index lookup, which must be in place before
      // Save asks for 8-bit rows.
      UseNearestIndex(d.Palette, colours);
      d.BitsPerPixel = 8;
    }
  }
  // Selected again so that saving finds the anaglyph slot, whatever the quantising left selected.
  CurrentSlot = SLOT_ANAGLYPH;
  if (result == IMG_OK) result = format.Save(d, path.c_str());
  // Undoes UseNearestIndex, also after a failure, so that this picture's palette does not serve
  // the next one.
  if (indexed) UseGridIndex();
  // The codec's own words are preferred; the general text for the result code stands in when it
  // left none.
  if (result != IMG_OK) problem = CodecProblem().empty() ? ResultText(result) : CodecProblem();
  CurrentSlot = SLOT_ANAGLYPH;
  FreeSlot();
  return result;
}

Result<void> SaveViews(const EyeViews& views, const PairJob& job, const ImageFormat& format) {
  const LayoutChoice& chosen = ChosenLayout();
  const int quality = chosen.Quality;
  const std::string extension = OutputExtension(job.Output);
  const OutputLayout layout = Layout();
  // The extension is asked before the layout, since .jps and .mpo fix the arrangement of the eyes
  // themselves.
  if (extension == ".jps") return SaveJpsPair(views.Left, views.Right, quality, job.Output);
  if (extension == ".mpo") {
    return SaveMpoPair(views.Left, views.Right, quality,
                       ReadJpegExif(job.Left, views.Left.Width(), views.Left.Height()), job.Output);
  }
  if (layout == OutputLayout::Wiggle && extension == ".webp") {
    return SaveWiggleWebp(views.Left, views.Right, chosen.WiggleMs, quality, job.Output);
  }
  if (layout == OutputLayout::Wiggle) {
    PaletteEntry palette[256];
    Result<int> colours = WigglePalette(views.Left, views.Right, palette);
    if (!colours) return MakeError(colours.Code(), job.Output, colours.Failure().Cause);
    return SaveWiggleGif(views.Left, views.Right, palette, colours.Value(), chosen.WiggleMs,
                         job.Output);
  }
  Result<Image> picture = ComposeLayout(views.Left, views.Right, layout);
  if (!picture) return MakeError(picture.Code(), job.Output, picture.Failure().Cause);
  std::string problem;
  const std::int16_t result =
      SaveThroughFormat(std::move(picture.Value()), format, job.Output, problem);
  if (result != IMG_OK) return MakeError(result, job.Output, problem);
  return {};
}

// What a job needs besides its index. It holds pointers to the arguments of RunLayoutJobs, so it
// must not be used after that call ends.
struct LayoutJobs {
  unsigned Workers;
  const std::vector<PairJob>* Jobs;
  FormatRule Formats;
  const ConversionReport* Report;
};

int ConvertListedLayoutPair(std::size_t index, void* context) {
  const LayoutJobs& run = *static_cast<const LayoutJobs*>(context);
  return ConvertLayoutPair((*run.Jobs)[index], run.Formats, *run.Report);
}

// context points to the number of workers. With one worker or none, the pairs run in order and the
// first failure ends the run, leaving later pairs unconverted; with more, RunJobs hands out the
// indexes and reports through failure.
std::int16_t RunLayoutJobs(void* context, const std::vector<PairJob>& jobs, FormatRule formats,
                           const ConversionReport& report) {
  LayoutJobs run{*static_cast<const unsigned*>(context), &jobs, formats, &report};
  if (run.Workers <= 1) {
    for (const PairJob& job : jobs) {
      const std::int16_t result = ConvertLayoutPair(job, formats, report);
      if (result != IMG_OK) return result;
    }
    return IMG_OK;
  }
  int failure = IMG_OK;
  RunJobs(jobs.size(), run.Workers, ConvertListedLayoutPair, &run, &failure);
  return static_cast<std::int16_t>(failure);
}

}  // namespace

std::int16_t ConvertLayoutPair(const PairJob& job, FormatRule formats,
                               const ConversionReport& report) {
  std::string problem;
  const ImageFormat* left = formats(job.Left, problem);
  const ImageFormat* right = left == nullptr ? nullptr
                             : job.Stereo    ? left
                                             : formats(job.Right, problem);
  const ImageFormat* output = right != nullptr ? formats(job.Output, problem) : nullptr;
  if (output == nullptr) {
    Report(report, problem, std::string());
    return IMG_ERR_FORMAT;
  }
  std::int16_t result = IMG_OK;
  if (job.Stereo) {
    result = OpenStereo(job.Left, *left, job.LayoutGiven ? &job.Layout : nullptr, report);
  } else {
    result = OpenEye(SLOT_LEFT, job.Left, *left, report);
    if (result == IMG_OK) result = OpenEye(SLOT_RIGHT, job.Right, *right, report);
  }
  // Both slots are emptied before result is tested: if the right eye fails to open, the left eye's
  // pixels would otherwise stay behind in their slot.
  const Image leftEye = TakeSlot(SLOT_LEFT);
  const Image rightEye = TakeSlot(SLOT_RIGHT);
  if (result != IMG_OK) return result;

  const LayoutChoice& chosen = ChosenLayout();
  // The fields are filled by position, so their order must follow the declaration of ViewFraming.
  const ViewFraming framing{chosen.Offset, chosen.VerticalShift, chosen.Fit, chosen.Crop,
                            chosen.Align};
  Result<EyeViews> views = FrameEyeViews(leftEye, rightEye, framing);
  if (!views) {
    Report(report, WithReason(FRAME_FAILED_TEXT, views.Failure()), std::string());
    return views.Code();
  }
  const EyeViews& done = views.Value();
  if (done.Aligned && report.Aligned != nullptr) {
    report.Aligned(report.Context, AlignmentMessage(done.Alignment.Found, done.Shift).c_str(),
                   (job.Stereo ? job.Left : job.Right).c_str());
  }
  // Reported once the views are ready but before they are saved, so a failure to save can still
  // follow it.
  if (!job.PairText.empty() && report.PairDone != nullptr) {
    report.PairDone(report.Context, job.PairText.c_str());
  }
  Result<void> saved = SaveViews(views.Value(), job, *output);
  if (!saved) {
    Report(report, WithReason(LAYOUT_SAVE_FAILED_TEXT, saved.Failure()), job.Output);
    return saved.Code();
  }
  return IMG_OK;
}

// The const_cast only makes the pointer fit the runner's void* context; RunLayoutJobs reads it as
// const. The number is read when the run starts, so it may be set after this call but must live
// until then.
PairRunner LayoutPairRunner(const unsigned* jobs) {
  return PairRunner{const_cast<unsigned*>(jobs), RunLayoutJobs};
}
