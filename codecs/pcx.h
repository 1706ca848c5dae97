// PCX codec: reads run-length PCX files of one 8-bit plane (with the 256-colour palette at the
// end of the file, or the header's 16 colours) and of three 8-bit planes into 24-bit rows; writes
// version 5 files of one plane and a 256-colour palette, or of three planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "image/image_store.h"

inline constexpr std::size_t PCX_HEADER_SIZE = 128;
inline constexpr std::uint8_t PCX_MANUFACTURER = 0x0A;
inline constexpr std::uint8_t PCX_VERSION = 5;
inline constexpr std::uint8_t PCX_PALETTE_MARKER = 0x0C;
// The marker and 256 entries of red, green, blue close an 8-bit file of version 5 or later.
inline constexpr std::size_t PCX_PALETTE_TAIL = 769;
// A run marker has its two top bits set; its low six bits are the count.
inline constexpr std::uint8_t PCX_RUN_FLAGS = 0xC0;
inline constexpr unsigned PCX_MAX_RUN = 63;

// Header field offsets.
inline constexpr std::size_t PCX_OFFSET_VERSION = 1;
inline constexpr std::size_t PCX_OFFSET_ENCODING = 2;
inline constexpr std::size_t PCX_OFFSET_BITS = 3;
inline constexpr std::size_t PCX_OFFSET_XMIN = 4;
inline constexpr std::size_t PCX_OFFSET_YMIN = 6;
inline constexpr std::size_t PCX_OFFSET_XMAX = 8;
inline constexpr std::size_t PCX_OFFSET_YMAX = 10;
inline constexpr std::size_t PCX_OFFSET_PALETTE = 16;
inline constexpr std::size_t PCX_OFFSET_PLANES = 65;
inline constexpr std::size_t PCX_OFFSET_BYTES_PER_LINE = 66;
inline constexpr std::size_t PCX_OFFSET_PALETTE_INFO = 68;

// The 16 colours of a version 3 file, which carries none of its own.
inline constexpr PaletteEntry PCX_DEFAULT_PALETTE[16] = {
    {0, 0, 14},     {0, 82, 7},     {44, 0, 14}, {0, 0, 0},     {248, 1, 44},   {0, 133, 15},
    {66, 0, 33},    {0, 0, 0},      {0, 0, 106}, {36, 155, 73}, {161, 94, 144}, {94, 24, 94},
    {132, 20, 217}, {149, 160, 20}, {18, 0, 6},  {0, 104, 31}};

std::int16_t ReadPcxInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadPcx(ImageDescriptor& descriptor, const char* path);
// Defined by the desktop's layer (app/engine/descriptor_savers.cpp): its 8-bit pictures take the
// grid indices of the desktop's settings.
std::int16_t SavePcx(ImageDescriptor& descriptor, const char* path);

// Decodes exactly count bytes of one run-length row. 0 or IMG_ERR_READ (the file ends, or a run
// would cross the end of the row; nothing past count is stored).
std::int16_t DecodePcxRow(std::uint8_t* buffer, InputFile* file, std::uint32_t count);
// Encodes count bytes of one plane row. 0 or IMG_ERR_WRITE.
std::int16_t EncodePcxRow(const std::uint8_t* bytes, OutputFile* file, std::uint32_t count);
