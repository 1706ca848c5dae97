// The Open and Save file dialogs.
#pragma once

#include "platform/types.h"

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAME {
  DWORD lStructSize;  // sizeof(OPENFILENAME)
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of description and pattern, each ending in '\0', the list ending in a second '\0':
  // "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0". Patterns match case-insensitively.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based entry shown first; set to the entry chosen on return
  LPSTR lpstrFile;     // in: proposed name ("" for none); out: the chosen full path
  DWORD nMaxFile;      // size of lpstrFile, terminator included; a longer path fails
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;  // the dialog's caption
  DWORD Flags;
  WORD nFileOffset;     // out: where the name starts in lpstrFile
  WORD nFileExtension;  // out: where the extension starts (after the dot), 0 when none
  LPCSTR lpstrDefExt;   // appended with a dot to a name typed without extension ("TGA")
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};

// With OFN_OVERWRITEPROMPT the Save dialog asks "<name> already exists. Replace it?" before an
// existing file is chosen; OK chooses it, Cancel goes back to the dialog.
// Nonzero when the user chose a file; zero when cancelled or the dialog failed (the buffer is
// then left as it was).
BOOL GetOpenFileName(OPENFILENAME* request);
BOOL GetSaveFileName(OPENFILENAME* request);
