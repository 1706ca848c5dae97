#include "cli/video_options.h"

#include "anaglyph/framing.h"
#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "anaglyph/settings.h"
#include "codecs/codec_options.h"

void AddVideoConversionOptions(CLI::App& sub, ConversionOptions& options, std::string& align) {
  AddConversionOptions(sub, options);
  for (const char* name : {"--colors", "--quality", "--threads", "--align"}) {
    sub.remove_option(sub.get_option(name));
  }
  sub.add_option("--align", align,
                 "Find the vertical shift that lines the right eye up with the left: once for "
                 "the film (film, the default: on its first frames or at --align-at), or again "
                 "at every scene change (per-shot)")
      ->expected(0, 1)
      ->default_str("film")
      ->transform(CLI::IsMember({"film", "per-shot"}, CLI::ignore_case))
      ->excludes(sub.get_option("--vshift"));
}

bool FillVideoRule(const ConversionOptions& options, const std::string& align, VideoJob& job,
                   std::string& problem) {
  // The settings records of convert, read back into the frame rule.
  std::string formatProblem;
  const ImageFormat* truecolour = FormatForPath("frame.tga", formatProblem);
  if (truecolour == nullptr) {
    problem = formatProblem;
    return false;
  }
  if (!ApplyConversionOptions(options, *truecolour, problem)) return false;
  if (!CurrentAnaglyphRowRule(job.Rule.Rows)) {
    problem = "--mode: no matrix for these glasses";
    return false;
  }
  std::uint8_t left = 0, right = 0;
  GhostChannels(left, right);
  if (!MakeGhostRule(GhostSettings.LeftLeak, GhostSettings.RightLeak, left, right,
                     job.Rule.Ghost)) {
    problem = "--ghost: each leak must be a percentage of 0 to 50";
    return false;
  }
  job.Rule.Offset = ConversionSettings.ImageOffset;
  job.Rule.Crop = FramingSettings.Crop != 0;
  job.VerticalShift = FramingSettings.VerticalShift;
  job.Fit = FramingSettings.Fit;
  job.ResizeWidth = CodecOptions.ResizeWidth;
  job.ResizeHeight = CodecOptions.ResizeHeight;
  job.Align = align.empty()         ? VideoAlign::Off
              : align == "per-shot" ? VideoAlign::PerShot
                                    : VideoAlign::Film;
  if (job.Align == VideoAlign::PerShot && job.Rule.Crop) {
    problem = "--crop and --align per-shot: the shift of each shot would change the frame size";
    return false;
  }
  return true;
}
