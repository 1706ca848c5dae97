/*
 * Words the message for pictures over the size limits and reads files into memory, whole or only
 * their first bytes. The shorter function of each pair calls the longer one with the widest
 * setting in force.
 */
#include "codecs/codec_options.h"

#include <algorithm>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/file_io.h"

std::string PictureSizeProblem(std::uint64_t width, std::uint64_t height) {
  return PictureSizeProblemFor(width, height, ImageWidthLimit());
}

std::string PictureSizeProblemFor(std::uint64_t width, std::uint64_t height,
                                  std::uint32_t widthLimit) {
  // Both limits are inclusive, and an empty string means the size is accepted.
  if (width <= widthLimit && height <= MAX_IMAGE_HEIGHT) return {};
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than the limit of " + std::to_string(widthLimit) + " x " +
         std::to_string(MAX_IMAGE_HEIGHT);
}

std::int16_t ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  // SIZE_MAX never lowers the minimum taken in ReadFileStart, so the whole file is read.
  std::uint32_t length = 0;
  return ReadFileStart(path, SIZE_MAX, bytes, length);
}

std::int16_t ReadFileStart(const char* path, std::size_t most, std::vector<std::uint8_t>& bytes,
                           std::uint32_t& fileLength) {
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  // Reports the full length even when less is read: a 100-byte file with most 54 gives 100 here
  // and 54 in bytes.
  fileLength = InputLength(in);
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(fileLength, most));
  bytes.resize(length);
  const bool ok = ReadExact(in, bytes.data(), length);
  CloseInput(in);
  return ok ? IMG_OK : IMG_ERR_READ;
}
