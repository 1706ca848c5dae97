// GIF writer: one GIF89a image of 1 to 8 bits per pixel with a global colour table from the
// descriptor's palette, compressed by a hashing LZW encoder, followed by a fixed comment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "codecs/picture_internal.h"
#include "image/image_store.h"

inline constexpr char GIF_SIGNATURE[] = "GIF89a";
// Written after the image data, without a terminating zero; each \r is one byte 0x0D.
inline constexpr char GIF_COMMENT_TEXT[] =
    "This file was created by a program from\rTELK Software. \r\r    Use no hooks";
inline constexpr std::size_t GIF_COMMENT_LENGTH = sizeof GIF_COMMENT_TEXT - 1;
static_assert(GIF_COMMENT_LENGTH == 73);

// Open-addressed table of (prefix code, appended pixel) strings; a prime, so the quadratic
// probe sequence visits (GIF_HASH_SIZE + 1) / 2 different slots.
inline constexpr unsigned GIF_HASH_SIZE = 5003;
inline constexpr std::size_t GIF_BLOCK_BYTES = 255;  // longest data sub-block

// The three locked work blocks seen as one hash table. A slot whose Code is 0 is empty.
struct GifHashTable {
  std::uint16_t* Prefix;
  std::uint16_t* Code;
  std::uint8_t* Pixel;
};

// Encoder state for one save.
struct GifEncoder {
  GifHashTable Table;
  unsigned CodeSize;
  unsigned ClearCode;
  unsigned EndCode;
  unsigned NextCode;
  unsigned CodeWidth;
  unsigned WidthLimit;
  std::uint32_t BitPosition;  // bits packed into Block so far
  std::uint8_t Block[256];
};

// Defined by the desktop's layer (app/engine/descriptor_savers.cpp): its 8-bit pictures take the
// grid indices of the desktop's settings.
std::int16_t SaveGif(ImageDescriptor& descriptor, const char* path);

// The 13-byte screen header and the global colour table. 0 or IMG_ERR_WRITE.
std::int16_t WriteGifHeader(OutputFile* file, const ImageDescriptor& descriptor,
                            const char* signature);
// The separator and the 9-byte image descriptor. 0 or IMG_ERR_WRITE.
std::int16_t WriteGifImageDescriptor(OutputFile* file, const ImageDescriptor& descriptor);
// Code size byte, data sub-blocks and terminator, fetching the rows through the descriptor's
// Source (defined by the desktop's layer, app/engine/descriptor_savers.cpp). IMG_OK, IMG_ERR_NOMEM
// (too wide), IMG_ABORTED (the Source stopped) or IMG_ERR_WRITE.
std::int16_t EncodeGifImage(OutputFile* file, const ImageDescriptor& descriptor, const char* path,
                            GifEncoder& encoder);
// The same with the rows (and for 8 bits their indices) from feed; any width.
std::int16_t EncodeGifImageFrom(OutputFile* file, const ImageDescriptor& descriptor,
                                const char* path, GifEncoder& encoder,
                                picture_internal::RowFeed& feed);
// A comment extension holding text (zero-terminated, the zero not written). 0 or IMG_ERR_WRITE.
std::int16_t WriteGifComment(OutputFile* file, const char* text);

// Starts a new string table: code widths and codes for codeSize, every slot empty.
void ResetGifTable(GifEncoder& encoder, unsigned codeSize);
// Packs one code at the current code width, writing out a full sub-block first when needed.
// False when a write failed.
bool PutGifCode(GifEncoder& encoder, OutputFile* file, unsigned code);
// Writes count as the length byte, then the first count bytes of the sub-block buffer.
bool FlushGifBlock(GifEncoder& encoder, OutputFile* file, unsigned count);
