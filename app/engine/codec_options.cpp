// The desktop's codec options record, the size its resize request gives a picture, and the
// reason of the desktop's last refused file (per thread, so that conversions side by side do
// not mix their reasons).
#include "codecs/codec_options.h"

#include <string>

#include "codecs/picture_codec.h"

CodecOptionsRecord CodecOptions = {};

void ResetCodecOptions() {
  CodecOptions = {};
}

void ResizeTarget(std::uint32_t width, std::uint32_t height, std::uint32_t& targetWidth,
                  std::uint32_t& targetHeight) {
  ResizedSize(width, height, CodecOptions.ResizeWidth, CodecOptions.ResizeHeight, targetWidth,
              targetHeight);
}

namespace {
thread_local std::string problem;
}  // namespace

const std::string& CodecProblem() {
  return problem;
}
void SetCodecProblem(const std::string& text) {
  problem = text;
}
void ClearCodecProblem() {
  problem.clear();
}

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
  std::string text = PictureSizeProblem(width, height);
  if (text.empty()) return true;
  SetCodecProblem(text);
  return false;
}
