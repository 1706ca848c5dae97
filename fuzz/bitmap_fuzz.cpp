// libFuzzer entry for the bitmap codec.
#include "codecs/bitmap.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec{&BITMAP_CODEC, ".bmp", ReadBmpInfo, LoadBmp, true, true, false};
  return RunFuzzInput(codec, data, size);
}
