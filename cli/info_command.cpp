// orvanel-cli info FILE...: one line a file, "<path>: <FORMAT> <W>x<H> <BPP>-bit".
#include <cstdio>

#include "cli/cli_common.h"
#include "codecs/picture_codec.h"

namespace {

std::vector<std::string> files;

void Define(CLI::App& sub) {
  sub.add_option("FILE", files, "Pictures to describe")->required();
}

int Run() {
  // Every name must be usable before any file is read, as with convert.
  std::vector<const ImageFormat*> formats;
  for (const std::string& path : files) {
    std::string problem;
    const ImageFormat* format = FormatForPath(path, problem);
    if (format == nullptr) return UsageError(problem);
    formats.push_back(format);
  }
  int exitCode = EXIT_DONE;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    const Result<PictureInfo> info = ReadPictureInfo(*formats[i]->Codec, Source{path}, {});
    if (!info) {
      exitCode = Fail(path, WithCause(INFO_FAILED_TEXT, info.Failure()));
      continue;
    }
    std::printf("%s: %s %ux%u %u-bit\n", Printable(path).c_str(), formats[i]->Name,
                info.Value().Width, info.Value().Height, info.Value().BitsPerPixel);
  }
  std::fflush(stdout);
  return exitCode;
}

const CommandRegistrar registrar({"info", "Print the format, size and depth of pictures", Define,
                                  Run});

}  // namespace
