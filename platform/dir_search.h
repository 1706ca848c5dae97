// Directory search over a wildcard pattern: one normal file per call, in the file system's order.
#pragma once

#include "platform/types.h"

inline constexpr int FIND_NAME_SIZE = 256;

// Zero-initialise before the first FindFirst (FileFind search{}). FindFirst on a search still in
// progress restarts it; a search that ran out releases itself; FindClose ends one early.
struct FileFind {
  char Name[FIND_NAME_SIZE];  // the match, without drive or directory
  DWORD Size;
  void* Handle;  // backend state; nullptr when no search is in progress
  char Directory[1024];
  char Pattern[FIND_NAME_SIZE];
};

// pattern: a directory path ending in a name with "*" (any run of characters) and "?" (one
// character), matched case-insensitively; "*.*" matches every name. Only regular files that are
// not hidden (no leading dot) are found. Both answer 0 when they found a file and nonzero when
// there is none (more).
int FindFirst(LPCSTR pattern, FileFind* search);
int FindNext(FileFind* search);
void FindClose(FileFind* search);
