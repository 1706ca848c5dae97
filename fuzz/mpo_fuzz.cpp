// libFuzzer entry for the MP index and the MPO reader: the index lists only pictures inside the
// input, and the first two pictures open from the input's bytes (one read of the file) without a
// block or file left over.
#include <cstdlib>
#include <vector>

#include "codecs/file_io.h"
#include "codecs/mp_index.h"
#include "codecs/picture_codec.h"
#include "image/memory.h"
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

void OpenEye(const Source& source, unsigned picture) {
  LoadOptions options;
  options.Picture = picture;
  auto reader = OpenPicture(MPO_CODEC, source, options);
  if (!reader.Ok()) {
    if (reader.Failure().Text().empty()) std::abort();
    return;
  }
  const PictureInfo& info = reader.Value()->Info();
  if (info.Pictures <= picture || info.Width == 0 || info.Height == 0) std::abort();
  // Pictures far beyond what a fuzz input can fill only cost memory.
  if (std::uint64_t{info.Width} * info.Height > (1u << 22)) return;
  Result<Image> image = reader.Value()->ReadImage();
  if (image.Ok() &&
      (image.Value().Width() != info.Width || image.Value().Height() != info.Height)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckIndex(data, size);
  const Source source{"fuzz input", data, size};
  OpenEye(source, 0);
  OpenEye(source, 1);
  if (MemBlocksOutstanding() != 0 || OpenFileCount() != 0) std::abort();
  return 0;
}
