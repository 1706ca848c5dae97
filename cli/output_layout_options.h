// --output-layout and --wiggle-ms of convert and batch: stereo pictures (side by side, above and
// below, interleaved, one eye, JPS, MPO, wiggle animations) in place of the anaglyph. They take
// a road of their own: the eyes are opened and framed as for an anaglyph, then laid out and
// written by the writer of the output's kind.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "convert/pair_conversion.h"

struct OutputLayoutOptions {
  std::string Layout;       // --output-layout; empty: anaglyph
  unsigned WiggleMs = 150;  // --wiggle-ms, a frame of the wiggle animation
  CLI::App* Command = nullptr;
};
void AddOutputLayoutOptions(CLI::App& sub, OutputLayoutOptions& options);

// The layout road is taken for a layout other than anaglyph and for outputs that hold both
// eyes (.jps, .mpo).
bool UsesLayoutRoad(const OutputLayoutOptions& options, const std::string& output);

// OutputFormatForPath for the anaglyph; on the layout road also .jps, .mpo and the wiggle's
// .gif and .webp.
const ImageFormat* LayoutOutputFormat(const OutputLayoutOptions& options, const std::string& output,
                                      std::string& problem);

// After MakeConversion, on the layout road: false with the usage error for anaglyph
// options (--mode, --left, --right, --weights, --intensity, --glasses, --matrix, --ghost,
// --colors 256), --wiggle-ms without wiggle, and an output whose format does not take the
// layout. Keeps the layout and the frame time for ConvertLayoutPair.
bool CheckOutputLayoutOptions(const OutputLayoutOptions& options, const std::string& output,
                              std::string& problem);

// The extension of path's file name, lower-cased, with its dot; empty when there is none.
std::string OutputExtension(const std::string& path);

// One pair (or stereo file) on the layout road, with the failures and events of
// ConvertPairFiles: the eyes opened and resized, framed under the conversion, laid out and
// written. Needs CheckOutputLayoutOptions first.
Result<void> ConvertLayoutPair(const PairJob& job, const Conversion& conversion, FormatRule formats,
                               const PairEvents& events = {});

// The conversion of one pair for this output: ConvertLayoutPair on the layout road, else
// ConvertPairFiles.
using PairConversion = Result<void> (*)(const PairJob& job, const Conversion& conversion,
                                        FormatRule formats, const PairEvents& events);
PairConversion PairConversionFor(const OutputLayoutOptions& options, const std::string& output);
