// libFuzzer entry for the JPEG codec (TurboJPEG and libexif with our glue), and for the decoding
// of large pictures in bands, which must give what one whole decode gives.
#include <turbojpeg.h>

#include <vector>

#include "codecs/jpeg_threads.h"
#include "codecs/picture_codec.h"
#include "fuzz/fuzz_harness.h"

namespace {

// Headers of pictures up to this size are decoded in bands too.
constexpr long long BAND_PIXELS = 1 << 22;

void FuzzBands(const std::uint8_t* data, std::size_t size) {
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (handle == nullptr ||
      tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height,
                          &subsampling, &colorspace) != 0 ||
      width <= 0 || height <= 0 || static_cast<long long>(width) * height > BAND_PIXELS ||
      colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
    if (handle != nullptr) tjDestroy(handle);
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  std::vector<std::uint8_t> bands(bytes), whole(bytes);
  const PictureRows rows{bands.data(), static_cast<std::ptrdiff_t>(width) * 3,
                         static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  std::string problem;
  const BandDecodeResult result = DecodeJpegInBands(data, size, rows, 3, problem);
  const bool wholeOk = tjDecompress2(handle, data, static_cast<unsigned long>(size), whole.data(),
                                     width, 0, height, TJPF_BGR, TJFLAG_STOPONWARNING) == 0;
  tjDestroy(handle);
  // Bands that decode must give the whole decode's pixels.
  if (result == BandDecodeResult::Done && wholeOk && bands != whole) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec{&JPEG_CODEC, ".jpg", nullptr, nullptr, true, true, true};
  FuzzBands(data, size);
  return RunFuzzInput(codec, data, size);
}
