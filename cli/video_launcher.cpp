// orvanel-cli video: films need FFmpeg's libraries, so they are converted by orvanel-cli-full
// (cli/handover.h), to which this command hands the whole command line.
#include "cli/cli_common.h"
#include "cli/handover.h"

namespace {

// Every argument, --help included, belongs to the film converter.
void Define(CLI::App&) {}

int Run() {
  return HandOverToFullProgram();
}

const CommandRegistrar registrar({"video",
                                  "Make an anaglyph film from a stereo film (side by side, above "
                                  "and below, alternating frames or two streams)",
                                  Define, Run, true});

}  // namespace
