// The Save dialog as SaveAnaglyph uses it.
#pragma once

#include "platform/types.h"

// The chosen full path (valid until the next dialog), or nullptr when the user cancelled.
const char* ChooseSavePath(HWND owner);
