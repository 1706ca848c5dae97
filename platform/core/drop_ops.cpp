// Dropped files: the backend hands the paths over, the window procedure reads them.
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/drop.h"
#include "platform/window.h"

using namespace pcore;

namespace pcore {

// Returns false, with nothing stored or posted, when the window doesn't accept files or the list
// is empty.
bool DropFiles(Window& window, const std::vector<std::string>& paths) {
  if (!window.acceptsFiles || paths.empty()) return false;
  WORD drop = S().nextDrop++;
  // The 16-bit counter wraps from 65535 to 0; 0 is skipped so that a drop number is never null.
  if (drop == 0) drop = S().nextDrop++;
  S().drops[drop] = paths;
  PostMessage(Handle(window), WM_DROPFILES, drop, 0);
  return true;
}

}  // namespace pcore

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (Window* window = FindWindow(hwnd)) window->acceptsFiles = accept != 0;
}

// Returns the number of paths for DROP_COUNT, otherwise the full length of one path without its
// terminator, even if the buffer received less. A null buffer therefore asks for the length alone.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  const auto found = S().drops.find(drop);
  if (found == S().drops.end()) return 0;
  const std::vector<std::string>& paths = found->second;
  if (index == DROP_COUNT) return static_cast<UINT>(paths.size());
  if (index >= paths.size()) return 0;
  const std::string& path = paths[index];
  if (buffer && size > 0) {
    const std::size_t length = std::min<std::size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
  }
  return static_cast<UINT>(std::min<std::size_t>(path.size(), 0xFFFE));
}

// Frees the stored paths; until this call they stay in the state, and afterwards queries on the
// handle return 0.
void DragFinish(HDROP drop) {
  S().drops.erase(drop);
}
