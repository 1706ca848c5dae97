// Numbers of the command line that must be finite: CLI11's ranges let "nan" through, since it
// compares neither below nor above a bound.
#pragma once

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <string>

inline const CLI::Validator FINITE(
    [](std::string& text) {
      const double value = std::strtod(text.c_str(), nullptr);
      return std::isfinite(value) ? std::string() : "\"" + text + "\" is not a finite number";
    },
    "");
