/*
 * Turns the options shared with convert into the settings of a film job. AddVideoConversionOptions
 * registers them and must run before parsing. FillVideoRule then takes the parsed record, has the
 * conversion and its row and ghost rules made, and copies the results into the job. The align
 * string joins the two: one binds it to the parser, the other reads it.
 */
#include "cli/video_options.h"

#include "anaglyph/engine.h"

void AddVideoConversionOptions(CLI::App& sub, ConversionOptions& options, std::string& align) {
  AddConversionOptions(sub, options);
  // CLI11 throws when a name is registered twice, so convert's --align must go before the film's
  // is added.
  for (const char* name : {"--colors", "--quality", "--threads", "--align"}) {
    if (CLI::Option* option = sub.get_option_no_throw(name)) sub.remove_option(option);
  }
  // A bare --align yields film. Leaving it out leaves the string as the caller set it, and
  // FillVideoRule reads an empty one as Off. IsMember rewrites Per-Shot to per-shot, which the
  // exact comparison there needs.
  CLI::Option* option =
      sub.add_option("--align", align,
                     "Find the vertical shift that lines the right eye up with the left: once for "
                     "the film (film, the default: on its first frames or at --align-at), or again "
                     "at every scene change (per-shot)")
          ->expected(0, 1)
          ->default_str("film")
          ->transform(CLI::IsMember({"film", "per-shot"}, CLI::ignore_case));
  if (CLI::Option* vshift = sub.get_option_no_throw("--vshift")) option->excludes(vshift);
}

// Use job only after true: the last check fails with job already filled.
bool FillVideoRule(const ConversionOptions& options, const std::string& align, VideoJob& job,
                   std::string& problem) {
  // convert's record of the options, for 24-bit output; the frame rule is made from it.
  const ImageFormat* truecolour = FormatForPath("frame.tga", problem);
  if (truecolour == nullptr) return false;
  Conversion conversion;
  if (!MakeConversion(options, *truecolour, conversion, problem)) return false;
  Result<AnaglyphRowRule> rows = MakeAnaglyphRowRule(conversion);
  if (!rows) {
    problem = rows.Failure().Text();
    return false;
  }
  Result<GhostRule> ghost = MakeConversionGhostRule(conversion);
  if (!ghost) {
    problem = ghost.Failure().Text();
    return false;
  }
  job.Rule.Rows = rows.Value();
  job.Rule.Ghost = ghost.Value();
  job.Rule.Offset = conversion.Offset;
  job.Rule.Crop = conversion.Frame.Crop;
  job.VerticalShift = conversion.Frame.VerticalShift;
  job.Fit = conversion.Frame.Fit;
  job.ResizeWidth = conversion.ResizeWidth;
  job.ResizeHeight = conversion.ResizeHeight;
  job.Align = align.empty()         ? VideoAlign::Off
              : align == "per-shot" ? VideoAlign::PerShot
                                    : VideoAlign::Film;
  if (job.Align == VideoAlign::PerShot && job.Rule.Crop) {
    problem = "--crop and --align per-shot: the shift of each shot would change the frame size";
    return false;
  }
  return true;
}
