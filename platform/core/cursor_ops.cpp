// Cursors and icons.
#include <string>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/cursor.h"

using namespace pcore;

HCURSOR LoadCursor(HINSTANCE /*instance*/, LPCSTR name) {
  return StandardCursor(name);
}

HCURSOR SetCursor(HCURSOR cursor) {
  // Read before the overwrite, so that a caller can restore it later.
  const HCURSOR previous = S().cursor;
  S().cursor = cursor;
  BackendNote(std::string("cursor ") + CursorName(cursor));
  BackendCursor(cursor);
  return previous;
}

HICON LoadIcon(HINSTANCE /*instance*/, LPCSTR name) {
  // Every name FindIcon knows gets the same non-null marker, which must not be dereferenced.
  return FindIcon(name) ? reinterpret_cast<HICON>(std::uintptr_t{1}) : nullptr;
}
