// Image formats as the conversion sees them: one row of operations per format, chosen per file
// by a rule the program gives. The desktop program's rule is app/engine's (desktop_formats.h);
// orvanel-cli's reaches every codec it knows (cli/formats.cpp).
#pragma once

#include <cstddef>
#include <string>

#include "codecs/codec.h"
#include "codecs/picture_codec.h"
#include "convert/stereo.h"

struct ImageFormat {
  const char* Extension;  // lower case, with the dot: ".tga"
  const char* Name;       // as `info` prints it: "TGA"
  CodecOperation ReadInfo;
  CodecOperation Load;
  CodecOperation Save;
  // The format only stores indexed colours: 256 colours is the default, 16m a usage error.
  bool EightBitOutputOnly;
  // The desktop program keeps its wait cursor while a file of this format is written.
  bool WaitWhileWriting;
  // Files holding both eyes. Two pictures (MPO): ReadInfo and Load read the first, the left
  // eye's, these the second. One picture of both views (JPS): the layout it has unless the user
  // gives another.
  CodecOperation ReadSecondInfo = nullptr;
  CodecOperation LoadSecond = nullptr;
  // How many pictures a file of two-picture format holds: 0 when that cannot be told (an
  // unreadable or broken file), 1 for a file of one picture.
  std::size_t (*PictureCount)(const char* path) = nullptr;
  const StereoLayout* OwnLayout = nullptr;
  // The format's codec on values (codecs/picture_codec.h), which the value road takes.
  const PictureCodec* Codec = nullptr;
};

// The format of path, or nullptr with the reason in problem.
using FormatRule = const ImageFormat* (*)(const std::string& path, std::string& problem);

// The formats of files holding both eyes, for both programs: MPO (.mpo, two pictures) and JPS
// (.jps, a side-by-side JPEG, the right eye's view on the left); nullptr for other names.
const ImageFormat* StereoFileFormat(const std::string& path);
