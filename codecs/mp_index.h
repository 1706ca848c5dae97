// The MP index of a multi-picture file (.mpo): the APP2 "MPF" segment in the first picture's
// header lists where every picture of the file lies. Parsed from memory with every offset and
// count checked against the bytes given; nothing is decoded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where one picture's bytes lie in the file: Offset from the file's first byte, Size bytes.
struct MpPicture {
  std::size_t Offset;
  std::size_t Size;
};

// More entries than this are not listed: a stereo pair needs two, cameras write a few.
inline constexpr std::size_t MAX_MP_PICTURES = 64;

// The pictures of the index in its order, the first at offset 0 (where the index itself lies).
// IMG_OK; IMG_ERR_FORMAT when data is no JPEG stream or its header has no MP index before the
// scan; IMG_ERR_READ when the index is broken: an unknown byte order, a count of 0, entries or a
// picture reaching past the data (a file cut short), a picture of size 0.
std::int16_t ReadMpIndex(const std::uint8_t* data, std::size_t size,
                         std::vector<MpPicture>& pictures);
