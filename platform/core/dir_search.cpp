// Directory search for the batch run: normal files whose names match a wildcard pattern.
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The cast through unsigned char matters for UTF-8 names: toupper is undefined for the negative
// values a plain char can hold.
char Fold(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Case-insensitive match of the whole name. For "*ab" against "aab", the star first takes nothing,
// "a" matches, then "b" fails on the second "a"; the star then takes one character and "ab"
// matches the rest.
bool Matches(const char* pattern, const char* name) {
  // This pattern accepts names without a dot too, which the loop below would reject.
  if (std::strcmp(pattern, "*.*") == 0) return true;
  // Greedy match with one backtrack point for the last "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && Fold(*pattern) == Fold(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      // The last star swallows one more character and matching restarts just behind it.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Cuts from to fit and always terminates it; size must be at least 1, or size - 1 wraps around.
void Copy(char* to, std::size_t size, const std::string& from) {
  const std::size_t length = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

}  // namespace

// Returns 0 with Name and Size filled, or 1 when nothing is found. A search still open in the
// structure is closed first, so Handle must be null or come from an earlier call here.
int FindFirst(LPCSTR pattern, FileFind* search) {
  if (!search) return 1;
  FindClose(search);
  search->Name[0] = '\0';
  search->Size = 0;
  if (!pattern) return 1;
  const std::string full = pattern;
  const std::size_t slash = full.rfind('/');
  // The slash stays on the directory, so FindNext can append a file name directly.
  const std::string directory = slash == std::string::npos ? "" : full.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  // Too long a part is refused, since a shortened one would search for something else.
  if (directory.size() >= sizeof search->Directory || name.size() >= sizeof search->Pattern) {
    return 1;
  }
  Copy(search->Directory, sizeof search->Directory, directory);
  Copy(search->Pattern, sizeof search->Pattern, name);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return 1;
  search->Handle = dir;
  return FindNext(search);
}

// Continues from where readdir stopped and closes the search itself at the end, so later calls
// return 1.
int FindNext(FileFind* search) {
  if (!search || !search->Handle) return 1;
  DIR* dir = static_cast<DIR*>(search->Handle);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden
    if (!Matches(search->Pattern, entry->d_name)) continue;
    const std::string path = std::string(search->Directory) + entry->d_name;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A name that doesn't fit is skipped, not cut, as a cut name would not open the file.
    if (std::strlen(entry->d_name) >= sizeof search->Name) continue;
    Copy(search->Name, sizeof search->Name, entry->d_name);
    search->Size = static_cast<DWORD>(info.st_size);
    return 0;
  }
  FindClose(search);
  return 1;
}

void FindClose(FileFind* search) {
  if (!search || !search->Handle) return;
  closedir(static_cast<DIR*>(search->Handle));
  // Clearing the handle makes a second close harmless.
  search->Handle = nullptr;
}
