#include "codecs/mp_index.h"

#include <cstring>

#include "image/result.h"

namespace {

constexpr std::uint16_t TAG_NUMBER_OF_IMAGES = 0xB001;
constexpr std::uint16_t TAG_MP_ENTRY = 0xB002;
constexpr std::uint16_t TYPE_SHORT = 3;
constexpr std::uint16_t TYPE_LONG = 4;
constexpr std::size_t MP_ENTRY_SIZE = 16;
constexpr std::size_t IFD_ENTRY_SIZE = 12;

// The MP header's fields in its own byte order, every read checked against its length.
struct MpHeader {
  const std::uint8_t* Data;
  std::size_t Size;
  bool BigEndian;

  bool Has(std::size_t at, std::size_t count) const { return at <= Size && count <= Size - at; }
  std::uint16_t U16(std::size_t at) const {
    const std::uint8_t* p = Data + at;
    return static_cast<std::uint16_t>(BigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint8_t* p = Data + at;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      v |= static_cast<std::uint32_t>(p[BigEndian ? i : 3 - i]) << (8 * (3 - i));
    }
    return v;
  }
};

// The APP2 segment's bytes after "MPF\0", and where they start in the file; false when the
// header up to the scan has none.
bool FindMpSegment(const std::uint8_t* data, std::size_t size, std::size_t& start,
                   std::size_t& length) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const std::uint8_t marker = data[at + 1];
    // Fill bytes before a marker.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // Markers without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // The scan or the end: the index comes before them or not at all.
    if (marker == 0xDA || marker == 0xD9) return false;
    const std::size_t segment = (static_cast<std::size_t>(data[at + 2]) << 8) | data[at + 3];
    if (segment < 2 || segment > size - at - 2) return false;
    if (marker == 0xE2 && segment >= 2 + 4 && std::memcmp(data + at + 4, "MPF\0", 4) == 0) {
      start = at + 8;
      length = segment - 6;
      return true;
    }
    at += 2 + segment;
  }
  return false;
}

}  // namespace

std::int16_t ReadMpIndex(const std::uint8_t* data, std::size_t size,
                         std::vector<MpPicture>& pictures) {
  pictures.clear();
  std::size_t start = 0, length = 0;
  if (data == nullptr || !FindMpSegment(data, size, start, length)) return IMG_ERR_FORMAT;
  // From here on the file has an index: what is wrong with it is damage.
  MpHeader header{data + start, length, false};
  if (!header.Has(0, 8)) return IMG_ERR_READ;
  if (std::memcmp(header.Data, "MM\0*", 4) == 0) {
    header.BigEndian = true;
  } else if (std::memcmp(header.Data, "II*\0", 4) != 0) {
    return IMG_ERR_READ;
  }
  const std::size_t ifd = header.U32(4);
  if (!header.Has(ifd, 2)) return IMG_ERR_READ;
  const std::size_t tags = header.U16(ifd);
  if (!header.Has(ifd + 2, tags * IFD_ENTRY_SIZE)) return IMG_ERR_READ;

  std::uint32_t count = 0;
  std::size_t entries = 0, entriesLength = 0;
  bool haveCount = false, haveEntries = false;
  for (std::size_t i = 0; i < tags; ++i) {
    const std::size_t tag = ifd + 2 + i * IFD_ENTRY_SIZE;
    const std::uint16_t id = header.U16(tag);
    const std::uint16_t type = header.U16(tag + 2);
    if (id == TAG_NUMBER_OF_IMAGES && header.U32(tag + 4) == 1 &&
        (type == TYPE_LONG || type == TYPE_SHORT)) {
      // A value that fits the field stands in it, left-aligned.
      count = type == TYPE_LONG ? header.U32(tag + 8) : header.U16(tag + 8);
      haveCount = true;
    } else if (id == TAG_MP_ENTRY) {
      // UNDEFINED bytes, 16 a picture, always at an offset (they never fit the 4-byte field).
      entriesLength = header.U32(tag + 4);
      entries = header.U32(tag + 8);
      haveEntries = true;
    }
  }
  if (!haveEntries || entriesLength < MP_ENTRY_SIZE || !header.Has(entries, entriesLength)) {
    return IMG_ERR_READ;
  }
  // The count tag may be missing; when present it must agree with the entries' length.
  const std::size_t listed = entriesLength / MP_ENTRY_SIZE;
  if (haveCount && (count == 0 || count > listed)) return IMG_ERR_READ;
  const std::size_t total = haveCount ? count : listed;

  for (std::size_t i = 0; i < total && i < MAX_MP_PICTURES; ++i) {
    const std::size_t entry = entries + i * MP_ENTRY_SIZE;
    const std::size_t pictureSize = header.U32(entry + 4);
    // Offsets count from the MP header's byte order mark, except the first picture's: the file.
    std::size_t offset = 0;
    if (i > 0) {
      const std::size_t relative = header.U32(entry + 8);
      if (relative > size - start) break;
      offset = start + relative;
    }
    if (pictureSize == 0 || offset > size || pictureSize > size - offset) break;
    pictures.push_back({offset, pictureSize});
  }
  // A broken entry breaks the index: no picture is listed then.
  if (pictures.size() != total && pictures.size() != MAX_MP_PICTURES) {
    pictures.clear();
    return IMG_ERR_READ;
  }
  return IMG_OK;
}
