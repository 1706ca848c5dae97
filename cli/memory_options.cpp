/*
 * Turns the text of --max-memory into bytes for a conversion. The option's check runs
 * ParseMemorySize during parsing just to refuse bad text; ApplyMemoryOption parses the same text
 * again for the number.
 */
#include "cli/memory_options.h"

#include <cmath>
#include <cstdlib>

#include "convert/memory_plan.h"

bool ParseMemorySize(const std::string& text, std::uint64_t& bytes) {
  // strtod would also take leading blanks, a sign, "inf" or "nan", so a digit must come first:
  // "0.5G" gives 536870912 bytes, ".5G" is refused.
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  std::string unit(end);
  // The B goes only when something stands before it: "2GB" becomes "2G", but a lone "B" stays and
  // is refused below.
  if (unit.size() > 1 && (unit.back() == 'B' || unit.back() == 'b')) unit.pop_back();
  double scale = 1;
  if (unit == "K" || unit == "k") {
    scale = 1024.0;
  } else if (unit == "M" || unit == "m") {
    scale = 1024.0 * 1024;
  } else if (unit == "G" || unit == "g") {
    scale = 1024.0 * 1024 * 1024;
  } else if (unit == "T" || unit == "t") {
    scale = 1024.0 * 1024 * 1024 * 1024;
  } else if (!unit.empty()) {
    return false;
  }
  const double total = value * scale;
  // Below 1 MB nothing converts; the upper bound keeps the number in 64 bits.
  if (!std::isfinite(total) || total < 1024.0 * 1024 || total > 1e18) return false;
  bytes = static_cast<std::uint64_t>(total);
  return true;
}

void AddMemoryOption(CLI::App& sub, std::string& size) {
  sub.add_option("--max-memory", size,
                 "Memory a conversion may use (K, M, G: 256M, 2G); larger pictures are refused "
                 "before they are decoded (default: a quarter of the memory, at most 2G)")
      ->check(CLI::Validator(
          [](std::string& text) {
            std::uint64_t bytes = 0;
            return ParseMemorySize(text, bytes)
                       ? std::string()
                       : "\"" + text + "\" is not a size of 1M or more (512M, 2G, 1048576K)";
          },
          "SIZE"));
}

void ApplyMemoryOption(const std::string& size, Conversion& conversion) {
  std::uint64_t bytes = DefaultMemoryLimit();
  // bytes is written only on success, so the default holds otherwise.
  if (!size.empty()) ParseMemorySize(size, bytes);
  conversion.MemoryLimit = bytes;
}
