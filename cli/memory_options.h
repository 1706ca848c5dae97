// --max-memory: the memory budget of convert and batch.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "anaglyph/conversion.h"

// "256M", "2G", "512k", "1048576" (bytes), in units of 1024; false for anything else and for
// less than 1 MB.
bool ParseMemorySize(const std::string& text, std::uint64_t& bytes);

void AddMemoryOption(CLI::App& sub, std::string& size);

// The record's limit from the option (empty: the default). The pairs of a batch share it: each
// waits until its need fits beside those running (convert/memory_plan.h).
void ApplyMemoryOption(const std::string& size, Conversion& conversion);
