// Progress captions. The engine and the codecs report progress by rewriting the main window's
// caption; the program installs the hook that shows it (window title, terminal line, or nothing).
#pragma once

#include <cstdint>

inline constexpr char PROGRAM_NAME[] = "Orvanel";

using CaptionHook = void (*)(const char* caption);

// Installs the hook and returns the previous one; nullptr drops captions.
CaptionHook SetCaptionHook(CaptionHook hook);
void SetCaption(const char* caption);

// count * 100 / total without overflow; 0 rows count as 100%.
int ProgressPercent(std::uint32_t count, std::uint32_t total);
