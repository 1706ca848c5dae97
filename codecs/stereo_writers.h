// Writers of the files stereo cameras and viewers exchange, from the two eyes' pictures:
//   JPS  one JPEG of both views side by side, the right eye's view on the left (for crossed
//        viewing, as the format has it), with the APP3 "_JPSJPS_" block that says so;
//   MPO  two whole JPEG pictures one after the other, the left eye's first, its APP2 "MPF"
//        index listing both (MP entries, each picture's unique ID), each with an EXIF block.
// Both are written through CreateOutput/FinishOutput, so a failed save keeps the old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/outcome.h"

// quality: 1..100, anything else the JPEG default. The views are of one size.
Result<void> SaveJpsPair(const Image& left, const Image& right, int quality,
                         const std::string& path);

// exif: an APP1 payload ("Exif\0\0" and a TIFF block) both pictures carry, as ReadJpegExif gives
// it; empty: a minimal one of the picture's size.
Result<void> SaveMpoPair(const Image& left, const Image& right, int quality,
                         const std::vector<std::uint8_t>& exif, const std::string& path);

// The EXIF payload of the first APP1 "Exif" segment of a JPEG file's header (before its scan),
// with its orientation set to upright (the reader turns pictures upright) and its pixel sizes,
// where it has them, set to width x height; empty when the file is no JPEG, has none, or its
// block is broken.
std::vector<std::uint8_t> ReadJpegExif(const std::string& path, std::uint32_t width,
                                       std::uint32_t height);
// A payload of the tags every EXIF reader expects: resolution, YCbCr positioning, the EXIF and
// Flashpix versions, the colour space and the pixel sizes.
std::vector<std::uint8_t> MinimalExif(std::uint32_t width, std::uint32_t height);
