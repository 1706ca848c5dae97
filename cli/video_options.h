// What `video` takes from convert's options: the anaglyph's rule for every frame, filled from
// the same option record convert parses, so both commands make the same pixels.
#pragma once

#include <string>

#include "cli/cli_common.h"
#include "video/video_conversion.h"

// convert's options without those that mean nothing for a film (--colors, --quality,
// --threads) and with --align taking the film's mode.
void AddVideoConversionOptions(CLI::App& sub, ConversionOptions& options, std::string& align);
// The frame rule, framing and resizing of job from the options. False with the reason (a usage
// error) when they do not go together.
bool FillVideoRule(const ConversionOptions& options, const std::string& align, VideoJob& job,
                   std::string& problem);
