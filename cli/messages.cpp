#include <unistd.h>

#include <cstdio>

#include "cli/cli_common.h"
#include "image/caption.h"

bool QuietOutput = false;

namespace {
bool progressLineOpen = false;

void ShowProgressCaption(const char* caption) {
  // Rewrite one line in place, as the desktop program rewrites its title.
  std::fprintf(stderr, "\r%s\033[K", caption);
  std::fflush(stderr);
  progressLineOpen = true;
}
}  // namespace

void InstallProgress() {
  const bool show = !QuietOutput && isatty(STDERR_FILENO) == 1;
  SetCaptionHook(show ? ShowProgressCaption : nullptr);
}

void EndProgress() {
  if (!progressLineOpen) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressLineOpen = false;
}

int Fail(const std::string& path, const std::string& text) {
  EndProgress();
  std::fprintf(stderr, "%s: %s: %s\n", CLI_NAME, path.c_str(), text.c_str());
  return EXIT_FAILED;
}

int UsageError(const std::string& text) {
  EndProgress();
  std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", CLI_NAME, text.c_str());
  return EXIT_USAGE;
}

std::string WithCause(const char* text, std::int16_t result) {
  return std::string(text) + " (" + ResultText(result) + ")";
}
