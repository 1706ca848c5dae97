// orvanel-cli video: films need FFmpeg's libraries, whose loading would cost every picture
// conversion far more than its work, so films are converted by orvanel-cli-video, the same
// program with them linked in, installed beside this one. This command hands the whole command
// line over to it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/cli_common.h"

namespace {

// Every argument, --help included, belongs to the film converter.
void Define(CLI::App&) {}

int Run() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string helper = (self.parent_path() / "orvanel-cli-video").string();
  char** argv = ProgramArguments();
  argv[0] = const_cast<char*>(helper.c_str());
  execv(helper.c_str(), argv);
  return Fail(helper, std::string("cannot start the film converter: ") + std::strerror(errno));
}

const CommandRegistrar registrar({"video",
                                  "Make an anaglyph film from a stereo film (side by side, above "
                                  "and below, alternating frames or two streams)",
                                  Define, Run, true});

}  // namespace
