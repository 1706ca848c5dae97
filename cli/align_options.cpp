#include "cli/align_options.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "align/alignment.h"
#include "anaglyph/framing.h"
#include "anaglyph/settings.h"
#include "cli/cli_common.h"
#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "image/image_store.h"
#include "image/result.h"

namespace {

struct AlignArguments {
  std::string Align;  // empty: no alignment; otherwise a model and/or "require"
  bool NoCrop = false;
  std::string Window;       // "auto", "P%" or empty
  std::string MaxParallax;  // "P%" or empty for 1/30 of the width
  bool Once = false;
  std::string Report;                 // FILE.json
  std::string Offset, VerticalShift;  // as given
};
AlignArguments arguments;

// What the step does, worked out from the arguments.
struct AlignStep {
  bool Align = false;  // estimate (and apply) a model
  bool Require = false;
  AlignOptions Options;
  std::optional<double> OffsetPercent, ShiftPercent;  // of the width, of the height
  bool Once = false;
  std::string Report;
  std::string Parts;  // the folder the pairs' records are gathered in
};
AlignStep step;

// The --align-once model, or its failure, once found.
std::optional<Result<AlignmentModel>> onceModel;

// "12", "-7", "2.5%", "-3%": the number, and whether it was a percentage.
bool ParseAmount(const std::string& text, double& value, bool& percent) {
  std::string number = text;
  percent = !number.empty() && number.back() == '%';
  if (percent) number.pop_back();
  if (number.empty() || number.size() > 24) return false;
  std::size_t used = 0;
  try {
    value = std::stod(number, &used);
  } catch (...) {
    return false;
  }
  if (used != number.size() || !std::isfinite(value)) return false;
  // Pixels are whole.
  return percent || value == std::floor(value);
}

CLI::Validator Amount(const char* name, double pixelLimit, double percentLimit) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        double value = 0;
        bool percent = false;
        if (!ParseAmount(text, value, percent)) {
          return "\"" + text + "\" is not a number of pixels or a percentage (12, -7, 2.5%)";
        }
        if (percent ? std::abs(value) > percentLimit : std::abs(value) > pixelLimit) {
          return std::string(name) + " " + text + " is out of range";
        }
        return {};
      },
      "N|P%");
}

bool ParseModel(const std::string& text, AlignModelKind& model, bool& require) {
  model = AlignModelKind::Auto;
  require = false;
  std::stringstream parts(text);
  std::string part;
  bool named = false;
  while (std::getline(parts, part, ',')) {
    std::transform(part.begin(), part.end(), part.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (part == "require") {
      require = true;
    } else if (!named &&
               (part == "auto" || part == "rows" || part == "similarity" || part == "full")) {
      named = true;
      model = part == "rows"         ? AlignModelKind::Rows
              : part == "similarity" ? AlignModelKind::Similarity
              : part == "full"       ? AlignModelKind::Full
                                     : AlignModelKind::Auto;
    } else {
      return false;
    }
  }
  return true;
}

const CLI::Validator MODEL(
    [](std::string& text) -> std::string {
      AlignModelKind model;
      bool require = false;
      return ParseModel(text, model, require)
                 ? std::string()
                 : "\"" + text +
                       "\" is not auto, rows, similarity or full, with or without "
                       ",require";
    },
    "MODEL");

const CLI::Validator WINDOW(
    [](std::string& text) -> std::string {
      double value = 0;
      bool percent = false;
      if (text == "auto") return {};
      if (ParseAmount(text, value, percent) && percent && std::abs(value) <= 50) return {};
      return "\"" + text + "\" is not auto or a percentage of the width (1.5%)";
    },
    "auto|P%");

const CLI::Validator PARALLAX(
    [](std::string& text) -> std::string {
      std::string number = text;
      if (!number.empty() && number.back() == '%') number.pop_back();
      double value = 0;
      bool percent = false;
      if (ParseAmount(number + "%", value, percent) && value > 0 && value <= 100) return {};
      return "\"" + text + "\" is not a percentage of the width above 0 (3.3%)";
    },
    "P%");

std::string JoinedPath(const std::string& name) {
  return step.Parts + "/" + name;
}

// One pair's record for --report, kept as a file of the parts folder so that a batch's workers
// can each add theirs; named after the output, whose name gives the pair's place.
void KeepRecord(const PairJob& job, const std::string& json) {
  if (step.Report.empty()) return;
  std::error_code failed;
  std::filesystem::create_directories(step.Parts, failed);
  const std::string name = std::to_string(std::hash<std::string>{}(job.Output)) + ".json";
  std::ofstream(JoinedPath(name)) << JsonString(job.Output) << "\n" << json << "\n";
}

std::string RecordFields(const PairJob& job) {
  return "\"left\": " + JsonString(job.Left) +
         ", \"right\": " + JsonString(job.Stereo ? job.Left : job.Right) +
         ", \"output\": " + JsonString(job.Output);
}

Image TakeEye(std::uint8_t slot) {
  ImageSlot& s = ImageSlots[slot];
  Image image = Image::Adopt(s.Pixels, s.Descriptor.Width, s.Descriptor.Height);
  if (!image.Empty()) s.Pixels = nullptr;
  return image;
}

void PutEye(std::uint8_t slot, Image image) {
  ImageSlot& s = ImageSlots[slot];
  s.Descriptor.Width = static_cast<std::uint16_t>(image.Width());
  s.Descriptor.Height = static_cast<std::uint16_t>(image.Height());
  s.Height = s.Descriptor.Height;
  s.Stride = SlotStride(s.Descriptor.Width);
  s.Pixels = image.Release();
}

// The percentages of --offset and --vshift in pixels of this pair, and the limits of both.
std::int16_t FitOffsets(const PairJob& job, const ConversionReport& report) {
  const ImageDescriptor& l = ImageSlots[SLOT_LEFT].Descriptor;
  const ImageDescriptor& r = ImageSlots[SLOT_RIGHT].Descriptor;
  const int width = std::min(l.Width, r.Width), height = std::min(l.Height, r.Height);
  if (step.OffsetPercent) {
    ConversionSettings.ImageOffset =
        static_cast<std::int16_t>(std::lround(*step.OffsetPercent / 100 * width));
  }
  if (step.ShiftPercent) {
    FramingSettings.VerticalShift =
        static_cast<std::int32_t>(std::lround(*step.ShiftPercent / 100 * height));
  }
  const int offset = ConversionSettings.ImageOffset;
  if (2 * std::abs(offset) > width) {
    const std::string text = "the offset of " + std::to_string(offset) +
                             " columns is more than half the picture width " +
                             std::to_string(width);
    if (report.Failure != nullptr) {
      report.Failure(report.Context, text.c_str(), job.Left.c_str(), IMG_OK);
    }
    return IMG_ERR_FORMAT;
  }
  return IMG_OK;
}

std::int16_t AlignOpenedEyes(const PairJob& job, const ConversionReport& report);

}  // namespace

void AddAlignOptions(CLI::App& sub, int& offset, int& verticalShift) {
  sub.add_option("--offset", arguments.Offset,
                 "Horizontal offset between the eyes: pixels up to half the width, or a "
                 "percentage of the width (2.5%)")
      ->check(Amount("--offset", 32767, 50))
      ->each([&offset](const std::string& text) {
        double value = 0;
        bool percent = false;
        if (ParseAmount(text, value, percent) && !percent) offset = static_cast<int>(value);
      })
      ->default_str("0");
  CLI::Option* vshift =
      sub.add_option("--vshift", arguments.VerticalShift,
                     "Rows the right eye moves down (negative: up), smaller than the height, or "
                     "a percentage of the height (-1.5%)")
          ->check(Amount("--vshift", 65535, 99))
          ->each([&verticalShift](const std::string& text) {
            double value = 0;
            bool percent = false;
            if (ParseAmount(text, value, percent) && !percent) {
              verticalShift = static_cast<int>(value);
            }
          })
          ->default_str("0");
  sub.add_option("--align", arguments.Align,
                 "Line the right eye up with the left: auto (alone: the simplest model that "
                 "does as well as the full one), rows, similarity (rotation, scale, vertical "
                 "shift) or full (rectification of both eyes); ',require' (or require alone) "
                 "fails when no alignment is found")
      ->expected(0, 1)
      ->default_str("auto")
      ->check(MODEL)
      ->excludes(vshift);
  sub.add_flag("--no-crop", arguments.NoCrop,
               "After alignment keep the left eye's canvas, with what the right eye does not "
               "cover black, in place of the rectangle both cover");
  sub.add_option("--window", arguments.Window,
                 "Place the stereo window: auto (the nearest points at the screen), or P% (the "
                 "nearest points that share of the width behind it)")
      ->check(WINDOW);
  sub.add_option("--max-parallax", arguments.MaxParallax,
                 "Warn when the far points lie more than this share of the width behind the "
                 "screen (default 3.3%, 1/30)")
      ->check(PARALLAX);
  sub.add_flag("--align-once", arguments.Once,
               "In a batch, find the alignment on the first pair and apply it to every pair");
  sub.add_option("--report", arguments.Report,
                 "Write what alignment did to FILE.json (one object; a list of them for a "
                 "batch)");
}

bool ApplyAlignOptions(std::string& problem) {
  step = AlignStep{};
  onceModel.reset();
  EyesOpenedHook = nullptr;
  double value = 0;
  bool percent = false;
  if (!arguments.Offset.empty() && ParseAmount(arguments.Offset, value, percent) && percent) {
    step.OffsetPercent = value;
  }
  if (!arguments.VerticalShift.empty() && ParseAmount(arguments.VerticalShift, value, percent) &&
      percent) {
    step.ShiftPercent = value;
  }
  const bool alignGiven = !arguments.Align.empty();
  if (alignGiven) ParseModel(arguments.Align, step.Options.Model, step.Require);
  if (!arguments.Window.empty()) {
    if (arguments.Window == "auto") {
      step.Options.Window = WindowPlacement::Auto;
    } else {
      ParseAmount(arguments.Window, step.Options.WindowPercent, percent);
      step.Options.Window = WindowPlacement::Behind;
    }
    // The window alone measures the pair without moving it.
    if (!alignGiven) step.Options.Model = AlignModelKind::None;
  }
  if (!arguments.MaxParallax.empty()) {
    std::string number = arguments.MaxParallax;
    if (number.back() == '%') number.pop_back();
    step.Options.MaxParallaxPercent = std::stod(number);
  }
  step.Align = alignGiven || !arguments.Window.empty();
  const bool needsAlignment = arguments.NoCrop || arguments.Once || !arguments.Report.empty() ||
                              !arguments.MaxParallax.empty();
  if (needsAlignment && !step.Align) {
    problem = "--no-crop, --max-parallax, --align-once and --report need --align or --window";
    return false;
  }
  step.Options.Crop = !arguments.NoCrop;
  step.Once = arguments.Once;
  step.Report = arguments.Report;
  if (!step.Report.empty()) {
    const std::filesystem::path report(step.Report);
    step.Parts = (report.parent_path().empty() ? std::filesystem::path(".") : report.parent_path())
                     .string() +
                 "/." + report.filename().string() + ".parts-" + std::to_string(getpid());
    const std::filesystem::path folder = std::filesystem::path(step.Parts).parent_path();
    if (!std::filesystem::is_directory(folder)) {
      problem = "--report: the folder of " + step.Report + " does not exist";
      return false;
    }
  }
  // Offsets of the old range fit every picture of 100 columns and more: they keep the roads
  // that generate while the eyes are read.
  const bool wideOffset = !arguments.Offset.empty() && !step.OffsetPercent &&
                          std::abs(std::stod(arguments.Offset)) > 50;
  if (step.Align || step.OffsetPercent || step.ShiftPercent || wideOffset) {
    EyesOpenedHook = AlignOpenedEyes;
  }
  return true;
}

namespace {

std::int16_t AlignOpenedEyes(const PairJob& job, const ConversionReport& report) {
  std::int16_t result = FitOffsets(job, report);
  if (result != IMG_OK || !step.Align) return result;
  const std::string& rightPath = job.Stereo ? job.Left : job.Right;
  // The processors this conversion may use: a batch worker's share, or --threads.
  step.Options.Threads = CodecOptions.PictureThreads;
  Image left = TakeEye(SLOT_LEFT);
  Image right = TakeEye(SLOT_RIGHT);
  if (left.Empty() || right.Empty()) {
    if (!left.Empty()) PutEye(SLOT_LEFT, std::move(left));
    if (!right.Empty()) PutEye(SLOT_RIGHT, std::move(right));
    return IMG_OK;
  }
  Result<AlignmentModel> model =
      onceModel ? *onceModel : EstimateAlignment(left, right, step.Options);
  if (step.Once && !onceModel) onceModel = model;
  std::optional<Result<AlignedEyes>> eyes;
  if (model) eyes = ApplyAlignment(left, right, model.Value(), step.Options);
  const Error* failure = !model ? &model.Failure() : !*eyes ? &eyes->Failure() : nullptr;
  if (failure != nullptr) {
    PutEye(SLOT_LEFT, std::move(left));
    PutEye(SLOT_RIGHT, std::move(right));
    KeepRecord(job, "{" + RecordFields(job) +
                        ", \"model\": null, \"failure\": " + JsonString(failure->Text()) + "}");
    if (step.Require) {
      Fail(rightPath, failure->Text());
      return IMG_ERR_FORMAT;
    }
    EndProgress();
    std::fprintf(stderr,
                 "%s: %s: warning: %s; no alignment found, the pair is converted as it is\n",
                 CLI_NAME, Printable(rightPath).c_str(), Printable(failure->Text()).c_str());
    return IMG_OK;
  }
  AlignedEyes& done = eyes->Value();
  EndProgress();
  if (!QuietOutput) {
    std::fprintf(stderr, "%s: %s: %s\n", CLI_NAME, Printable(rightPath).c_str(),
                 AlignmentLine(done.Report).c_str());
  }
  for (const std::string& warning : done.Report.Warnings) {
    std::fprintf(stderr, "%s: %s: warning: %s\n", CLI_NAME, Printable(rightPath).c_str(),
                 Printable(warning).c_str());
  }
  KeepRecord(job, AlignmentJson(done.Report, RecordFields(job)));
  PutEye(SLOT_LEFT, std::move(done.Left));
  PutEye(SLOT_RIGHT, std::move(done.Right));
  return IMG_OK;
}

}  // namespace

bool PrepareAlignOnce(const std::vector<PairJob>& jobs, FormatRule formats,
                      const ConversionReport& report) {
  if (!step.Once || !step.Align || jobs.empty() || onceModel) return true;
  const PairJob& job = jobs.front();
  std::string problem;
  const ImageFormat* left = formats(job.Left, problem);
  const ImageFormat* right = job.Stereo ? left : formats(job.Right, problem);
  if (left == nullptr || right == nullptr) return true;  // the pair's conversion says why
  std::int16_t result =
      job.Stereo ? OpenStereo(job.Left, *left, job.LayoutGiven ? &job.Layout : nullptr, report)
                 : OpenEye(SLOT_LEFT, job.Left, *left, report);
  if (result == IMG_OK && !job.Stereo) result = OpenEye(SLOT_RIGHT, job.Right, *right, report);
  if (result == IMG_OK) result = FitOffsets(job, report);
  if (result == IMG_OK) {
    Image l = TakeEye(SLOT_LEFT), r = TakeEye(SLOT_RIGHT);
    step.Options.Threads = CodecOptions.PictureThreads;
    onceModel = EstimateAlignment(l, r, step.Options);
    PutEye(SLOT_LEFT, std::move(l));
    PutEye(SLOT_RIGHT, std::move(r));
  }
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    CurrentSlot = slot;
    FreeSlot();
  }
  return result == IMG_OK;
}

bool FinishAlignReport(bool batch) {
  if (step.Report.empty()) return true;
  std::vector<std::pair<std::string, std::string>> records;  // output, record
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(step.Parts, failed)) {
    std::ifstream in(entry.path());
    std::string output, record;
    std::getline(in, output);
    std::getline(in, record);
    if (!record.empty()) records.emplace_back(output, record);
  }
  std::filesystem::remove_all(step.Parts, failed);
  std::sort(records.begin(), records.end());
  std::string json;
  if (batch) {
    json = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
      json += (i == 0 ? "\n  " : ",\n  ") + records[i].second;
    }
    json += records.empty() ? "]\n" : "\n]\n";
  } else {
    json = (records.empty() ? std::string("{}") : records.front().second) + "\n";
  }
  OutputFile* out = CreateOutput(step.Report.c_str());
  bool written = out != nullptr && WriteOutput(out, json.data(), json.size());
  if (out != nullptr && !written) AbandonOutput(out);
  // FinishOutput closes the file whatever it answers.
  if (written) written = FinishOutput(out);
  if (!written) Fail(step.Report, WithCause("cannot write the alignment report", IMG_ERR_WRITE));
  return written;
}
