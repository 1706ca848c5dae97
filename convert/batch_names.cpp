/*
 * Splits paths as plain text, without looking at the disk, and builds numbered output names from a
 * pattern. BatchOutputPath cuts the pattern's name through KeptNameLength and puts the counter
 * after it, while NamedOutputPath fills in tokens and turns to SplitPath only when nothing in the
 * last component was replaced.
 */
#include "convert/batch_names.h"

#include <cstdio>
#include <string_view>

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.Directory = path.substr(0, nameStart);
  const std::string file = path.substr(nameStart);
  // Searched in the file name alone, so a dot in a directory is not taken for an extension. A file
  // called ".bmp" gets an empty Name and ".bmp" as Extension.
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
  std::size_t bytes = 0;
  for (int characters = 0; characters < 4 && bytes < kept; ++characters) {
    ++bytes;
    // Continuation bytes (10xxxxxx) belong to the character before them.
    while (bytes < kept && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return bytes;
}

std::string BatchOutputPath(const std::string& outputPattern, std::uint32_t counter) {
  const PathParts parts = SplitPath(outputPattern);
  char number[16];
  // Four digits are a minimum: 12345 is written in full, and the ten digits of the largest counter
  // still fit.
  std::snprintf(number, sizeof number, "%04lu", static_cast<unsigned long>(counter));
  return parts.Directory + parts.Name.substr(0, KeptNameLength(parts.Name)) + number +
         parts.Extension;
}

namespace {

std::string Numbered(std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%04lu", static_cast<unsigned long>(number));
  return text;
}

}  // namespace

std::string NamedOutputPath(const std::string& outputPattern, std::uint32_t number,
                            const std::string& name) {
  const std::size_t slash = outputPattern.find_last_of('/');
  const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
  static constexpr std::string_view NAME = "{name}", NUMBER = "{n}";
  std::string path;
  bool numbered = false;
  // One pass, so that text put in is never read as a token.
  for (std::size_t i = 0; i < outputPattern.size();) {
    const std::string_view rest = std::string_view(outputPattern).substr(i);
    if (rest.substr(0, NAME.size()) == NAME) {
      path += name;
      numbered = numbered || i >= last;
      i += NAME.size();
    } else if (i >= last && rest.substr(0, NUMBER.size()) == NUMBER) {
      path += Numbered(number);
      numbered = true;
      i += NUMBER.size();
    } else if (i >= last && rest[0] == '*') {
      path += Numbered(number);
      numbered = true;
      ++i;
    } else {
      path += rest[0];
      ++i;
    }
  }
  if (numbered) return path;
  // Reached when {name} stood only in a directory or there was no token: "out/{name}/a.png" with 7
  // and "x" has become "out/x/a.png" and now gives "out/x/a0007.png".
  const PathParts parts = SplitPath(path);
  return parts.Directory + parts.Name + Numbered(number) + parts.Extension;
}
