/*
 * Turns a wildcard pattern into a sorted list of file names, and recovers the text that a
 * pattern's first "*" stood for. ListMatches filters one directory through MatchesPattern and
 * sorts the result with NaturalNameLess, while StarText repeats the same match to find where the
 * star's text ends. The functions share no state and work byte by byte, folding only the letters A
 * to Z.
 */
#include "convert/file_patterns.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "convert/batch_names.h"

namespace {

char Fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Iterative wildcard match with one backtrack point: linear in practice, no recursion depth.
bool Glob(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || (pattern[p] != '*' && Fold(pattern[p]) == Fold(name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first takes nothing; its place in the pattern and in the name is kept for a later
      // retry.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the latest star takes one byte more and matching resumes behind it. With
      // "*ab" over "aab", the second "a" fails against "b", so the star takes the first "a" and
      // "ab" then fits.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Compares values without converting them, so a run of any length cannot overflow. With leading
// zeros gone the longer run is the larger, and equal lengths compare as text: "007" equals "7",
// and "10" follows "9".
int CompareDigitRuns(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view run) {
    const std::size_t first = run.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : run.substr(first);
  };
  const std::string_view x = strip(a), y = strip(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  const int order = x.compare(y);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      const int order = CompareDigitRuns(a.substr(i, ei - i), b.substr(j, ej - j));
      if (order != 0) return order;
      i = ei;
      j = ej;
      continue;
    }
    // Unsigned, so that bytes above 127 sort after ASCII whether or not plain char is signed.
    const unsigned char x = static_cast<unsigned char>(Fold(a[i]));
    const unsigned char y = static_cast<unsigned char>(Fold(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (Glob(name, pattern)) return true;
  // As on the original file system, "NAME.*" also finds NAME itself.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return Glob(name, pattern.substr(0, pattern.size() - 2));
  }
  return false;
}

bool NaturalNameLess(std::string_view a, std::string_view b) {
  const int order = NaturalCompare(a, b);
  if (order != 0) return order < 0;
  // "L02" and "L2" tie by value; their bytes put "L02" first, so the sorted order does not depend
  // on how the directory lists them.
  return a < b;
}

bool StarText(std::string_view name, std::string_view pattern, std::string& text) {
  if (!MatchesPattern(name, pattern)) return false;
  // "NAME.*" over a name without an extension matched without its ".*".
  if (!Glob(name, pattern)) pattern.remove_suffix(2);
  const std::size_t star = pattern.find('*');
  // Also reached by "NAME.*" over "NAME", whose only star went with the suffix.
  if (star == std::string_view::npos) return false;
  // "?" takes one byte, so the first "*" starts where the pattern's does; it takes the least
  // the rest allows ("*.*" gives "a" of "a.b.tga").
  for (std::size_t length = 0; star + length <= name.size(); ++length) {
    // For "L*" over "L12" the rest of the pattern is empty, so lengths 0 and 1 fail and length 2
    // gives "12".
    if (Glob(name.substr(star + length), pattern.substr(star + 1))) {
      text = std::string(name.substr(star, length));
      return true;
    }
  }
  return false;
}

std::vector<std::string> ListMatches(const std::string& pattern) {
  const PathParts parts = SplitPath(pattern);
  const std::string namePattern = parts.Name + parts.Extension;
  std::vector<std::string> names;
  if (namePattern.empty()) return names;

  namespace fs = std::filesystem;
  const fs::path directory = parts.Directory.empty() ? fs::path(".") : fs::path(parts.Directory);
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) return names;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    // A failure midway keeps the names already gathered.
    if (error) break;
    const std::string name = entries->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    // Links are followed, so a link to a regular file counts; an entry whose type cannot be read
    // is skipped alone.
    if (!entries->is_regular_file(typeError) || typeError) continue;
    if (MatchesPattern(name, namePattern)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalNameLess(a, b); });
  return names;
}
