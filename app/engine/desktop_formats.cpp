#include "app/engine/desktop_formats.h"

#include <cctype>

#include "app/engine/dispatch.h"
#include "codecs/jpeg.h"
#include "codecs/picture_codec.h"
#include "codecs/png.h"
#include "codecs/webp.h"

namespace {

// Both rows run through the dispatch, which picks the codec again by the same rule and keeps
// CurrentFilterIndex; they differ in what the commands do around them.
// The commands read and write through the codecs on values (Codec); the operations stay for
// the rest of the desktop's layer.
const ImageFormat DESKTOP_TARGA{".tga", "TGA",   ReadImageInfo, LoadImage, SaveImage, false,
                                false,  nullptr, nullptr,       nullptr,   nullptr,   &TARGA_CODEC};
// The hourglass stays while a bitmap is written.
const ImageFormat DESKTOP_BITMAP{".bmp",    "BMP",   ReadImageInfo, LoadImage,
                                 SaveImage, false,   true,          nullptr,
                                 nullptr,   nullptr, nullptr,       &BITMAP_CODEC};

// Today's formats by their whole extension. CurrentFilterIndex follows the dispatch's rule for
// them too: not a bitmap, so 1.
template <CodecOperation Operation>
std::int16_t KeepingFilterIndex(ImageDescriptor& descriptor, const char* path) {
  CurrentFilterIndex = FILTER_TGA;
  return Operation(descriptor, path);
}
#define ORVANEL_DESKTOP_ROW(ext, name, info, load, save, codec)                              \
  {                                                                                          \
    ext, name, KeepingFilterIndex<info>, KeepingFilterIndex<load>, KeepingFilterIndex<save>, \
        false, true, nullptr, nullptr, nullptr, nullptr, &codec                              \
  }
const ImageFormat DESKTOP_PICTURES[] = {
    ORVANEL_DESKTOP_ROW(".png", "PNG", ReadPngInfo, LoadPng, SavePng, PNG_CODEC),
    ORVANEL_DESKTOP_ROW(".jpg", "JPEG", ReadJpegInfo, LoadJpeg, SaveJpeg, JPEG_CODEC),
    ORVANEL_DESKTOP_ROW(".jpeg", "JPEG", ReadJpegInfo, LoadJpeg, SaveJpeg, JPEG_CODEC),
    ORVANEL_DESKTOP_ROW(".jpe", "JPEG", ReadJpegInfo, LoadJpeg, SaveJpeg, JPEG_CODEC),
    ORVANEL_DESKTOP_ROW(".webp", "WEBP", ReadWebpInfo, LoadWebp, SaveWebp, WEBP_CODEC),
};
#undef ORVANEL_DESKTOP_ROW
}  // namespace

void KeepFilterIndex(const ImageFormat& format, const std::string& path) {
  if (&format == &DESKTOP_TARGA || &format == &DESKTOP_BITMAP || OpensReduced(format)) {
    CurrentFilterIndex = FilterIndexForPath(path.c_str());
  }
}

bool OpensReduced(const ImageFormat& format) {
  for (const ImageFormat& row : DESKTOP_PICTURES) {
    if (&format == &row) return true;
  }
  return false;
}

const ImageFormat* DesktopFormatForPath(const std::string& path, std::string& /*problem*/) {
  if (FilterIndexForPath(path.c_str()) == FILTER_BMP) return &DESKTOP_BITMAP;
  const std::size_t slash = path.find_last_of("/\\:");
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const ImageFormat& row : DESKTOP_PICTURES) {
      if (extension == row.Extension) return &row;
    }
  }
  return &DESKTOP_TARGA;
}
