// libFuzzer entry for the JPEG codec (TurboJPEG and libexif with our glue).
#include "codecs/jpeg.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec{".jpg", ReadJpegInfo, LoadJpeg, SaveJpeg, true, true, true, true};
  return RunFuzzInput(codec, data, size);
}
