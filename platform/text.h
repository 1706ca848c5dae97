// Text helpers of the windowing layer.
#pragma once

#include "platform/types.h"

// Upper-cases the letters a to z of text in place (texts are UTF-8); answers text.
LPSTR AnsiUpper(LPSTR text);
