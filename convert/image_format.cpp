#include "convert/image_format.h"

#include "codecs/dispatch.h"

namespace {

// Both rows run through the dispatch, which picks the codec again by the same rule and keeps
// CurrentFilterIndex; they differ in what the commands do around them.
const ImageFormat DESKTOP_TARGA{".tga", "TGA", ReadImageInfo, LoadImage, SaveImage, false, false};
// The hourglass stays while a bitmap is written.
const ImageFormat DESKTOP_BITMAP{".bmp", "BMP", ReadImageInfo, LoadImage, SaveImage, false, true};

}  // namespace

const ImageFormat* StereoFileFormat(const std::string& /*path*/) {
  return nullptr;
}

const ImageFormat* DesktopFormatForPath(const std::string& path, std::string& /*problem*/) {
  return FilterIndexForPath(path.c_str()) == FILTER_BMP ? &DESKTOP_BITMAP : &DESKTOP_TARGA;
}
