// Progress captions of the GIF codec. Unlike the other codecs it shows a caption after rows 1,
// 21, 41, ... with the share of rows finished, so it formats the percentage itself.
#pragma once

#include <cstdint>
#include <string>

struct GifProgress {
  std::string Prefix;   // "Orvanel - Loading <path>: "
  std::string Caption;  // reused, so a caption costs no allocation once it has grown
};

void StartGifProgress(GifProgress& progress, const char* verb, const char* path);
// Shows the caption with count * 100 / total percent.
void ShowGifProgress(GifProgress& progress, std::uint32_t count, std::uint32_t total);
