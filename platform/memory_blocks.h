// Global and local memory blocks, kept by the engine's movable blocks (image/memory.h) so that
// the same failure hooks reach them. A failed allocation or lock yields nullptr.
#pragma once

#include "image/memory.h"
#include "platform/types.h"

using HGLOBAL = MemHandle;
using HLOCAL = MemHandle;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;

// Blocks are always zero-filled; the flags are accepted for the program's sake.
inline HGLOBAL GlobalAlloc(UINT /*flags*/, DWORD size) {
  return MemAlloc(size);
}
inline void* GlobalLock(HGLOBAL block) {
  return block ? MemLock(block) : nullptr;
}
inline BOOL GlobalUnlock(HGLOBAL block) {
  if (block) MemUnlock(block);
  return FALSE;
}
// Answers nullptr (success).
inline HGLOBAL GlobalFree(HGLOBAL block) {
  MemFree(block);
  return nullptr;
}
inline DWORD GlobalSize(HGLOBAL block) {
  return block ? MemSize(block) : 0;
}

inline HLOCAL LocalAlloc(UINT /*flags*/, UINT size) {
  return MemAlloc(size);
}
inline void* LocalLock(HLOCAL block) {
  return block ? MemLock(block) : nullptr;
}
inline BOOL LocalUnlock(HLOCAL block) {
  if (block) MemUnlock(block);
  return FALSE;
}
inline HLOCAL LocalFree(HLOCAL block) {
  MemFree(block);
  return nullptr;
}
