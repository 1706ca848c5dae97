// libFuzzer entry for the PNG codec (libpng with our glue).
#include "codecs/picture_codec.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec{&PNG_CODEC, ".png", nullptr, nullptr, true, true, false};
  return RunFuzzInput(codec, data, size);
}
