// The framing controls of the "Anaglyph Mode" dialog: the right eye's vertical shift, the fit of
// eyes of different sizes, the crop and the automatic alignment (FramingSettings).
#pragma once

#include "app/engine/anaglyph_settings.h"
#include "platform/types.h"

// Shows FramingSettings in the controls.
void ShowFraming(HWND dialog);
// Stores the controls into FramingSettings (the dialog's Ok).
void StoreFraming(HWND dialog);
// WM_HSCROLL from the shift bar and WM_COMMAND from Align: true when the message was theirs.
bool FramingMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
