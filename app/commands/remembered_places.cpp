/*
 * Keeps the last folder and filter entry of each kind of file dialog, and the list of recent
 * files, as text in the stored values. Recent files lie under "recent/0" upward, newest first,
 * each as how it was opened, a bar and its path. Adding a file rewrites that list and rebuilds the
 * menu from it, and a menu command reads the list again. A menu item therefore carries only its
 * index, which has to mean the same entry in the menu and in storage.
 */
#include "app/commands/remembered_places.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "image/image_store.h"
#include "platform/menu.h"
#include "platform/stored_values.h"
#include "res/menu_ids.h"

namespace {

// At namespace scope because the pointer is used after RestorePlace returns. The next call that
// finds a folder overwrites the text, so a request has to be used before then.
std::string initialFolder;  // the request's lpstrInitialDir points here

// The entries of a filter list: their patterns, in order.
std::vector<std::string> FilterPatterns(LPCSTR filter) {
  std::vector<std::string> patterns;
  // A filter list is pairs of terminated strings, description then patterns, ended by an empty
  // string. "A\0*.a\0B\0*.b;*.c\0\0" gives "*.a" and "*.b;*.c". Element i belongs to nFilterIndex
  // i + 1.
  while (filter != nullptr && *filter != '\0') {
    const std::string description = filter;
    filter += description.size() + 1;
    if (*filter == '\0') break;
    patterns.emplace_back(filter);
    filter += patterns.back().size() + 1;
  }
  return patterns;
}

// One recent file: how it was opened, and where it is.
struct Recent {
  std::string How;  // "left", "right", "stereo" or "stereo <layout's number>"
  std::string Path;
};

std::vector<Recent> StoredRecent() {
  std::vector<Recent> list;
  for (int i = 0; i < RECENT_FILE_COUNT; ++i) {
    std::string value;
    // Stops at the first missing or malformed entry, so an element's position is also its number
    // in storage.
    if (!LoadStoredValue("recent/" + std::to_string(i), value)) break;
    // The first bar divides the value, so a path may itself contain bars.
    const std::size_t bar = value.find('|');
    if (bar == std::string::npos || bar + 1 >= value.size()) break;
    list.push_back({value.substr(0, bar), value.substr(bar + 1)});
  }
  return list;
}

std::string MenuText(int index, const Recent& recent) {
  // "/pics/trip/a.png" has its last slash at 10 and the one before at 5, which shows "trip/a.png".
  // For "/a.png" the whole path is shown; without the test for 0, slash - 1 would wrap round.
  const std::size_t slash = recent.Path.find_last_of('/');
  const std::size_t folder = slash == std::string::npos || slash == 0
                                 ? std::string::npos
                                 : recent.Path.rfind('/', slash - 1);
  // The name and its folder: enough to tell pairs apart, short enough for a menu.
  const std::string shown =
      folder == std::string::npos ? recent.Path : recent.Path.substr(folder + 1);
  const std::string how = recent.How == "left"    ? "Left"
                          : recent.How == "right" ? "Right"
                                                  : "Stereo";
  return "&" + std::to_string(index + 1) + " " + how + ": " + shown;
}

}  // namespace

// What has no usable stored value stays as the caller set it, so defaults and lpstrFilter have to
// be in the request before this call.
void RestorePlace(OPENFILENAME& request, const char* kind) {
  const std::string prefix = std::string("places/") + kind;
  std::string value;
  if (LoadStoredValue(prefix + "/folder", value) && !value.empty()) {
    initialFolder = value;
    request.lpstrInitialDir = initialFolder.c_str();
  }
  if (LoadStoredValue(prefix + "/filter", value)) {
    const unsigned long index = std::strtoul(value.c_str(), nullptr, 10);
    // Text that is not a number reads as 0 and is refused here, as is an index beyond the entries
    // of the present filter list.
    if (index >= 1 && index <= FilterPatterns(request.lpstrFilter).size()) {
      request.nFilterIndex = static_cast<DWORD>(index);
    }
  }
}

void RememberPlace(const OPENFILENAME& request, const char* kind) {
  const std::string prefix = std::string("places/") + kind;
  const std::string path = request.lpstrFile;
  const std::size_t slash = path.find_last_of('/');
  // The folder keeps its final slash: "/pics/a.png" stores "/pics/", and "/a.png" stores "/".
  if (slash != std::string::npos) StoreValue(prefix + "/folder", path.substr(0, slash + 1));
  DWORD index = request.nFilterIndex;
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/pics.old/a" has no extension and keeps the
  // entry chosen in the dialog.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string wanted = "*" + path.substr(dot);
    const std::vector<std::string> patterns = FilterPatterns(request.lpstrFilter);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::size_t start = 0;
      bool found = false;
      // Compares each part between semicolons, ignoring case: "a.jpeg" wants "*.jpeg" and finds it
      // as the second part of "*.JPG;*.JPEG". After the last part, start is size + 1, which ends
      // the loop. "*.*" is compared as plain text, so it does not match every file.
      while (start <= patterns[i].size() && !found) {
        std::size_t end = patterns[i].find(';', start);
        if (end == std::string::npos) end = patterns[i].size();
        found = strcasecmp(patterns[i].substr(start, end - start).c_str(), wanted.c_str()) == 0;
        start = end + 1;
      }
      if (found) {
        index = static_cast<DWORD>(i + 1);
        break;
      }
    }
  }
  StoreValue(prefix + "/filter", std::to_string(index));
}

void AddRecentFile(HWND window, std::uint8_t slot, const char* path, const StereoLayout* layout) {
  Recent added{slot == SLOT_LEFT ? "left" : slot == SLOT_RIGHT ? "right" : "stereo", path};
  if (slot == SLOT_ANAGLYPH && layout != nullptr)
    added.How += std::string(" ") + std::to_string(static_cast<int>(*layout));
  std::vector<Recent> list{added};
  for (const Recent& recent : StoredRecent()) {
    // Only the same path opened the same way is a duplicate; one file opened as left and as right
    // keeps two entries.
    if (recent.Path == added.Path && recent.How == added.How) continue;
    if (list.size() < static_cast<std::size_t>(RECENT_FILE_COUNT)) list.push_back(recent);
  }
  // The stored list was read in full by the loop above, so overwriting from 0 upward loses nothing
  // still needed.
  for (std::size_t i = 0; i < list.size(); ++i) {
    StoreValue("recent/" + std::to_string(i), list[i].How + "|" + list[i].Path);
  }
  ShowRecentFiles(window);
}

void ShowRecentFiles(HWND window) {
  HMENU menu = GetMenu(window);
  if (menu == nullptr) return;
  // The old items go first, so that calling this again does not show them twice.
  DeleteMenu(menu, IDM_RECENT_SEPARATOR, MF_BYCOMMAND);
  for (int i = 0; i < RECENT_FILE_COUNT; ++i) {
    DeleteMenu(menu, static_cast<UINT>(IDM_RECENT_FIRST + i), MF_BYCOMMAND);
  }
  const std::vector<Recent> list = StoredRecent();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Each item goes directly before Exit, hence after those already inserted, which keeps the
    // list's order. The separator, inserted last, lands between the files and Exit.
    InsertMenu(menu, IDM_EXIT, MF_BYCOMMAND, static_cast<UINT>(IDM_RECENT_FIRST + i),
               MenuText(static_cast<int>(i), list[i]).c_str());
  }
  if (!list.empty()) {
    InsertMenu(menu, IDM_EXIT, MF_BYCOMMAND | MF_SEPARATOR, IDM_RECENT_SEPARATOR, nullptr);
  }
  DrawMenuBar(window);
}

LRESULT RecentFileCommand(HWND window, WPARAM command) {
  const std::vector<Recent> list = StoredRecent();
  // Unsigned: a command below IDM_RECENT_FIRST becomes a huge index and fails the next test.
  const std::size_t index = command - IDM_RECENT_FIRST;
  if (index >= list.size()) return 0;
  const Recent recent = list[index];
  // A path that does not fit a slot with its terminator would be cut short when copied there, so
  // it is refused before the user is asked anything.
  if (recent.Path.size() >= PATH_SIZE) return 0;
  if (!AnaglyphMayGo(window, "opening another picture")) return 0;
  if (recent.How == "left" || recent.How == "right") {
    return OpenChosenFile(window, recent.How == "left" ? SLOT_LEFT : SLOT_RIGHT,
                          recent.Path.c_str());
  }
  // "stereo <n>": the layout's number; "stereo": the file's own.
  const bool given = recent.How.size() > 7;
  // "stereo " is 7 characters long, so "stereo 3" gives layout 3. A number above 7 falls back to
  // layout 0.
  const unsigned long number = given ? std::strtoul(recent.How.c_str() + 7, nullptr, 10) : 0;
  const auto layout = static_cast<StereoLayout>(number <= 7 ? number : 0);
  return OpenChosenStereoFile(window, recent.Path.c_str(), given ? &layout : nullptr);
}
