// The help viewer: finding the document and the two requests the program makes.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/help.h"

#ifndef ORVANEL_DATADIR
// Applies only when the build doesn't define the folder itself.
#define ORVANEL_DATADIR "/usr/local/share/orvanel"
#endif

using namespace pcore;

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Follows the link to the running executable, so the result doesn't depend on the current folder;
// when the link can't be read, the current folder stands in.
std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  // readlink writes no terminator, so the length has to be passed.
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// Returns an empty string, not null, when no document is found. The text lives in a static string
// that the next call overwrites, so callers must copy what they want to keep.
LPCSTR HelpFilePath(LPCSTR helpFile) {
  static std::string found;
  found.clear();
  if (!helpFile || !*helpFile) return found.c_str();
  const std::string name = helpFile;
  // A name with a slash is taken as a path and not searched for elsewhere.
  if (name.find('/') != std::string::npos) {
    if (Exists(name)) found = name;
    return found.c_str();
  }
  // A document beside the program wins over one in the data folder.
  for (const std::string& folder : {ProgramFolder(), std::string(ORVANEL_DATADIR)}) {
    if (Exists(folder + "/" + name)) {
      found = folder + "/" + name;
      break;
    }
  }
  return found.c_str();
}

// Only the index and quit requests reach the backend; other commands are noted and return FALSE.
BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD /*data*/) {
  const std::string name = helpFile ? helpFile : "";
  switch (command) {
    case HELP_INDEX:
      BackendNote("help index " + name);
      return BackendHelp(FindWindow(owner), HELP_INDEX, HelpFilePath(helpFile)) ? TRUE : FALSE;
    case HELP_QUIT:
      BackendNote("help quit " + name);
      return BackendHelp(FindWindow(owner), HELP_QUIT, "") ? TRUE : FALSE;
    default:
      BackendNote("help " + std::to_string(command) + " " + name);
      return FALSE;
  }
}
