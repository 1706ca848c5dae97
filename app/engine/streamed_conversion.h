// A pair converted a few rows at a time, for orvanel-cli: when both eyes are uncompressed 24-bit
// Targa or bitmap files and every step of the conversion works within a row, the rows go from
// the two files through the row rule into the output in small chunks, and no pixel block of a
// whole picture is ever obtained. The output's bytes are those ConvertPair writes.
//
// Row-local means: 24-bit output in Targa or bitmap, the default framing (no shift, fit, crop
// or alignment), no ghost compensation, no resizing, the grey rule or a matrix mode.
#pragma once

#include <cstdint>

#include "app/engine/conversion_steps.h"

// Converts job as ConvertPair would and answers true with its result in result; or answers
// false, having reported, read into memory and written nothing, when the pair does not stream:
// its files or settings are of another kind, or a header, a file's length or a memory request
// would fail, which ConvertPair then reports in its own words. A failure after the output was
// started (a file that changed meanwhile, a write) is reported as ConvertPair reports it, naming
// the file, and leaves an earlier output as it was.
bool ConvertPairStreamed(const PairJob& job, FormatRule formats, const ConversionReport& report,
                         std::int16_t& result);
