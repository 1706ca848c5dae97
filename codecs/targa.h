// Truevision Targa codec: reads uncompressed and run-length Targa files of 8
// (colour-mapped or grey), 15, 16, 24 and 32 bits per pixel into 24-bit rows; writes
// uncompressed files of 24 bits, or of 8 bits with a 256-entry colour map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "codecs/pixel_conversion.h"
#include "image/image_store.h"

inline constexpr std::size_t TGA_HEADER_SIZE = 18;

// The 18-byte file header, fields in file order (multi-byte fields little-endian in the file).
struct TgaHeader {
  std::uint8_t IdLength;
  std::uint8_t ColorMapType;
  std::uint8_t ImageType;
  std::uint16_t FirstEntryIndex;
  std::uint16_t ColorMapLength;
  std::uint8_t ColorMapEntrySize;
  std::uint16_t XOrigin;
  std::uint16_t YOrigin;
  std::uint16_t Width;
  std::uint16_t Height;
  std::uint8_t PixelDepth;
  std::uint8_t ImageDescriptor;
};

inline constexpr std::uint8_t TGA_TOP_FIRST = 0x20;      // image descriptor: first row is the top
inline constexpr std::uint8_t TGA_RIGHT_TO_LEFT = 0x10;  // image descriptor: rows stored mirrored

// Header field access: parse 18 file bytes, or lay a header out as 18 file bytes.
TgaHeader ParseTgaHeader(const std::uint8_t* bytes);
void FormatTgaHeader(const TgaHeader& header, std::uint8_t* bytes);
// Image types 1, 2, 3 (uncompressed) and 9, 10, 11 (run-length).
bool TgaImageTypeAccepted(std::uint8_t imageType);
// Pixel depths the loader decodes: 8, 15, 16, 24, 32.
bool TgaPixelDepthDecoded(std::uint8_t depth);
// Bytes of one colour map entry in the file: 2 for 15/16, 3 for 24, 4 for 32, else (size+7)/8.
std::uint32_t TgaColorMapEntryBytes(std::uint8_t entrySize);

// The header SaveTga writes: top row first, 24 bits, or 8 bits with a 256-entry colour map of
// 24-bit entries.
TgaHeader TgaSaveHeader(std::uint16_t width, std::uint16_t height, bool indexed);
// Where the pixels of an uncompressed 24-bit file that LoadTga would read start, past the ID
// field and any colour map; 0 for every other kind (run-length, other depths, mirrored rows).
std::uint64_t TgaRawBgrOffset(const TgaHeader& header);

std::int16_t ReadTgaInfo(ImageDescriptor& descriptor, const char* path);
// ReadTgaInfo on an open file, positioned at its start: the header into header, the rest into
// descriptor. The file's position afterwards is inside the colour map.
std::int16_t ReadTgaHeaderFrom(InputFile* in, ImageDescriptor& descriptor, TgaHeader& header);
std::int16_t LoadTga(ImageDescriptor& descriptor, const char* path);
// Defined by the desktop's layer (app/engine/descriptor_savers.cpp): its 8-bit pictures take the
// grid indices of the desktop's settings.
std::int16_t SaveTga(ImageDescriptor& descriptor, const char* path);

// Row decoding state for one file: pixel size, the palette as row bytes, scratch room.
struct TgaRowDecoder {
  std::uint32_t Width;
  std::uint32_t ValueBytes;
  bool RunLength;
  PixelFormat Format;
  PaletteTable Table;
  // One packet's values (128 of 4 bytes) or a whole raw row of 32-bit values.
  std::uint8_t* Raw;
};

// Bytes of scratch room a decoder of rows of width pixels needs: one run packet's values or a
// whole raw row of 32-bit values.
std::size_t TgaRawBytes(std::uint32_t width);
// Sets the decoder up for the rows of one file (header.Width <= ImageWidthLimit(), a pixel
// depth TgaPixelDepthDecoded accepts); raw holds TgaRawBytes(header.Width) bytes. Depth 8
// indexes descriptor.Palette.
void InitTgaRowDecoder(TgaRowDecoder& decoder, const TgaHeader& header,
                       const ImageDescriptor& descriptor, std::uint8_t* raw);
// Decodes the next row at the file's position into row (at least header.Width * 3 bytes): a
// run-length packet reaching past the row's end is read and its surplus dropped. 0 or
// IMG_ERR_READ.
std::int16_t DecodeTgaRow(std::uint8_t* row, InputFile* in, TgaRowDecoder& decoder);
// Reverses the header.Width pixels of row when bit 4 of the image descriptor is set.
void MirrorTgaRow(std::uint8_t* row, const TgaHeader& header);
