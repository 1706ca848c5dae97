/*
 * Reads one picture out of a multi-picture file through the JPEG descriptor functions. FindPicture
 * reads the whole file and locates the picture by the MP index, then ReadInfoOf or LoadOf passes
 * that byte range on. No file bytes are kept between calls, so a load reads the file anew. The
 * matching info call must fill the descriptor first, since LoadJpegFrom refuses a picture whose
 * size differs from it.
 */
#include <string>
#include <vector>

#include "codecs/codec_options.h"
#include "codecs/jpeg.h"
#include "codecs/mp_index.h"
#include "codecs/mpo.h"
#include "image/result.h"

namespace {

// The bytes of picture index of the file; its position within them in picture.
std::int16_t FindPicture(const char* path, std::size_t wanted, std::vector<std::uint8_t>& bytes,
                         MpPicture& picture) {
  // ReadJpegInfoFrom and LoadJpegFrom do not clear the message themselves, so one left by an
  // earlier file has to go here.
  ClearCodecProblem();
  const std::int16_t read = ReadWholeFile(path, bytes);
  if (read != IMG_OK) return read;
  std::vector<MpPicture> pictures;
  const std::int16_t index = ReadMpIndex(bytes.data(), bytes.size(), pictures);
  if (index == IMG_ERR_READ) {
    SetCodecProblem("the MP index is damaged or the file is cut short");
    return IMG_ERR_READ;
  }
  if (index != IMG_OK) {
    SetCodecProblem(bytes.empty() ? "the file is empty"
                                  : "no MP index of the pictures in the first picture's header");
    return IMG_ERR_FORMAT;
  }
  // Positions count from 0, so asking for the second picture of a one-picture index stops here (1
  // >= 1).
  if (wanted >= pictures.size()) {
    SetCodecProblem("the MP index lists " + std::to_string(pictures.size()) +
                    (pictures.size() == 1 ? " picture" : " pictures"));
    return IMG_ERR_FORMAT;
  }
  picture = pictures[wanted];
  return IMG_OK;
}

std::int16_t ReadInfoOf(std::size_t index, ImageDescriptor& descriptor, const char* path) {
  SetDescriptorFileName(descriptor, path);
  std::vector<std::uint8_t> bytes;
  MpPicture picture{};
  const std::int16_t result = FindPicture(path, index, bytes, picture);
  // An unreadable file is one whose header cannot be read, as for every reader.
  if (result != IMG_OK) return result == IMG_ERR_READ ? IMG_ERR_FORMAT : result;
  // The size of the whole file, not of the one picture; ReadJpegInfoFrom leaves this field alone.
  descriptor.FileSize = static_cast<std::uint32_t>(bytes.size());
  return ReadJpegInfoFrom(descriptor, bytes.data() + picture.Offset, picture.Size);
}

std::int16_t LoadOf(std::size_t index, ImageDescriptor& descriptor, const char* path) {
  std::vector<std::uint8_t> bytes;
  MpPicture picture{};
  const std::int16_t result = FindPicture(path, index, bytes, picture);
  // The reverse of ReadInfoOf's mapping: while loading, a format failure is reported as a failed
  // read.
  if (result != IMG_OK) return result == IMG_ERR_FORMAT ? IMG_ERR_READ : result;
  return LoadJpegFrom(descriptor, path, bytes.data() + picture.Offset, picture.Size);
}

}  // namespace

std::int16_t ReadMpoInfo(ImageDescriptor& descriptor, const char* path) {
  return ReadInfoOf(0, descriptor, path);
}
std::int16_t LoadMpo(ImageDescriptor& descriptor, const char* path) {
  return LoadOf(0, descriptor, path);
}
std::int16_t ReadMpoSecondInfo(ImageDescriptor& descriptor, const char* path) {
  return ReadInfoOf(1, descriptor, path);
}
std::int16_t LoadMpoSecond(ImageDescriptor& descriptor, const char* path) {
  return LoadOf(1, descriptor, path);
}

// A file without an index still counts as one picture if it starts with the JPEG bytes FF D8 FF;
// an unreadable file, a damaged index or other content gives 0.
std::size_t MpoPictureCount(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(path, bytes) != IMG_OK) return 0;
  std::vector<MpPicture> pictures;
  const std::int16_t index = ReadMpIndex(bytes.data(), bytes.size(), pictures);
  if (index == IMG_OK) return pictures.size();
  if (index == IMG_ERR_READ) return 0;
  const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  return jpeg ? 1 : 0;
}
