// Text helpers of the windowing layer.
#pragma once

#include "platform/types.h"

// Upper-cases the letters of text in place (ASCII and the Latin-1 letters); answers text.
LPSTR AnsiUpper(LPSTR text);
