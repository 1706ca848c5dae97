// The desktop's codec options record and the size its resize request gives a picture.
#include "codecs/codec_options.h"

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
