// libFuzzer entry for the MP index and the MPO reader: the index lists only pictures inside the
// input, and both pictures open as the program opens them without a block or file left over.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/codec.h"
#include "codecs/mp_index.h"
#include "codecs/mpo.h"
#include "image/result.h"

namespace {

void CheckIndex(const std::uint8_t* data, std::size_t size) {
  std::vector<MpPicture> pictures;
  const std::int16_t result = ReadMpIndex(data, size, pictures);
  if (result != IMG_OK && !pictures.empty()) std::abort();
  if (pictures.size() > MAX_MP_PICTURES) std::abort();
  for (const MpPicture& picture : pictures) {
    if (picture.Size == 0 || picture.Offset > size || picture.Size > size - picture.Offset) {
      std::abort();
    }
  }
}

// The program's open of one eye: info, the depth check, the block, the load.
void OpenPicture(CodecOperation readInfo, CodecOperation load, const char* path) {
  CurrentSlot = SLOT_LEFT;
  FreeSlot();
  ImageDescriptor& descriptor = ImageSlots[SLOT_LEFT].Descriptor;
  ClearDescriptor(descriptor);
  descriptor.Sink = PutRow;
  if (readInfo(descriptor, path) != IMG_OK || descriptor.BitsPerPixel < 8) return;
  // Pictures far beyond what a fuzz input can fill only cost memory.
  if (static_cast<std::uint64_t>(descriptor.Width) * descriptor.Height > (1u << 22)) return;
  if (!AllocSlotPixels(descriptor)) return;
  load(descriptor, path);
  FreeSlot();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckIndex(data, size);
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/mpo_fuzz_" +
           std::to_string(getpid()) + ".mpo";
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (written) {
    MpoPictureCount(path.c_str());
    OpenPicture(ReadMpoInfo, LoadMpo, path.c_str());
    OpenPicture(ReadMpoSecondInfo, LoadMpoSecond, path.c_str());
  }
  std::remove(path.c_str());
  if (MemBlocksOutstanding() != 0) std::abort();
  return 0;
}
