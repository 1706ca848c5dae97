// Result codes of every step on pictures (codecs, generation, quantizing): 0 for success, small
// integers otherwise.
#pragma once

#include <cstdint>

inline constexpr std::int16_t IMG_OK = 0;
inline constexpr std::int16_t IMG_ERR_OPEN = 1;
inline constexpr std::int16_t IMG_ERR_FORMAT = 2;
inline constexpr std::int16_t IMG_ERR_READ = 3;
inline constexpr std::int16_t IMG_ERR_NOMEM = 4;
inline constexpr std::int16_t IMG_ERR_CREATE = 5;
inline constexpr std::int16_t IMG_ERR_WRITE = 6;
inline constexpr std::int16_t IMG_ABORTED = 8;

// A short English phrase for a result code, for command-line messages.
const char* ResultText(std::int16_t result);
