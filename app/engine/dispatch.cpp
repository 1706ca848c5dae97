/*
 * Picks the Targa or bitmap codec from the file name and records the choice. The three operations
 * go through ChooseCodec, which stores the index before the codec starts, so CurrentFilterIndex
 * changes even when the codec then fails.
 */
#include "app/engine/dispatch.h"

#include <cstring>

#include "codecs/bitmap.h"
#include "codecs/targa.h"

std::uint16_t CurrentFilterIndex = FILTER_TGA;

namespace {

// AnsiUpper of the characters the rule compares: ASCII letters.
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::uint16_t ChooseCodec(const char* path) {
  const std::uint16_t index = FilterIndexForPath(path);
  CurrentFilterIndex = index;
  return index;
}

}  // namespace

std::uint16_t FilterIndexForPath(const char* path) {
  if (path == nullptr) return FILTER_TGA;
  // The file name: what follows the last drive or directory separator.
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // A dot in a directory name must not count: for "old.bmp/scan" the name becomes "scan", which
    // has no dot, so the answer is Targa.
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return FILTER_TGA;
  char extension[5] = {};
  // Only four characters are kept, so ".bmpx" still matches as ".BMP"; a shorter ".bm" leaves a
  // zero in the last place and does not.
  for (int i = 0; i < 4 && dot[i] != '\0'; ++i) extension[i] = UpperAscii(dot[i]);
  return std::memcmp(extension, ".BMP", 4) == 0 ? FILTER_BMP : FILTER_TGA;
}

std::int16_t ReadImageInfo(ImageDescriptor& descriptor, const char* path) {
  return ChooseCodec(path) == FILTER_BMP ? ReadBmpInfo(descriptor, path)
                                         : ReadTgaInfo(descriptor, path);
}

std::int16_t LoadImage(ImageDescriptor& descriptor, const char* path) {
  return ChooseCodec(path) == FILTER_BMP ? LoadBmp(descriptor, path) : LoadTga(descriptor, path);
}

std::int16_t SaveImage(ImageDescriptor& descriptor, const char* path) {
  return ChooseCodec(path) == FILTER_BMP ? SaveBmp(descriptor, path) : SaveTga(descriptor, path);
}
