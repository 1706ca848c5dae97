// The image formats orvanel-cli reads and writes, chosen by the file name's extension
// (case-insensitively). Unlike the desktop program's dispatch, every codec is reachable here.
//
// To add a format, add one row to the table in formats.cpp. A row whose operations are still
// nullptr names a format whose codec does not exist yet: its files are a usage error that says so.
#pragma once

#include <string>

#include "convert/image_format.h"

// The format of path by its extension, or nullptr with the reason in problem (a usage error:
// no extension, an unknown one, or a format whose codec is not built yet). A FormatRule.
const ImageFormat* FormatForPath(const std::string& path, std::string& problem);

// The format of OUTPUT, which must also be written: nullptr with the reason otherwise.
const ImageFormat* OutputFormatForPath(const std::string& path, std::string& problem);

// ".tga, .bmp": the extensions that work, for messages.
std::string SupportedExtensions();

// ".tga, .bmp, .gif (256 colours only), ...": every format the CLI writes, for --help.
std::string OutputExtensions();
