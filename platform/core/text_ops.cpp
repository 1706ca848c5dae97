// Text helpers.
#include "platform/text.h"

LPSTR AnsiUpper(LPSTR text) {
  if (!text) return text;
  // Paths and texts are UTF-8 here, so only the ASCII letters change.
  for (char* p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}
