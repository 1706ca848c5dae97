// What every fuzz target does with one input, the way the program opens a picture: write it to
// a file, read its info, refuse fewer than 8 bits, give the slot its pixel block, load it; and
// when that worked, save the slot through the same format's writer and read the file back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"

struct FuzzCodec {
  const char* Extension;  // ".tga", ...
  CodecOperation ReadInfo;
  CodecOperation Load;
  CodecOperation Save;
  bool Writes24;           // the writer takes 24-bit pictures as well as 8-bit ones
  bool EveryRowOnSuccess;  // a successful load has delivered every row
  bool Lossy;              // the writer's picture reads back close to, not equal to, what it got
  bool DepthOfItsOwn;      // read-info reports the file's kind, not the depth it was written with
};

// Traps (a finding) when a codec breaks its promises: a file left open, a block not released,
// a temporary file left behind, or a saved picture that reads back different.
int RunFuzzInput(const FuzzCodec& codec, const std::uint8_t* data, std::size_t size);
