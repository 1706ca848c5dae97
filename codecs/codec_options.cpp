#include "codecs/codec_options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/file_io.h"

CodecOptionsRecord CodecOptions = {};

namespace {
// Per thread, so that conversions side by side do not mix their reasons.
thread_local std::string problem;

std::uint32_t Scaled(std::uint32_t size, std::uint32_t to, std::uint32_t of) {
  if (of == 0) return 1;
  const double value = std::round(static_cast<double>(size) * to / of);
  return value < 1 ? 1 : static_cast<std::uint32_t>(value);
}
}  // namespace

void ResetCodecOptions() {
  CodecOptions = {};
}

void ResizeTarget(std::uint32_t width, std::uint32_t height, std::uint32_t& targetWidth,
                  std::uint32_t& targetHeight) {
  const std::uint32_t w = CodecOptions.ResizeWidth, h = CodecOptions.ResizeHeight;
  targetWidth = width;
  targetHeight = height;
  if (w == 0 && h == 0) return;
  targetWidth = w != 0 ? w : Scaled(width, h, height);
  targetHeight = h != 0 ? h : Scaled(height, w, width);
}

const std::string& CodecProblem() {
  return problem;
}
void SetCodecProblem(const std::string& text) {
  problem = text;
}
void ClearCodecProblem() {
  problem.clear();
}

std::string PictureSizeProblem(std::uint64_t width, std::uint64_t height) {
  if (width <= ImageWidthLimit() && height <= MAX_IMAGE_HEIGHT) return {};
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than the limit of " + std::to_string(ImageWidthLimit()) + " x " +
         std::to_string(MAX_IMAGE_HEIGHT);
}

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
  std::string text = PictureSizeProblem(width, height);
  if (text.empty()) return true;
  SetCodecProblem(text);
  return false;
}

std::int16_t ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::uint32_t length = 0;
  return ReadFileStart(path, SIZE_MAX, bytes, length);
}

std::int16_t ReadFileStart(const char* path, std::size_t most, std::vector<std::uint8_t>& bytes,
                           std::uint32_t& fileLength) {
  InputFile* in = OpenInput(path);
  if (in == nullptr) return IMG_ERR_OPEN;
  fileLength = InputLength(in);
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(fileLength, most));
  bytes.resize(length);
  const bool ok = ReadExact(in, bytes.data(), length);
  CloseInput(in);
  return ok ? IMG_OK : IMG_ERR_READ;
}
