// GIF reader: the headers and colour tables of GIF87a and GIF89a files, and the first image of a
// file decoded by a variable-width LZW decoder into 24-bit rows for the descriptor's RowSink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "image/image_store.h"

inline constexpr std::size_t GIF_HEADER_SIZE = 13;
inline constexpr std::size_t GIF_IMAGE_DESCRIPTOR_SIZE = 9;

inline constexpr std::uint8_t GIF_COLOR_TABLE_FLAG = 0x80;  // screen or image flags
inline constexpr std::uint8_t GIF_INTERLACED_FLAG = 0x40;   // image flags
inline constexpr std::uint8_t GIF_TABLE_SIZE_MASK = 0x07;   // 2^(n+1) entries

inline constexpr std::uint8_t GIF_EXTENSION_INTRODUCER = 0x21;  // "!"
inline constexpr std::uint8_t GIF_IMAGE_SEPARATOR = 0x2C;       // ","
inline constexpr std::uint8_t GIF_TRAILER = 0x3B;               // ";"

inline constexpr std::uint8_t GIF_LABEL_PLAIN_TEXT = 0x01;
inline constexpr std::uint8_t GIF_LABEL_GRAPHIC_CONTROL = 0xF9;
inline constexpr std::uint8_t GIF_LABEL_COMMENT = 0xFE;
inline constexpr std::uint8_t GIF_LABEL_APPLICATION = 0xFF;

inline constexpr int GIF_MIN_CODE_SIZE = 2;
inline constexpr int GIF_MAX_CODE_SIZE = 8;
inline constexpr unsigned GIF_MAX_CODE_WIDTH = 12;
inline constexpr unsigned GIF_TABLE_LIMIT = 4096;  // codes are below this

// Decoder work block layout: string stack, suffix table, prefix table (16-bit codes).
inline constexpr std::size_t GIF_STACK_OFFSET = 0;
inline constexpr std::size_t GIF_SUFFIX_OFFSET = 4096;
inline constexpr std::size_t GIF_PREFIX_OFFSET = 8192;
inline constexpr std::size_t GIF_DECODER_BLOCK_SIZE = 16384;

// First row and row distance of each interlace pass.
inline constexpr std::uint8_t GIF_INTERLACE_START[4] = {0, 4, 2, 1};
inline constexpr std::uint8_t GIF_INTERLACE_STEP[4] = {8, 8, 4, 2};

std::int16_t ReadGifInfo(ImageDescriptor& descriptor, const char* path);
std::int16_t LoadGif(ImageDescriptor& descriptor, const char* path);

// Passes over one extension; the file is positioned after the "!". Always 0.
std::int16_t SkipGifExtension(InputFile* in);
// Decodes the image data that follows the code size byte into the descriptor's RowSink. The
// path only serves the captions; the file stays open.
std::int16_t DecodeGifImage(InputFile* in, int codeSize, ImageDescriptor& descriptor,
                            const char* path);
// The same in a work block of GIF_DECODER_BLOCK_SIZE bytes of the caller's.
std::int16_t DecodeGifImageWith(InputFile* in, int codeSize, ImageDescriptor& descriptor,
                                const char* path, std::uint8_t* work);
