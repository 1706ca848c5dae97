#include "app/commands/file_dialogs.h"

#include <cstring>

#include "app/commands/commands.h"
#include "app/frame.h"
#include "codecs/dispatch.h"
#include "codecs/result.h"
#include "platform/file_dialog.h"

// Pairs of description and pattern; the literal's own terminator ends the list.
const char OpenDialogFilter[] = "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0";

namespace {

// One buffer for both dialogs, emptied before each so that no name is proposed.
char fileName[FILE_DIALOG_BUFFER_SIZE];

OPENFILENAME FileRequest(HWND owner, const char* title, DWORD flags) {
  fileName[0] = '\0';
  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = OpenDialogFilter;
  request.nFilterIndex = CurrentFilterIndex;
  request.lpstrFile = fileName;
  request.nMaxFile = sizeof fileName;
  request.lpstrTitle = title;
  request.Flags = flags;
  request.lpstrDefExt = "TGA";
  return request;
}

}  // namespace

std::int16_t OpenImageFile(HWND owner, char* path) {
  OPENFILENAME request = FileRequest(owner, "Open Image File",
                                     OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  if (GetOpenFileName(&request) == 0) return IMG_ABORTED;
  std::memcpy(path, fileName, std::strlen(fileName) + 1);
  return IMG_OK;
}

// The Save dialog for SaveAnaglyph: the chosen path, or nullptr when cancelled.
const char* ChooseSavePath(HWND owner) {
  // The file may be new; an existing one is replaced without a question.
  OPENFILENAME request =
      FileRequest(owner, "Save Anaglyph As", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
  if (GetSaveFileName(&request) == 0) return nullptr;
  return fileName;
}
