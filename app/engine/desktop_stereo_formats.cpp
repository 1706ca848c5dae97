/*
 * Exchanges the row StereoFileFormat finds for a path for the desktop's own, chosen by the codec's
 * kind. A null answer or a row without a codec is handed back as it came.
 */
#include "app/engine/desktop_stereo_formats.h"

#include "codecs/jpeg.h"
#include "codecs/mpo.h"

namespace {

// Read only: an anaglyph is no stereo file.
const ImageFormat DESKTOP_MPO{".mpo",        "MPO",           ReadMpoInfo, LoadMpo,
                              nullptr,       false,           false,       ReadMpoSecondInfo,
                              LoadMpoSecond, MpoPictureCount, nullptr,     &MPO_CODEC};
const ImageFormat DESKTOP_JPS{".jps", "JPS",   ReadJpegInfo, LoadJpeg, nullptr, false,
                              false,  nullptr, nullptr,      nullptr,  nullptr, &JPS_CODEC};

}  // namespace

const ImageFormat* DesktopStereoFileFormat(const std::string& path) {
  const ImageFormat* format = StereoFileFormat(path);
  if (format == nullptr || format->Codec == nullptr) return format;
  if (format->Codec->Kind == PictureKind::Mpo) return &DESKTOP_MPO;
  // Built once, on the first call that gets here, and static so that the returned pointer stays
  // valid; later calls get the same row.
  static const ImageFormat jps = [format] {
    ImageFormat row = DESKTOP_JPS;
    row.OwnLayout = format->OwnLayout;  // the layout convert's row gives the format
    return row;
  }();
  return &jps;
}
