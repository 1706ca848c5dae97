#include <algorithm>
#include <cstring>

#include "cli/cli_common.h"

namespace {
// Built on first use, so registrars in any translation unit may run before main in any order.
std::vector<CliCommand>& Registry() {
  static std::vector<CliCommand> commands;
  return commands;
}
}  // namespace

CommandRegistrar::CommandRegistrar(const CliCommand& command) {
  std::vector<CliCommand>& commands = Registry();
  const auto at = std::find_if(commands.begin(), commands.end(), [&](const CliCommand& c) {
    return std::strcmp(c.Name, command.Name) > 0;
  });
  commands.insert(at, command);
}

namespace {
char** keptArguments = nullptr;
}  // namespace

void KeepProgramArguments(char** argv) {
  keptArguments = argv;
}

char** ProgramArguments() {
  return keptArguments;
}

const std::vector<CliCommand>& RegisteredCommands() {
  return Registry();
}
