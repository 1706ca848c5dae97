// libFuzzer entry for the JPS reader: a JPEG opened as the left eye and split into both eyes as
// the conversion does, every layout in turn, without a block left over.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "codecs/codec.h"
#include "codecs/jpeg.h"
#include "convert/stereo.h"
#include "image/image.h"
#include "image/result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/jps_fuzz_" +
           std::to_string(getpid()) + ".jps";
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  // The layout from the input's size, so that every one is reached.
  const auto layout = static_cast<StereoLayout>(size % 8);
  if (written) {
    CurrentSlot = SLOT_LEFT;
    FreeSlot();
    ImageDescriptor& descriptor = ImageSlots[SLOT_LEFT].Descriptor;
    ClearDescriptor(descriptor);
    descriptor.Sink = PutRow;
    if (ReadJpegInfo(descriptor, path.c_str()) == IMG_OK && descriptor.BitsPerPixel >= 8 &&
        static_cast<std::uint64_t>(descriptor.Width) * descriptor.Height <= (1u << 22) &&
        AllocSlotPixels(descriptor) && LoadJpeg(descriptor, path.c_str()) == IMG_OK) {
      // The slot's block, rows bottom-up at the slot's stride, is the picture's.
      ImageSlot& slot = ImageSlots[SLOT_LEFT];
      const Image whole = Image::Adopt(slot.Pixels, descriptor.Width, descriptor.Height);
      slot.Pixels = nullptr;
      const Result<EyePictures> eyes = SplitStereoPicture(whole, layout);
      if (eyes && (eyes.Value().Left.Width() != eyes.Value().Right.Width() ||
                   eyes.Value().Left.Height() != eyes.Value().Right.Height())) {
        std::abort();
      }
    }
    for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
      CurrentSlot = slot;
      FreeSlot();
    }
  }
  std::remove(path.c_str());
  if (MemBlocksOutstanding() != 0) std::abort();
  return 0;
}
