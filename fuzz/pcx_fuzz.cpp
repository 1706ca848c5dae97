// libFuzzer entry for the pcx codec.
#include "codecs/pcx.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec{&PCX_CODEC, ".pcx", ReadPcxInfo, LoadPcx, true, true, false};
  return RunFuzzInput(codec, data, size);
}
