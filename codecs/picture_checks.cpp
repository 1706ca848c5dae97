/*
 * Puts an empty size into words; for 0 x 0 the width is named.
 */
#include "codecs/picture_checks.h"

std::string EmptyPictureProblem(std::uint32_t width, std::uint32_t height) {
  if (width == 0) return "the picture is 0 pixels wide";
  if (height == 0) return "the picture is 0 pixels high";
  return {};
}
