// The desktop's descriptor-based loads of the formats whose libraries decode whole pictures
// (ReadJpegInfo, LoadJpeg and their forms for a stream inside a bigger file, ReadPngInfo, LoadPng,
// ReadWebpInfo, LoadWebp), over the value readers, under CodecOptions' resize request.
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/jpeg.h"
#include "codecs/picture_codec.h"
#include "codecs/png.h"
#include "codecs/webp.h"

namespace {

LoadOptions RequestedOptions() {
  LoadOptions options;
  options.ResizeWidth = CodecOptions.ResizeWidth;
  options.ResizeHeight = CodecOptions.ResizeHeight;
  options.Threads = CodecOptions.PictureThreads;
  options.WidthLimit = ImageWidthLimit();
  return options;
}

// The failure's code, its cause kept as CodecProblem() when it says more than the code.
std::int16_t Refused(const Error& error) {
  if (error.Code != IMG_ERR_OPEN && !error.Cause.empty() && error.Cause != ResultText(error.Code)) {
    SetCodecProblem(error.Cause);
  }
  return error.Code;
}

void Fill(ImageDescriptor& descriptor, const PictureInfo& info) {
  descriptor.Width = static_cast<std::uint16_t>(info.Width);
  descriptor.Height = static_cast<std::uint16_t>(info.Height);
  descriptor.BitsPerPixel = info.BitsPerPixel;
  descriptor.DataSize = ImageDataSize(descriptor.Width, descriptor.Height, 24);
  std::snprintf(descriptor.Description, DESCRIPTION_SIZE, "%s", info.Detail.c_str());
  std::memcpy(descriptor.Palette, info.Palette, sizeof descriptor.Palette);
}

using Opener = Result<std::unique_ptr<PictureReader>> (*)(const Source&, const LoadOptions&);

std::int16_t InfoOf(ImageDescriptor& descriptor, const Source& source,
                    Opener open = OpenJpegPicture) {
  auto reader = open(source, RequestedOptions());
  if (!reader.Ok()) return Refused(reader.Failure());
  Fill(descriptor, reader.Value()->Info());
  return IMG_OK;
}

// The rows handed to the descriptor's Sink one by one with captions.
std::int16_t LoadOf(ImageDescriptor& descriptor, const char* path, const Source& source,
                    Opener open = OpenJpegPicture) {
  auto reader = open(source, RequestedOptions());
  if (!reader.Ok()) return Refused(reader.Failure());
  const PictureInfo& info = reader.Value()->Info();
  if (info.Width != descriptor.Width || info.Height != descriptor.Height) {
    SetCodecProblem("the file changed after its header was read");
    return IMG_ERR_READ;
  }
  const RowBuffer row = NewRowBuffer(Image::StrideFor(info.Width) + 4);
  if (row == nullptr) return IMG_ERR_NOMEM;
  const std::uint32_t height = info.Height;
  for (std::uint32_t y = 0; y < height; ++y) {
    ShowLoadProgress(path, y, height);
    Result<void> read = reader.Value()->ReadRows({row.get(), 0}, 1);
    if (!read.Ok()) return Refused(read.Failure());
    if (descriptor.Sink != nullptr &&
        descriptor.Sink(row.get(), static_cast<std::uint16_t>(y)) != 0) {
      return IMG_ABORTED;
    }
  }
  ShowLoadDone(path);
  return IMG_OK;
}

// The header of the file at path into descriptor, with its file's size.
std::int16_t ReadInfoOf(ImageDescriptor& descriptor, const char* path, Opener open) {
  ClearCodecProblem();
  SetDescriptorFileName(descriptor, path);
  auto reader = open(Source{path}, RequestedOptions());
  if (!reader.Ok()) {
    // A file that cannot be read to its end has no header that could be read.
    const std::int16_t code = Refused(reader.Failure());
    return code == IMG_ERR_READ ? IMG_ERR_FORMAT : code;
  }
  Fill(descriptor, reader.Value()->Info());
  descriptor.FileSize = static_cast<std::uint32_t>(reader.Value()->Info().FileSize);
  return IMG_OK;
}

}  // namespace

std::int16_t ReadJpegInfo(ImageDescriptor& descriptor, const char* path) {
  return ReadInfoOf(descriptor, path, OpenJpegPicture);
}

std::int16_t LoadJpeg(ImageDescriptor& descriptor, const char* path) {
  ClearCodecProblem();
  return LoadOf(descriptor, path, Source{path});
}

std::int16_t ReadJpegInfoFrom(ImageDescriptor& descriptor, const std::uint8_t* data,
                              std::size_t size) {
  return InfoOf(descriptor, Source{"", data, size});
}

std::int16_t LoadJpegFrom(ImageDescriptor& descriptor, const char* path, const std::uint8_t* data,
                          std::size_t size) {
  return LoadOf(descriptor, path, Source{path, data, size});
}

std::int16_t ReadPngInfo(ImageDescriptor& descriptor, const char* path) {
  return ReadInfoOf(descriptor, path, OpenPngPicture);
}

std::int16_t LoadPng(ImageDescriptor& descriptor, const char* path) {
  ClearCodecProblem();
  return LoadOf(descriptor, path, Source{path}, OpenPngPicture);
}

std::int16_t ReadWebpInfo(ImageDescriptor& descriptor, const char* path) {
  return ReadInfoOf(descriptor, path, OpenWebpPicture);
}

std::int16_t LoadWebp(ImageDescriptor& descriptor, const char* path) {
  ClearCodecProblem();
  return LoadOf(descriptor, path, Source{path}, OpenWebpPicture);
}
