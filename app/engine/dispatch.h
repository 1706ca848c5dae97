// Format dispatch: the rest of the program reaches the Targa and bitmap codecs only
// through these three operations, which choose the codec by the file name's extension. Defined
// by the desktop's layer (app/engine/dispatch.cpp), which keeps CurrentFilterIndex.
#pragma once

#include <cstdint>

#include "image/image_store.h"

inline constexpr std::uint16_t FILTER_TGA = 1;
inline constexpr std::uint16_t FILTER_BMP = 2;

// The file type handled last: 1 (Targa) or 2 (bitmap); 1 at start. The Open and Save dialogs
// select it initially.
extern std::uint16_t CurrentFilterIndex;

// The extension rule without side effects: FILTER_BMP when the upper-cased extension (the last
// dot of the file name and what follows, at most 4 characters) begins with ".BMP", else FILTER_TGA
// (also for .GIF, .PCX and no extension at all).
std::uint16_t FilterIndexForPath(const char* path);

// Each sets CurrentFilterIndex before the codec runs and returns what the codec returns.
std::int16_t ReadImageInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadImage(ImageDescriptor& descriptor, const char* path);
std::int16_t SaveImage(ImageDescriptor& descriptor, const char* path);
