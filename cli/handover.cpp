/*
 * Replaces the running process by the full program in its own executable's directory, so neither
 * PATH nor the working directory matters. execv returns only on failure, hence the unconditional
 * Fail.
 */
#include "cli/handover.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/cli_common.h"

int HandOverToFullProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string full = (self.parent_path() / FULL_PROGRAM_NAME).string();
  char** argv = ProgramArguments();
  argv[0] = const_cast<char*>(full.c_str());
  execv(full.c_str(), argv);
  return Fail(full, std::string("cannot start ") + FULL_PROGRAM_NAME + ": " + std::strerror(errno));
}
