// What `info` reads of a file: the header only. Formats whose readers take the whole file
// (JPEG, MPO, JPS, WebP) are given at most its first megabyte, which holds the header of any
// such file this program reads.
#pragma once

#include <string>

#include "codecs/picture_codec.h"
#include "image/outcome.h"

inline constexpr std::size_t INFO_HEAD_BYTES = 1u << 20;

Result<PictureInfo> ReadHeaderInfo(const PictureCodec& codec, const std::string& path);
