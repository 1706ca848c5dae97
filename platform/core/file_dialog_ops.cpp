// The Open and Save dialogs: the backend asks, the core applies the rules every caller relies
// on (default extension, folder and file must exist, the path must fit the buffer).
#include <sys/stat.h>

#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/file_rules.h"
#include "platform/file_dialog.h"

using namespace pcore;

namespace pcore {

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

}  // namespace pcore

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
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
  std::string path;
  if (!BackendFileDialog(save, *request, &path) || path.empty()) {
    BackendNote(kind + title + " -> cancel");
    return FALSE;
  }
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (path.find('.', nameStart) == std::string::npos && request->lpstrDefExt &&
      *request->lpstrDefExt) {
    path += std::string(".") + request->lpstrDefExt;
  }
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  const bool refused = ((request->Flags & OFN_PATHMUSTEXIST) && !IsDirectory(folder)) ||
                       ((request->Flags & OFN_FILEMUSTEXIST) && !IsFile(path));
  if (refused || path.size() + 1 > request->nMaxFile) {
    BackendNote(kind + title + " -> " + path + (refused ? " refused" : " too long"));
    return FALSE;
  }
  std::memcpy(request->lpstrFile, path.c_str(), path.size() + 1);
  request->nFileOffset = static_cast<WORD>(nameStart);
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
