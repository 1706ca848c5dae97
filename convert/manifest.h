// Batch manifests: the pairs of a batch listed one a line, as a scheduler's tasks share them.
// A line is "LEFT<TAB>RIGHT<TAB>OUTPUT" or "STEREO<TAB>OUTPUT" (a file holding both eyes);
// empty lines and lines starting with "#" are skipped; a "\r" before the line's end is dropped.
// Paths are used as written, relative ones from the current directory.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "convert/conversion.h"

// The jobs of in, in line order, each with its pair line ("Left: <path>   Right: <path>   Anaglyph
// Generated!") and, when lines is given, its line number (from 1). False with problem
// "line <n>: <what is wrong>" at the first bad line.
bool ReadManifest(std::istream& in, std::vector<PairJob>& jobs, std::string& problem,
                  std::vector<std::size_t>* lines = nullptr);

// The job's manifest line, without its end of line.
std::string ManifestLine(const PairJob& job);
