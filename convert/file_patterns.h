// File name patterns of the batch run: "*" and "?" in the last path component, matched without
// regard to case, over the regular, not hidden files of one directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// "*" stands for any run of characters, "?" for exactly one; letters compare case-insensitively.
// A pattern ending in ".*" also takes names without an extension ("*.*" takes every name).
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Name order with runs of digits compared by value: "L2" before "L10". Letters compare
// case-insensitively; names equal that way are ordered by their bytes.
bool NaturalNameLess(std::string_view a, std::string_view b);

// The names (without directory) of the regular files in the pattern's directory that match its
// last component, in NaturalNameLess order. Names starting with "." count as hidden and are
// left out. A directory that cannot be read gives no names.
std::vector<std::string> ListMatches(const std::string& pattern);

// The text a name's match of pattern gives its first "*", as little as the rest of the pattern
// allows ("IMG_*_L.jpg" and "IMG_003_L.jpg" give "003", "*.*" and "a.b.tga" give "a"). False when
// the pattern holds no "*" or the name does not match it.
bool StarText(std::string_view name, std::string_view pattern, std::string& text);
