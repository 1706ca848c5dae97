/*
 * Builds numbered output paths for a batch: SplitPath cuts the pattern apart, KeptNameLength
 * limits how much of the name stays, and BatchOutputPath puts the counter between that and the
 * extension.
 */
#include "convert/batch_names.h"

#include <cstdio>

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.Directory = path.substr(0, nameStart);
  const std::string file = path.substr(nameStart);
  const std::size_t dot = file.find_last_of('.');
  if (dot == std::string::npos) {
    parts.Name = file;
  } else {
    parts.Name = file.substr(0, dot);
    parts.Extension = file.substr(dot);
  }
  return parts;
}

std::size_t KeptNameLength(const std::string& name) {
  const std::size_t star = name.find('*');
  const std::size_t kept = star == std::string::npos ? name.size() : star;
  return kept < 4 ? kept : 4;
}

std::string BatchOutputPath(const std::string& outputPattern, std::uint32_t counter) {
  const PathParts parts = SplitPath(outputPattern);
  char number[16];
  // The pattern out/scene*.jpg with counter 7 gives out/scen0007.jpg; from 10000 on the number
  // grows instead of being cut.
  std::snprintf(number, sizeof number, "%04lu", static_cast<unsigned long>(counter));
  return parts.Directory + parts.Name.substr(0, KeptNameLength(parts.Name)) + number +
         parts.Extension;
}
