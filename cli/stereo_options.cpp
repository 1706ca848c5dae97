/*
 * Defines --layout and settles how a stereo file holds its two eyes before a job is run. The
 * validator of AddLayoutOption refuses unknown names, which lets StereoJobOptions parse the text
 * again without testing the result. StereoJobOptions then weighs the text against the file's
 * format, writing to the job on the way, so a refused job can be partly filled.
 */
#include "cli/stereo_options.h"

#include "cli/formats.h"
#include "convert/stereo.h"

void AddLayoutOption(CLI::App& sub, std::string& layout) {
  sub.add_option("--layout", layout,
                 "How a picture holds both eyes' views: sbsl (left eye's view on the left "
                 "half), sbsr (on the right half), abl (above), abr (below); sbs2l, sbs2r, "
                 "ab2l, ab2r: views squeezed to half width (height), stretched back")
      ->check(CLI::Validator(
          [](std::string& text) {
            StereoLayout parsed;
            return ParseStereoLayout(text, parsed)
                       ? std::string()
                       : "\"" + text + "\" is not a layout (" + StereoLayoutNames() + ")";
          },
          "L"));
}

std::string StereoFileHelp() {
  return ".mpo (its first two pictures), .jps (side by side, the right eye's view on the "
         "left unless --layout says otherwise), or any picture with --layout";
}

bool StereoJobOptions(const std::string& path, const std::string& layout, PairJob& job,
                      std::string& problem) {
  const ImageFormat* format = FormatForPath(path, problem);
  if (format == nullptr) return false;
  job.Stereo = true;
  job.LayoutGiven = !layout.empty();
  if (job.LayoutGiven) ParseStereoLayout(layout, job.Layout);
  const bool twoPictures = format->Codec != nullptr && format->Codec->Kind == PictureKind::Mpo;
  if (twoPictures && job.LayoutGiven) {
    problem = "--layout: " + path + " holds the two eyes as two pictures, not one picture of both";
    return false;
  }
  // A format with a layout of its own needs no --layout; job.Layout is then left alone, and
  // LayoutGiven tells that it holds no choice.
  if (!twoPictures && format->OwnLayout == nullptr && !job.LayoutGiven) {
    problem = path + ": a picture of both eyes needs --layout to tell how it holds them (" +
              StereoLayoutNames() + ")";
    return false;
  }
  return true;
}
