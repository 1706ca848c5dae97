// orvanel-cli info FILE...: one line a file, "<path>: <FORMAT> <W>x<H> <BPP>-bit".
#include <cstdio>

#include "cli/cli_common.h"
#include "image/image_store.h"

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
    ImageDescriptor descriptor{};
    const std::int16_t result = formats[i]->ReadInfo(descriptor, path.c_str());
    if (result != IMG_OK) {
      exitCode = Fail(path, WithCause("Error getting information", result));
      continue;
    }
    std::printf("%s: %s %ux%u %u-bit\n", Printable(path).c_str(), formats[i]->Name,
                descriptor.Width, descriptor.Height, descriptor.BitsPerPixel);
  }
  std::fflush(stdout);
  return exitCode;
}

const CommandRegistrar registrar({"info", "Print the format, size and depth of pictures", Define,
                                  Run});

}  // namespace
