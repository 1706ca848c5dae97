// libFuzzer entry for the MP index and the MPO reader: the index lists only pictures inside the
// input.
#include <cstdlib>
#include <vector>

#include "codecs/mp_index.h"
#include "image/result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<MpPicture> pictures;
  const std::int16_t result = ReadMpIndex(data, size, pictures);
  if (result != IMG_OK && !pictures.empty()) std::abort();
  if (pictures.size() > MAX_MP_PICTURES) std::abort();
  for (const MpPicture& picture : pictures) {
    if (picture.Size == 0 || picture.Offset > size || picture.Size > size - picture.Offset) {
      std::abort();
    }
  }
  return 0;
}
