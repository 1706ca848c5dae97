// What convert and batch share for files holding both eyes: --layout and its checks.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "convert/conversion.h"

// --layout L, checked against the layout names.
void AddLayoutOption(CLI::App& sub, std::string& layout);
// ".mpo (two pictures), .jps (side by side, right eye's view on the left) or any picture with
// --layout", for help texts.
std::string StereoFileHelp();
// Fills job's layout for the stereo file path under the --layout text (empty: none given).
// False with the reason (a usage error) for a file whose format is unknown, an MPO given a
// layout, or a picture of one view without --layout.
bool StereoJobOptions(const std::string& path, const std::string& layout, PairJob& job,
                      std::string& problem);
