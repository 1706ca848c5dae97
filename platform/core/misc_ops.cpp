// Message boxes, cursors, icons, the help viewer and text.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/cursor.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/text.h"

#ifndef ORVANEL_DATADIR
// A definition from the build takes precedence over this folder.
#define ORVANEL_DATADIR "/usr/local/share/orvanel"
#endif

using namespace pcore;

namespace {

// Masks out bits 4 to 7 first, so button and other bits in type don't disturb the comparison.
std::string IconWord(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND:
      return "error";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "exclamation";
    case MB_ICONASTERISK:
      return "information";
    default:
      return "none";
  }
}

// stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
// link doesn't.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Gives the folder without a closing slash; callers add it themselves.
std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  // The length is needed because readlink leaves the buffer unterminated.
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text ? text : "";
  const std::string title = caption ? caption : "Error";
  // The backend is asked first, since the note below includes its answer.
  const int answer = BackendMessageBox(FindWindow(owner), body, title, type);
  BackendNote("messagebox " + title + "|" + body + "|" + IconWord(type) + "|" +
              ((type & 0x0F) == MB_OKCANCEL ? "OK+Cancel" : "OK") + " -> " +
              std::to_string(answer));
  return answer;
}

// The instance plays no part: only the names StandardCursor knows give a handle, others give null.
HCURSOR LoadCursor(HINSTANCE /*instance*/, LPCSTR name) {
  return StandardCursor(name);
}

// Returns the earlier cursor, so a caller can show the wait cursor and later pass the returned
// handle back to restore the old one.
HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR previous = S().cursor;
  S().cursor = cursor;
  BackendNote(std::string("cursor ") + CursorName(cursor));
  BackendCursor(cursor);
  return previous;
}

// The handle only says that the icon exists: every known name gets the same value 1, so handles
// can't tell icons apart.
HICON LoadIcon(HINSTANCE /*instance*/, LPCSTR name) {
  return FindIcon(name) ? reinterpret_cast<HICON>(std::uintptr_t{1}) : nullptr;
}

// The result points into a static string that the next call clears, and is empty when nothing is
// found. Copy it before asking for another document.
LPCSTR HelpFilePath(LPCSTR helpFile) {
  static std::string found;
  found.clear();
  if (!helpFile || !*helpFile) return found.c_str();
  const std::string name = helpFile;
  // A slash turns the search off: the path is either there as given or not found.
  if (name.find('/') != std::string::npos) {
    if (Exists(name)) found = name;
    return found.c_str();
  }
  // Order matters: the program's own folder is tried before the data folder, and the first hit
  // ends the search.
  for (const std::string& folder : {ProgramFolder(), std::string(ORVANEL_DATADIR)}) {
    if (Exists(folder + "/" + name)) {
      found = folder + "/" + name;
      break;
    }
  }
  return found.c_str();
}

// TRUE means that the backend accepted an index or quit request. The data argument is ignored, and
// other commands end in a note and FALSE.
BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD /*data*/) {
  const std::string name = helpFile ? helpFile : "";
  switch (command) {
    case HELP_INDEX:
      BackendNote("help index " + name);
      return BackendHelp(FindWindow(owner), HELP_INDEX, HelpFilePath(helpFile)) ? TRUE : FALSE;
    case HELP_QUIT:
      BackendNote("help quit " + name);
      // Quitting needs no document, so none is looked up.
      return BackendHelp(FindWindow(owner), HELP_QUIT, "") ? TRUE : FALSE;
    default:
      BackendNote("help " + std::to_string(command) + " " + name);
      return FALSE;
  }
}

// Works in place and returns the same pointer; the length never changes, and null is passed
// through.
LPSTR AnsiUpper(LPSTR text) {
  if (!text) return text;
  // Paths and texts are UTF-8 here, so only the ASCII letters change.
  for (char* p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}
