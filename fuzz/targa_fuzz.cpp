// libFuzzer entry for the targa codec.
#include "codecs/targa.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec{&TARGA_CODEC, ".tga", ReadTgaInfo, LoadTga, true, true, false};
  return RunFuzzInput(codec, data, size);
}
