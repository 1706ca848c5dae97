// orvanel-cli's geometric alignment and the offsets that fit the picture: --align[=MODEL],
// --no-crop, --window, --max-parallax, --align-once, --report, and --offset / --vshift in pixels
// or in percent. The options become the Conversion's Alignment record, which the planner applies
// to both eyes before generation (convert/pair_conversion.h).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "anaglyph/conversion.h"
#include "convert/conversion.h"
#include "convert/pair_conversion.h"

// Adds the options; offset and verticalShift receive the pixel forms of --offset and --vshift.
void AddAlignOptions(CLI::App& sub, int& offset, int& verticalShift);
// Checks the options and points conversion.Alignment at their record when any of them needs it.
// False with the reason in problem for a usage error.
bool ApplyAlignOptions(Conversion& conversion, std::string& problem);
// What alignment's outcome on job prints (the report line not under -q; warnings always), its
// --report record kept. Safe from several pairs at once.
std::string AlignmentLines(const AlignmentOutcome& outcome, const PairJob& job);
// --align-once in a batch whose model is not found yet: the first pair is then converted alone,
// and its model serves the others.
bool AlignsOnceFirst();
// --report FILE.json: writes the records of the pairs converted (one object for convert, an
// array in output order for batch). False, with the message given, when the file cannot be
// written.
bool FinishAlignReport(bool batch);
