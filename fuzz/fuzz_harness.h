// What every fuzz target does with one input. The value codec first: open a reader over the
// bytes, decode the picture whole and again a few rows at a time (the same pixels), save it
// through the format's saver (24 bits or 8 bits from indices handed in) and read the file back.
// Then the way the desktop opens a picture: write it to a file, read its info, refuse fewer
// than 8 bits, give the slot its pixel block, load it: the value decode's pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "codecs/picture_codec.h"

struct FuzzCodec {
  const PictureCodec* Values;  // the value codec of the format
  const char* Extension;       // ".tga", ...
  CodecOperation ReadInfo;     // the desktop's descriptor operations; nullptr: none in codecs/
  CodecOperation Load;
  bool Writes24;           // the writer takes 24-bit pictures as well as 8-bit ones
  bool EveryRowOnSuccess;  // a successful load has delivered every row
  bool Lossy;              // the writer's picture reads back close to, not equal to, what it got
};

// Traps (a finding) when a codec breaks its promises: a file left open, a block not released,
// a temporary file left behind, or a saved picture that reads back different.
int RunFuzzInput(const FuzzCodec& codec, const std::uint8_t* data, std::size_t size);
