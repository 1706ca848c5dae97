// Checks every reader makes of a header's size, with the words of the message.
#pragma once

#include <cstdint>
#include <string>

// "the picture is 0 pixels wide" (or high), or empty for a picture with pixels.
std::string EmptyPictureProblem(std::uint32_t width, std::uint32_t height);
