/*
 * Reads a picture's header, giving codecs that would take the whole file only its first
 * INFO_HEAD_BYTES. Other codecs, short files, and files whose opening or reading fails go to
 * ReadPictureInfo by path alone.
 */
#include "cli/info_head.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "codecs/file_io.h"

Result<PictureInfo> ReadHeaderInfo(const PictureCodec& codec, const std::string& path) {
  const bool whole = codec.Kind == PictureKind::Jpeg || codec.Kind == PictureKind::Mpo ||
                     codec.Kind == PictureKind::Jps || codec.Kind == PictureKind::Webp;
  if (!whole) return ReadPictureInfo(codec, Source{path}, {});
  InputFile* in = OpenInput(path.c_str());
  // The reader says why the file cannot be opened, in its own words.
  if (in == nullptr) return ReadPictureInfo(codec, Source{path}, {});
  std::error_code ec;
  const std::uint64_t length = std::filesystem::file_size(path, ec);
  if (length <= INFO_HEAD_BYTES) {
    CloseInput(in);
    return ReadPictureInfo(codec, Source{path}, {});
  }
  std::vector<std::uint8_t> head(INFO_HEAD_BYTES);
  const bool read = ReadInputAt(in, 0, head.data(), head.size());
  CloseInput(in);
  if (!read) return ReadPictureInfo(codec, Source{path}, {});
  Result<PictureInfo> info = ReadPictureInfo(codec, Source{path, head.data(), head.size()}, {});
  // The reader was handed only 1048576 bytes, so the length of the whole file is put in here.
  if (info) info.Value().FileSize = length;
  return info;
}
