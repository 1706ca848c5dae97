// What alignment did, in words and as JSON: no OpenCV here, so both programs have it.
#include <cstdio>
#include <string>

#include "align/alignment.h"

// Prints the value, then looks at the text itself: if it starts with a minus but has no digit from
// 1 to 9, it is printed again from 0.0. With "%.2f", -0.004 first gives "-0.00" and comes back as
// "0.00", while -0.006 stays "-0.01". The format must take exactly one double; text beyond 63
// characters is cut.
std::string ShownFigure(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  const std::string shown = text;
  if (shown.find_first_of("123456789") == std::string::npos && shown[0] == '-') {
    std::snprintf(text, sizeof text, format, 0.0);
  }
  return text;
}

const char* AlignModelName(AlignModelKind kind) {
  switch (kind) {
    case AlignModelKind::Rows:
      return "rows";
    case AlignModelKind::Similarity:
      return "similarity";
    case AlignModelKind::Full:
      return "full";
    case AlignModelKind::Auto:
      return "auto";
    // None leaves the switch and shares the final return, so a value outside the enumeration also
    // reads "none".
    case AlignModelKind::None:
      break;
  }
  return "none";
}

std::string AlignmentLine(const AlignmentReport& report) {
  // A pair already lined up, or only measured for the window, was not moved.
  const std::string what = report.Model == AlignModelKind::None
                               ? std::string("not moved: ")
                               : std::string("aligned (") + AlignModelName(report.Model) + "): ";
  // The window shift is printed with "%+.1f" and so carries its sign even when positive: 12 reads
  // "+12.0", and -0.04 becomes "+0.0".
  return what + std::to_string(report.Inliers) + " matching points, rotation " +
         ShownFigure("%.2f", report.RotationDegrees) + " deg, scale " +
         ShownFigure("%.4f", report.Scale) + ", vertical shift " +
         ShownFigure("%.1f", report.VerticalShift) + " rows, vertical error " +
         ShownFigure("%.2f", report.ResidualBefore) + " -> " +
         ShownFigure("%.2f", report.ResidualAfter) + " px, parallax " +
         ShownFigure("%.2f", report.NearParallaxPercent) + "% .. " +
         ShownFigure("%.2f", report.FarParallaxPercent) + "% of the width, window " +
         ShownFigure("%+.1f", report.WindowShift) + " px";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// leadingFields goes in as it is, so the caller passes finished JSON members without braces or a
// trailing comma; the separator is added here, and only when there are some.
std::string AlignmentJson(const AlignmentReport& report, const std::string& leadingFields) {
  std::string json = "{" + leadingFields;
  if (!leadingFields.empty()) json += ", ";
  json += "\"model\": " + JsonString(AlignModelName(report.Model)) +
          ", \"inliers\": " + std::to_string(report.Inliers) +
          ", \"rotation_degrees\": " + ShownFigure("%.4f", report.RotationDegrees) +
          ", \"scale\": " + ShownFigure("%.6f", report.Scale) +
          ", \"vertical_shift\": " + ShownFigure("%.3f", report.VerticalShift) +
          ", \"residual_before\": " + ShownFigure("%.3f", report.ResidualBefore) +
          ", \"residual_after\": " + ShownFigure("%.3f", report.ResidualAfter) +
          ", \"near_parallax_percent\": " + ShownFigure("%.3f", report.NearParallaxPercent) +
          ", \"far_parallax_percent\": " + ShownFigure("%.3f", report.FarParallaxPercent) +
          ", \"window_shift\": " + ShownFigure("%.3f", report.WindowShift) + ", \"warnings\": [";
  // The comma comes before each warning but the first, so no warnings give an empty array.
  for (std::size_t i = 0; i < report.Warnings.size(); ++i) {
    json += (i == 0 ? "" : ", ") + JsonString(report.Warnings[i]);
  }
  return json + "]}";
}
