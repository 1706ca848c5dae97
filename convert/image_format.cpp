#include "convert/image_format.h"

namespace {

// Read only: an anaglyph is no stereo file.
const ImageFormat MPO_FORMAT{".mpo", "MPO",   nullptr, nullptr, nullptr, false,
                             false,  nullptr, nullptr, nullptr, nullptr, &MPO_CODEC};
// The format's usual order: the right eye's view on the left half, for crossed viewing.
const StereoLayout JPS_LAYOUT = StereoLayout::SideBySideRight;
const ImageFormat JPS_FORMAT{".jps", "JPS",   nullptr, nullptr, nullptr,     false,
                             false,  nullptr, nullptr, nullptr, &JPS_LAYOUT, &JPS_CODEC};

}  // namespace

const ImageFormat* StereoFileFormat(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string extension = path.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == MPO_FORMAT.Extension) return &MPO_FORMAT;
  if (extension == JPS_FORMAT.Extension) return &JPS_FORMAT;
  return nullptr;
}
