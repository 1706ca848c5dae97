// orvanel-cli's geometric alignment and the offsets that fit the picture: --align[=MODEL],
// --no-crop, --window, --max-parallax, --align-once, --report, and --offset / --vshift in pixels
// or in percent. The options install a step that runs on both eyes once they are open, before
// generation (EyesOpenedHook of convert/conversion.h).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "convert/conversion.h"

// Adds the options; offset and verticalShift receive the pixel forms of --offset and --vshift.
void AddAlignOptions(CLI::App& sub, int& offset, int& verticalShift);
// Checks the options and installs the step when any of them needs it. False with the reason in
// problem for a usage error.
bool ApplyAlignOptions(std::string& problem);
// --align-once in a batch: the model of the first of jobs, found before the pairs are shared out
// to the workers. False when the pair cannot be opened (reported) or, under --align=require,
// aligned.
bool PrepareAlignOnce(const std::vector<PairJob>& jobs, FormatRule formats,
                      const ConversionReport& report);
// --report FILE.json: writes the records of the pairs converted (one object for convert, an
// array in pair order for batch). False, with the message given, when the file cannot be written.
bool FinishAlignReport(bool batch);
