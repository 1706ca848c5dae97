/*
 * Turns the texts of the alignment options into one record that a Conversion points at, and each
 * pair's outcome into stderr lines and JSON. Parsing fills arguments, ApplyAlignOptions builds
 * step from them, AlignmentLines runs once a pair has been aligned, and FinishAlignReport comes
 * after the last pair. All of this state is file-wide, so one run at a time can use it. The lock
 * guards the appending to records; step is set up before the pairs start, and only the model found
 * under --align-once is added to it later.
 */
#include "cli/align_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <utility>

#include "align/alignment.h"
#include "cli/cli_common.h"
#include "codecs/file_io.h"
#include "image/result.h"

namespace {

struct AlignArguments {
  std::string Align;  // empty: no alignment; otherwise a model and/or "require"
  bool NoCrop = false;
  std::string Window;       // "auto", "P%" or empty
  std::string MaxParallax;  // "P%" or empty for 1/30 of the width
  bool Once = false;
  std::string Report;                 // FILE.json
  // Text, because a percentage becomes pixels only when a picture's size is known, and because
  // empty tells "not given" from 0.
  std::string Offset, VerticalShift;  // as given
};
AlignArguments arguments;

// What the conversions are asked for, worked out from the arguments; Conversion::Alignment
// points here.
struct AlignStep {
  // Options.Model is the kind of model asked for, Model the one found, which AlignmentLines fills
  // in under --align-once.
  EyeAlignment Record;
  bool Once = false;
  std::string Report;
};
AlignStep step;

// The --report records, by output (which gives a batch's pair order), from whichever pool
// thread converted the pair.
std::mutex recordsLock;
// The output's path, then the pair's JSON object; the path comes first so that sorting goes by it.
std::vector<std::pair<std::string, std::string>> records;

// "12", "-7", "2.5%", "-3%": the number, and whether it was a percentage.
bool ParseAmount(const std::string& text, double& value, bool& percent) {
  std::string number = text;
  percent = !number.empty() && number.back() == '%';
  if (percent) number.pop_back();
  // A lone "%" is empty by now and refused here.
  if (number.empty() || number.size() > 24) return false;
  std::size_t used = 0;
  try {
    value = std::stod(number, &used);
  } catch (...) {
    return false;
  }
  // std::stod stops at the first character it cannot use and accepts "inf" and "nan". "12px" uses
  // 2 of its 4 characters and is refused; "2.5%" gives 2.5 with percent set, while a plain "2.5"
  // fails the whole-number test below.
  if (used != number.size() || !std::isfinite(value)) return false;
  // Pixels are whole.
  return percent || value == std::floor(value);
}

CLI::Validator Amount(const char* name, double pixelLimit, double percentLimit) {
  // The validator outlives this call, so the lambda copies what it captures. An empty answer means
  // accepted, and the limits themselves pass: with a percentLimit of 50, "-50%" is taken and
  // "50.5%" is not.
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

// Takes comma-separated words in either order and case, with at most one model name.
// "Rows,require" gives Rows and true, "require" alone keeps Auto, and "rows,full" is refused at
// its second name.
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
      // The percent sign is required here, and a negative share passes: "-1.5%" is accepted, "2"
      // is not.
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
      // The sign is optional, so it is taken off and put back before parsing. "3.3" thus becomes
      // "3.3%"; without the sign ParseAmount would read it as pixels and refuse the fraction.
      if (ParseAmount(number + "%", value, percent) && value > 0 && value <= 100) return {};
      return "\"" + text + "\" is not a percentage of the width above 0 (3.3%)";
    },
    "P%");

// Called from several pool threads at once, hence the lock around the append.
void KeepRecord(const PairJob& job, const std::string& json) {
  if (step.Report.empty()) return;
  const std::lock_guard<std::mutex> held(recordsLock);
  records.emplace_back(job.Output, json);
}

// Gives the fields without braces, so that the failure record and AlignmentJson can each add their
// own. A stereo file holds both eyes and is named for both.
std::string RecordFields(const PairJob& job) {
  return "\"left\": " + JsonString(job.Left) +
         ", \"right\": " + JsonString(job.Stereo ? job.Left : job.Right) +
         ", \"output\": " + JsonString(job.Output);
}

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
  // A bare --align takes the default text "auto", so a non-empty arguments.Align is what shows
  // that the option was given.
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

bool ApplyAlignOptions(Conversion& conversion, std::string& problem) {
  // Each call starts over, and a Conversion set up by an earlier call still points at this same
  // record.
  step = AlignStep{};
  records.clear();
  conversion.Alignment = nullptr;
  EyeAlignment& record = step.Record;
  double value = 0;
  bool percent = false;
  if (!arguments.Offset.empty() && ParseAmount(arguments.Offset, value, percent) && percent) {
    record.OffsetPercent = value;
  }
  if (!arguments.VerticalShift.empty() && ParseAmount(arguments.VerticalShift, value, percent) &&
      percent) {
    record.ShiftPercent = value;
  }
  const bool alignGiven = !arguments.Align.empty();
  // The result can be ignored, as MODEL has checked the text during parsing.
  if (alignGiven) ParseModel(arguments.Align, record.Options.Model, record.Require);
  if (!arguments.Window.empty()) {
    if (arguments.Window == "auto") {
      record.Options.Window = WindowPlacement::Auto;
    } else {
      ParseAmount(arguments.Window, record.Options.WindowPercent, percent);
      record.Options.Window = WindowPlacement::Behind;
    }
    // The window alone measures the pair without moving it.
    if (!alignGiven) record.Options.Model = AlignModelKind::None;
  }
  if (!arguments.MaxParallax.empty()) {
    std::string number = arguments.MaxParallax;
    if (number.back() == '%') number.pop_back();
    record.Options.MaxParallaxPercent = std::stod(number);
  }
  // The window needs the pair measured, so it sets Align even without a model. A record made only
  // for percentages leaves Align false.
  record.Align = alignGiven || !arguments.Window.empty();
  const bool needsAlignment = arguments.NoCrop || arguments.Once || !arguments.Report.empty() ||
                              !arguments.MaxParallax.empty();
  if (needsAlignment && !record.Align) {
    problem = "--no-crop, --max-parallax, --align-once and --report need --align or --window";
    return false;
  }
  record.Options.Crop = !arguments.NoCrop;
  step.Once = arguments.Once;
  step.Report = arguments.Report;
  // Checked before any pair is converted, so that a long run does not end with nowhere to write. A
  // bare "out.json" has an empty parent path, which stands for the current folder.
  if (!step.Report.empty()) {
    const std::filesystem::path report(step.Report);
    const std::filesystem::path folder =
        report.parent_path().empty() ? std::filesystem::path(".") : report.parent_path();
    if (!std::filesystem::is_directory(folder)) {
      problem = "--report: the folder of " + step.Report + " does not exist";
      return false;
    }
  }
  // Offsets of the old range fit every picture of 100 columns and more: they keep the roads
  // that generate while the eyes are read.
  const bool wideOffset = !arguments.Offset.empty() && !record.OffsetPercent &&
                          std::abs(std::stod(arguments.Offset)) > 50;
  if (record.Align || record.OffsetPercent || record.ShiftPercent || wideOffset) {
    conversion.Alignment = &record;
  }
  return true;
}

std::string AlignmentLines(const AlignmentOutcome& outcome, const PairJob& job) {
  // The batch's first pair alone finds the model of --align-once; the others only use it.
  if (step.Once && !step.Record.Model) step.Record.Model = outcome.Model;
  const std::string start = std::string(CLI_NAME) + ": " + Printable(outcome.RightPath) + ": ";
  // A failed pair gets its record before the require test, so the report lists it either way.
  if (outcome.Failure != nullptr) {
    const std::string& text = outcome.Failure->Text();
    KeepRecord(
        job, "{" + RecordFields(job) + ", \"model\": null, \"failure\": " + JsonString(text) + "}");
    // Under require the pair fails with the cause.
    if (step.Record.Require) return {};
    return start + "warning: " + Printable(text) +
           "; no alignment found, the pair is converted as it is\n";
  }
  const AlignmentReport& report = *outcome.Report;
  std::string lines = QuietOutput ? std::string() : start + AlignmentLine(report) + "\n";
  for (const std::string& warning : report.Warnings) {
    lines += start + "warning: " + Printable(warning) + "\n";
  }
  KeepRecord(job, AlignmentJson(report, RecordFields(job)));
  return lines;
}

// True until a model has been stored, so it has to be asked before the first pair runs.
bool AlignsOnceFirst() {
  return step.Once && step.Record.Align && !step.Record.Model;
}

bool FinishAlignReport(bool batch) {
  if (step.Report.empty()) return true;
  // Pairs finish in any order, and sorting makes the file the same on each run. The order is that
  // of text: "10.png" comes before "9.png". No lock is taken, so every pair must have ended.
  std::sort(records.begin(), records.end());
  std::string json;
  // A batch writes a list even for one pair, and "[]" for none; a single conversion writes its
  // bare object, or "{}" without a record.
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
  // An output that was opened ends in exactly one of two calls: AbandonOutput after a failed
  // write, FinishOutput after a complete one.
  if (out != nullptr && !written) AbandonOutput(out);
  // FinishOutput closes the file whatever it answers.
  if (written) written = FinishOutput(out);
  if (!written)
    Fail(step.Report,
         WithCause("cannot write the alignment report", MakeError(IMG_ERR_WRITE, step.Report)));
  return written;
}
