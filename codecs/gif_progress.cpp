/*
 * Captions are a prefix built once by StartGifProgress, which must run first, plus a percentage
 * added at each update.
 */
#include "codecs/gif_progress.h"

#include <charconv>

#include "image/caption.h"

void StartGifProgress(GifProgress& progress, const char* verb, const char* path) {
  progress.Prefix = PROGRAM_NAME;
  progress.Prefix += " - ";
  progress.Prefix += verb;
  progress.Prefix += ' ';
  progress.Prefix += path;
  progress.Prefix += ": ";
  // Room for the digits and percent sign: "100%" takes four.
  progress.Caption.reserve(progress.Prefix.size() + 8);
}

void ShowGifProgress(GifProgress& progress, std::uint32_t count, std::uint32_t total) {
  char digits[16];
  // to_chars writes no terminating zero, so end bounds the digits.
  const auto end = std::to_chars(digits, digits + sizeof digits, ProgressPercent(count, total)).ptr;
  progress.Caption.assign(progress.Prefix);
  progress.Caption.append(digits, end);
  progress.Caption += '%';
  SetCaption(progress.Caption.c_str());
}
