// libFuzzer entry for the JPS reader: a JPEG read from the input's bytes and split into both eyes
// as the conversion does, every layout in turn, without a block left over.
#include <cstdlib>

#include "codecs/file_io.h"
#include "codecs/picture_codec.h"
#include "convert/stereo.h"
#include "image/image.h"
#include "image/memory.h"
#include "image/result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The layout from the input's size, so that every one is reached.
  const auto layout = static_cast<StereoLayout>(size % 8);
  {
    const Source source{"fuzz input", data, size};
    auto reader = OpenPicture(JPS_CODEC, source, LoadOptions{});
    if (reader.Ok()) {
      const PictureInfo& info = reader.Value()->Info();
      if (std::uint64_t{info.Width} * info.Height <= (1u << 22)) {
        const Result<Image> whole = reader.Value()->ReadImage();
        if (whole.Ok()) {
          const Result<EyePictures> eyes = SplitStereoPicture(whole.Value(), layout);
          if (eyes && (eyes.Value().Left.Width() != eyes.Value().Right.Width() ||
                       eyes.Value().Left.Height() != eyes.Value().Right.Height())) {
            std::abort();
          }
        }
      }
    }
  }
  if (MemBlocksOutstanding() != 0 || OpenFileCount() != 0) std::abort();
  return 0;
}
