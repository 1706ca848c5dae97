// What a decoder library holds beside the picture it delivers, told from the file's header so
// that a conversion can plan its memory before a pixel is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the coefficient arrays libjpeg keeps for a progressive (or multi-scan) JPEG: two
// bytes a sample of every component, at full scale whatever the output's. 0 for a sequential
// file, which is decoded a row of blocks at a time, and for data with no frame header.
std::uint64_t JpegCoefficientBytes(const std::uint8_t* data, std::size_t size);
