// --output-layout and --wiggle-ms of convert and batch: stereo pictures (side by side, above and
// below, interleaved, one eye, JPS, MPO, wiggle animations) in place of the anaglyph. They take
// a road of their own: the eyes are opened and framed as for an anaglyph, then laid out and
// written.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "convert/batch_run.h"
#include "convert/conversion.h"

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

// After ApplyConversionOptions, on the layout road: false with the usage error for anaglyph
// options (--mode, --left, --right, --weights, --intensity, --glasses, --matrix, --ghost,
// --colors 256), --wiggle-ms without wiggle, and an output whose format does not take the
// layout. Keeps the layout and the framing for ConvertLayoutPair.
bool CheckOutputLayoutOptions(const OutputLayoutOptions& options, const std::string& output,
                              std::string& problem);

// What CheckOutputLayoutOptions chose, read by the road (cli/output_layout_road.cpp, which sees
// the engine's values where this file sees the settings of the run).
struct LayoutChoice {
  std::string Layout;  // a name of ParseOutputLayout
  unsigned WiggleMs = 150;
  int Offset = 0;
  int VerticalShift = 0;
  std::uint8_t Fit = 0;
  bool Crop = false;
  bool Align = false;
  int Quality = 0;
};
const LayoutChoice& ChosenLayout();
// The extension of path's file name, lower-cased, with its dot; empty when there is none.
std::string OutputExtension(const std::string& path);
// "right eye moved 7 rows up" ..., as the anaglyph's alignment says it.
std::string AlignmentMessage(bool found, int shift);

// One pair (or stereo file) on the layout road, reported as ConvertPair reports.
std::int16_t ConvertLayoutPair(const PairJob& job, FormatRule formats,
                               const ConversionReport& report);

// The batch's runner on the layout road: the pairs one by one, or jobs at a time in workers.
PairRunner LayoutPairRunner(const unsigned* jobs);
