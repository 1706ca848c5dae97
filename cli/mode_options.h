// --mode, --glasses and --matrix: which anaglyph the conversion makes (the grey rule or a matrix
// pair), next to the grey rule's own options.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "anaglyph/conversion.h"

struct ModeOptions {
  std::string Mode = "gray";   // a mode name or one of ffmpeg's codes
  std::string Glasses;         // empty: the masks of --left and --right, red-cyan for colour modes
  std::vector<double> Matrix;  // 18 values, or empty
  // The grey rule's options, to refuse them where they mean nothing.
  const CLI::Option* Left = nullptr;
  const CLI::Option* Right = nullptr;
  const CLI::Option* Weights = nullptr;
};
// Adds the options; --left, --right and --weights must be defined before.
void AddModeOptions(CLI::App& sub, ModeOptions& options);
// Stores the mode into the conversion, and for the grey rule with --glasses the glasses' masks
// into its grey rule (which must hold the other options already). False with the reason in
// problem when the options do not go together (a usage error).
bool ApplyModeOptions(const ModeOptions& options, Conversion& conversion, std::string& problem);

// The GLASSES_ value of a glasses name (any case), or -1; and the names, for messages.
int GlassesByName(const std::string& text);
std::string GlassesNames();
