// The Open and Save dialogs: the backend asks, the core applies the rules every caller relies
// on (default extension, folder and file must exist, the path must fit the buffer).
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/file_rules.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"

using namespace pcore;

namespace pcore {

// Turns the user's choice in an Open or Save dialog into the result fields of the caller's
// OPENFILENAME. A path comes from the backend, gets its extension, may go through the replace
// question, and is copied out only after the folder, file and length checks pass. The extension
// helpers read the filter list through ParseFilter, which walks null-terminated strings in pairs
// of description and pattern until an empty string ends the list; a last description without a
// pattern is dropped.
std::vector<FilterEntry> ParseFilter(LPCSTR filter) {
  std::vector<FilterEntry> entries;
  if (!filter) return entries;
  while (*filter) {
    FilterEntry entry;
    entry.description = filter;
    filter += entry.description.size() + 1;
    if (!*filter) break;
    entry.pattern = filter;
    filter += entry.pattern.size() + 1;
    entries.push_back(entry);
  }
  return entries;
}

std::string ReplaceQuestion(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1) + " already exists. Replace it?";
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  // Only a dot after the last slash counts as an extension: with extension "BMP", "a.b/pic"
  // becomes "a.b/pic.bmp", while "pic.bmp" comes back unchanged.
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (extension.empty() || path.find('.', nameStart) != std::string::npos) return path;
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string name = path.substr(nameStart);
  const std::string wanted = name + "." + lower;
  // The name as typed, the extension in any case; the lower-case spelling first, then the
  // others in name order.
  std::vector<std::string> found;
  // The folder part keeps its slash, so "/pic" searches "/" and not an empty name. A folder that
  // cannot be opened leaves the list empty, and the lower-case extension is used.
  if (DIR* folder = opendir(slash == std::string::npos ? "." : path.substr(0, nameStart).c_str())) {
    while (const dirent* entry = readdir(folder)) {
      const std::string candidate = entry->d_name;
      // The size test comes first so that the offset past the dot lies inside the candidate. The
      // name must match exactly: for "pic.bmp", "pic.BMP" passes and "Pic.bmp" does not.
      if (candidate.size() == wanted.size() &&
          candidate.compare(0, name.size() + 1, name + ".") == 0 &&
          strcasecmp(candidate.c_str() + name.size() + 1, lower.c_str()) == 0) {
        found.push_back(candidate);
      }
    }
    closedir(folder);
  }
  // readdir promises no order; sorting makes the choice repeatable, so "pic.BMP" wins over
  // "pic.Bmp".
  std::sort(found.begin(), found.end());
  const auto exact = std::find(found.begin(), found.end(), wanted);
  if (found.empty() || exact != found.end()) return path.substr(0, nameStart) + wanted;
  return path.substr(0, nameStart) + found.front();
}

std::string FilterExtension(LPCSTR filter, DWORD index, const std::string& fallback) {
  const std::vector<FilterEntry> entries = ParseFilter(filter);
  // The index is 1-based, so 0 has to be turned away before 1 is subtracted from the unsigned
  // value.
  if (index < 1 || index > entries.size()) return fallback;
  const std::string& pattern = entries[index - 1].pattern;
  const std::string first = pattern.substr(0, pattern.find(';'));
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return fallback;
  const std::string extension = first.substr(2);
  // "*.*" leaves "*" and "*.tar.gz" leaves "tar.gz"; neither is a single plain extension, so both
  // give the fallback.
  if (extension.find_first_of("*?.") != std::string::npos) return fallback;
  return extension;
}

std::string WithTypedExtension(const std::string& path, LPCSTR filter, DWORD index,
                               const std::string& fallback, bool mustExist) {
  const std::string first = WithDefaultExtension(path, FilterExtension(filter, index, fallback));
  // An unchanged path means the name already had an extension or there was none to add, so no
  // other one is tried.
  if (!mustExist || first == path) return first;
  std::vector<std::string> extensions;
  const std::vector<FilterEntry> entries = ParseFilter(filter);
  if (index >= 1 && index <= entries.size()) {
    const std::string& patterns = entries[index - 1].pattern;
    // For "*.PNG;*.JPG" (11 characters) the pieces start at 0 and 6; start then becomes 12 and
    // ends the loop.
    for (std::size_t start = 0; start <= patterns.size();) {
      std::size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      const std::string pattern = patterns.substr(start, end - start);
      if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
          pattern.find_first_of("*?.", 2) == std::string::npos) {
        extensions.push_back(pattern.substr(2));
      }
      start = end + 1;
    }
  }
  if (!fallback.empty()) extensions.push_back(fallback);
  // The list order is the preference. If only "pic.JPG" exists, "pic" with "*.PNG;*.JPG" fails as
  // "pic.png" and then matches, because WithDefaultExtension returns the spelling found on disk.
  for (const std::string& extension : extensions) {
    const std::string candidate = WithDefaultExtension(path, extension);
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
  }
  return first;
}

}  // namespace pcore

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  // An empty path stands for the current folder, which is what a bare file name gives in
  // AskForFile.
  return stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

BOOL AskForFile(bool save, OPENFILENAME* request) {
  if (!request || !request->lpstrFile || request->nMaxFile == 0) return FALSE;
  const std::string kind = save ? "save " : "open ";
  const std::string title = request->lpstrTitle ? request->lpstrTitle : "";
  // Declared outside the loop, so when the dialog asks again the backend is handed the path of the
  // round before.
  std::string path;
  for (;;) {
    bool confirmed = false;
    if (!BackendFileDialog(save, *request, &path, &confirmed) || path.empty()) {
      BackendNote(kind + title + " -> cancel");
      return FALSE;
    }
    // A null lpstrDefExt switches off the whole extension step, the filter's extensions included.
    if (request->lpstrDefExt) {
      path = WithTypedExtension(path, request->lpstrFilter, request->nFilterIndex,
                                request->lpstrDefExt, (request->Flags & OFN_FILEMUSTEXIST) != 0);
    }
    // This test needs the extension already added: a typed "pic" may mean an existing "pic.BMP",
    // and that is the file the question must name.
    if (!save || !(request->Flags & OFN_OVERWRITEPROMPT) || confirmed || !IsFile(path)) break;
    // Not to be replaced: the dialog asks again.
    BackendNote(kind + title + " -> " + path);
    if (MessageBox(request->hwndOwner, ReplaceQuestion(path).c_str(), title.c_str(),
                   MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) {
      break;
    }
  }
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  const bool refused = ((request->Flags & OFN_PATHMUSTEXIST) && !IsDirectory(folder)) ||
                       ((request->Flags & OFN_FILEMUSTEXIST) && !IsFile(path));
  // The extra 1 is the terminating null: a path of 12 characters needs nMaxFile of at least 13. On
  // failure lpstrFile is left as it was.
  if (refused || path.size() + 1 > request->nMaxFile) {
    BackendNote(kind + title + " -> " + path + (refused ? " refused" : " too long"));
    return FALSE;
  }
  std::memcpy(request->lpstrFile, path.c_str(), path.size() + 1);
  request->nFileOffset = static_cast<WORD>(nameStart);
  // For "a.b/pic.bmp" the name starts at 4 and the last dot is at 7, so the extension offset is 8.
  // In "a.b/pic" the dot lies before the name and the offset is 0.
  const std::size_t dot = path.rfind('.');
  request->nFileExtension =
      dot != std::string::npos && dot >= nameStart ? static_cast<WORD>(dot + 1) : 0;
  BackendNote(kind + title + " -> " + path);
  return TRUE;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* request) {
  return AskForFile(false, request);
}
BOOL GetSaveFileName(OPENFILENAME* request) {
  return AskForFile(true, request);
}
