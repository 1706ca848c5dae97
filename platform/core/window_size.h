// Client size changes coming from the backend (user resizing, a test's setting).
#pragma once

#include "platform/core/model.h"

namespace pcore {

// Size of the client area of windows created from now on.
void SetDefaultClientSize(int width, int height);
// Resizes the client framebuffer and sends WM_SIZE when the size changed.
void ClientResized(Window& window, int width, int height);

}  // namespace pcore
