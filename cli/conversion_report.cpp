#include <cstdio>

#include "cli/cli_common.h"
#include "image/result.h"

std::string FailureText(const Error& error, const CliReport& report) {
  // The format rule's reason names the file itself.
  if (error.Step == nullptr) return error.Text();
  // A step whose own words say what was wrong; its cause is a detail of the picture.
  if (StepSaysAll(error)) {
    return report.Detailed && !error.Cause.empty() ? WithCause(error.Step, error) : error.Step;
  }
  return WithCause(error.Step, error);
}

void PrintFailure(const Error& error, const CliReport& report) {
  const std::string text = FailureText(error, report);
  // A failure of no file (generation) is the output's where a command names it.
  const std::string& path = error.Path.empty() && report.Detailed && error.Step != nullptr
                                ? report.OutputPath
                                : error.Path;
  if (!path.empty()) {
    Fail(path, text);
    return;
  }
  EndProgress();
  std::fprintf(stderr, "%s: %s\n", CLI_NAME, Printable(text).c_str());
}

void PrintAligned(const std::string& text, const std::string& path) {
  EndProgress();
  if (path.empty()) {
    std::fprintf(stderr, "%s: %s\n", CLI_NAME, text.c_str());
  } else {
    std::fprintf(stderr, "%s: %s: %s\n", CLI_NAME, Printable(path).c_str(), text.c_str());
  }
}

bool PathFits(const std::string& path) {
  if (path.size() < PATH_SIZE) return true;
  Fail(path, "the path is longer than " + std::to_string(PATH_SIZE - 1) + " characters");
  return false;
}
