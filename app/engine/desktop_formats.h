// The desktop program's formats: Targa and bitmap through its format dispatch, and PNG, JPEG and
// WebP by their extensions.
#pragma once

#include <string>

#include "convert/image_format.h"

// The desktop program's rule: a bitmap for an extension whose upper-cased first four characters
// are ".BMP"; PNG, JPEG and WebP for .png, .jpg, .jpeg, .jpe and .webp in any case; Targa for
// every other name. Its Targa and bitmap operations are the format dispatch's; all keep
// CurrentFilterIndex by the dispatch's rule (2 for a bitmap, 1 otherwise). Never fails.
const ImageFormat* DesktopFormatForPath(const std::string& path, std::string& problem);

// The desktop program offers pictures of this format that are wider than MAX_IMAGE_WIDTH
// reduced (its PNG, JPEG and WebP rows); Targa and bitmap files keep the width limit.
bool OpensReduced(const ImageFormat& format);

// What the dispatch's operations do to CurrentFilterIndex, for a step that reads or writes a
// file of format through its codec on values: the dispatch's rule for path when format is one
// of the desktop's (2 for a bitmap, 1 otherwise); others leave it alone.
void KeepFilterIndex(const ImageFormat& format, const std::string& path);
