/*
 * Chooses a picture format by a path's extension, from one table whose rows also supply the
 * extension lists in messages and help. FormatForPath asks StereoFileFormat first and then
 * compares the lower-cased extension with each row; OutputFormatForPath builds on its answer and
 * further demands a codec that can save. On nullptr the reason is in problem, for the caller to
 * report.
 */
#include "cli/formats.h"

#include <cctype>
#include <iterator>

#include "codecs/picture_codec.h"

namespace {

// Extensions stand in lower case with their dot, because FormatForPath compares them exactly with
// what Extension returns. Several rows may share a codec, as the three JPEG spellings do, and row
// order is the order in messages.
const ImageFormat FORMATS[] = {
    {".tga", "TGA", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &TARGA_CODEC},
    {".bmp", "BMP", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &BITMAP_CODEC},
    // GIF holds indexed colours only: 256 by default, 16m refused.
    {".gif", "GIF", nullptr, nullptr, nullptr, true, false, nullptr, nullptr, nullptr, nullptr,
     &GIF_CODEC},
    // PCX: 16m gives three planes, 256 one plane and the 256-colour palette.
    {".pcx", "PCX", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &PCX_CODEC},
    // JPEG and WebP store 256-colour pictures as the colours of their palette indices.
    {".jpg", "JPEG", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &JPEG_CODEC},
    {".jpeg", "JPEG", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &JPEG_CODEC},
    {".jpe", "JPEG", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &JPEG_CODEC},
    {".png", "PNG", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &PNG_CODEC},
    {".webp", "WEBP", nullptr, nullptr, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
     &WEBP_CODEC},
};

// A table row counts only when its codec can both open and save. Formats from StereoFileFormat do
// not pass through this test.
bool Available(const ImageFormat& format) {
  return format.Codec != nullptr && format.Codec->Open != nullptr && format.Codec->Save != nullptr;
}

// The last dot of the file name and what follows, lower-cased; empty when there is none.
std::string Extension(const std::string& path) {
  // A dot in a directory name must not count: "dir.v2/photo" has its slash at 6 and its last dot
  // at 3, before the name's start at 7, so the answer is empty.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return {};
  std::string extension = path.substr(dot);
  // tolower is undefined for negative values, which a plain char may hold for the bytes of a
  // non-ASCII name, hence the cast.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

std::string SupportedExtensions() {
  std::string list;
  for (const ImageFormat& format : FORMATS) {
    if (!Available(format)) continue;
    if (!list.empty()) list += ", ";
    list += format.Extension;
  }
  // Files that hold both eyes, read only.
  return list + ", .mpo, .jps";
}

std::string OutputExtensions() {
  std::string list;
  for (const ImageFormat& format : FORMATS) {
    // Only Save matters here, while SupportedExtensions asks for Open as well.
    if (format.Codec == nullptr || format.Codec->Save == nullptr) continue;
    if (!list.empty()) list += ", ";
    list += format.Extension;
    if (format.EightBitOutputOnly) list += " (256 colours only)";
  }
  return list;
}

const ImageFormat* FormatForPath(const std::string& path, std::string& problem) {
  if (const ImageFormat* stereo = StereoFileFormat(path)) return stereo;
  const std::string extension = Extension(path);
  if (extension.empty()) {
    problem = path + ": the file name has no extension to tell its format (use " +
              SupportedExtensions() + ")";
    return nullptr;
  }
  for (const ImageFormat& format : FORMATS) {
    if (extension != format.Extension) continue;
    if (Available(format)) return &format;
    problem = path + ": " + format.Name + " files are not supported yet (use " +
              SupportedExtensions() + ")";
    return nullptr;
  }
  problem =
      path + ": unknown image format \"" + extension + "\" (use " + SupportedExtensions() + ")";
  return nullptr;
}

const ImageFormat* OutputFormatForPath(const std::string& path, std::string& problem) {
  const ImageFormat* format = FormatForPath(path, problem);
  // A nullptr passes straight through, since FormatForPath has already put the reason into
  // problem.
  if (format == nullptr || (format->Codec != nullptr && format->Codec->Save != nullptr)) {
    return format;
  }
  problem =
      path + ": " + format->Name + " files are read, not written (use " + OutputExtensions() + ")";
  return nullptr;
}
