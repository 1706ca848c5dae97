/*
 * Writes progress and errors to stderr and makes the text in them fit for a terminal.
 * InstallProgress hooks in ShowProgressCaption, which rewrites one line and marks it open; Fail
 * and UsageError first clear that line through EndProgress, then print and return the exit code
 * for the caller to pass on. QuietOutput must be set before InstallProgress, which reads it only
 * when called.
 */
#include <unistd.h>

#include <cstdio>

#include "cli/cli_common.h"
#include "codecs/codec.h"
#include "image/caption.h"
#include "image/result.h"

bool QuietOutput = false;

namespace {
bool progressLineOpen = false;

// Length of the well-formed UTF-8 sequence of a printable character at text[i], or 0.
std::size_t PrintableSequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  // C0 and C1 could begin only overlong forms of ASCII, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080 to U+009F are control characters
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so no byte past the end is read. A text cut off after E2 82 gives
  // 0, and Printable then escapes both bytes singly, as \342\202.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = i + 2; k < i + length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

void ShowProgressCaption(const char* caption) {
  // Rewrite one line in place, as the desktop program rewrites its title.
  std::fprintf(stderr, "\r%s\033[K", Printable(caption).c_str());
  std::fflush(stderr);
  progressLineOpen = true;
}
}  // namespace

void InstallProgress() {
  // The carriage return and erase sequence make sense only on a terminal; in a redirected stderr
  // they would be clutter.
  const bool show = !QuietOutput && isatty(STDERR_FILENO) == 1;
  SetCaptionHook(show ? ShowProgressCaption : nullptr);
}

void EndProgress() {
  if (!progressLineOpen) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressLineOpen = false;
}

// Keeps a message on its line whatever a file name holds: a newline comes out as the two
// characters \n. The backslash itself is doubled, so that an escape can be told from the same
// characters in the text.
std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
      ++i;
      continue;
    }
    if (const std::size_t length = c >= 0x80 ? PrintableSequence(text, i) : 0; length > 0) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 7 && c <= 13) {  // \a \b \t \n \v \f \r
      shown += '\\';
      shown += "abtnvfr"[c - 7];
    } else {
      // Three digits in every case, so a digit that follows is not taken for part of the escape:
      // ESC, 27, becomes \033.
      const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                            static_cast<char>('0' + ((c >> 3) & 7)),
                            static_cast<char>('0' + (c & 7)), '\0'};
      shown += octal;
    }
    ++i;
  }
  return shown;
}

int Fail(const std::string& path, const std::string& text) {
  EndProgress();
  std::fprintf(stderr, "%s: %s: %s\n", CLI_NAME, Printable(path).c_str(), Printable(text).c_str());
  return EXIT_FAILED;
}

int UsageError(const std::string& text) {
  EndProgress();
  std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", CLI_NAME,
               Printable(text).c_str());
  return EXIT_USAGE;
}

// The cause given with the error wins; the text for its code is used only when there is none.
std::string WithCause(const char* text, const Error& error) {
  std::string cause = error.Cause;
  // The code's own text names the desktop program's limit.
  if (cause.empty()) {
    cause = error.Code == IMG_ERR_NOMEM ? "image wider than " + std::to_string(ImageWidthLimit()) +
                                              " pixels, or not enough memory"
                                        : ResultText(error.Code);
  }
  return std::string(text) + " (" + cause + ")";
}
