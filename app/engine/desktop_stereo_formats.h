// The desktop's rows of the files holding both eyes: convert's MPO and JPS rows with the
// descriptor operations the desktop's steps fall back on for their messages (ReadMpoInfo ...).
#pragma once

#include <string>

#include "convert/image_format.h"

// The row for an .mpo or .jps path, nullptr for other names (as StereoFileFormat).
const ImageFormat* DesktopStereoFileFormat(const std::string& path);
