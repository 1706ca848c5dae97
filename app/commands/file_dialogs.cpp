/*
 * Fills in and runs the Open and Save file dialogs. Both get their request from FileDialogRequest,
 * which clears the one shared name buffer and points the dialog at it, so the chosen path is read
 * from that buffer afterwards. The place is remembered after a choice, not after a cancel.
 * OpenImageFile copies the path out, while ChooseSavePath returns the buffer itself, whose content
 * the next request wipes.
 */
#include "app/commands/file_dialogs.h"

#include <cstring>

#include "app/commands/commands.h"
#include "app/commands/program.h"
#include "app/commands/remembered_places.h"
#include "app/commands/stereo_save.h"
#include "app/engine/dispatch.h"
#include "image/result.h"
#include "platform/file_dialog.h"

// Pairs of description and pattern; the literal's own terminator ends the list.
const char OpenDialogFilter[] =
    "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0"
    "Pictures (*.PNG;*.JPG;*.JPEG;*.WEBP)\0*.PNG;*.JPG;*.JPEG;*.WEBP\0All Files (*.*)\0*.*\0";
const char SaveDialogFilter[] =
    "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0PNG Files (*.PNG)\0*.PNG\0"
    "JPEG Files (*.JPG)\0*.JPG;*.JPEG\0";

namespace {
char fileName[FILE_DIALOG_BUFFER_SIZE];
}  // namespace

OPENFILENAME FileDialogRequest(HWND owner, bool save) {
  fileName[0] = '\0';
  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = save ? SaveFilter() : OpenDialogFilter;
  request.nFilterIndex = CurrentFilterIndex;
  request.lpstrFile = fileName;
  request.nMaxFile = sizeof fileName;
  request.lpstrTitle = save ? "Save Anaglyph As" : "Open Image File";
  // Saving needs only the folder to exist; an existing file is replaced once the user agrees.
  request.Flags = save ? OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT
                       : OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  request.lpstrDefExt = "TGA";
  // Runs after nFilterIndex is set, so CurrentFilterIndex stands when no earlier choice is kept.
  RestorePlace(request, save ? "save" : "open");
  return request;
}

std::int16_t OpenImageFile(HWND owner, char* path) {
  OPENFILENAME request = FileDialogRequest(owner, false);
  if (GetOpenFileName(&request) == 0) return IMG_ABORTED;
  RememberPlace(request, "open");
  // nMaxFile held the dialog to PATH_SIZE bytes, the size path must have, so the text and its
  // terminator fit.
  std::memcpy(path, fileName, std::strlen(fileName) + 1);
  return IMG_OK;
}

const char* ChooseSavePath(HWND owner) {
  OPENFILENAME request = FileDialogRequest(owner, true);
  if (GetSaveFileName(&request) == 0) return nullptr;
  RememberPlace(request, "save");
  return fileName;
}
