// orvanel-cli: the anaglyph engine for scripts. The subcommands register themselves (see
// cli_common.h); main only parses and dispatches.
#include <algorithm>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/large_blocks.h"
#include "codecs/codec.h"
#include "codecs/gif_work_blocks.h"
#include "image/work_pool.h"

int main(int argc, char** argv) {
  if (LARGE_BLOCKS_WANTED) InstallLargeBlockAllocator();
  // Pictures of today's cameras; the desktop program keeps MAX_IMAGE_WIDTH.
  SetImageWidthLimit(LARGE_IMAGE_WIDTH);
  CLI::App app{"Orvanel turns a stereo pair of pictures into one red/blue anaglyph.", CLI_NAME};
  app.set_version_flag("--version", std::string(CLI_NAME) + " " + ORVANEL_VERSION);
  app.add_flag("-q,--quiet", QuietOutput, "Show no progress");
  app.require_subcommand(1);
  // -q may also stand after the subcommand's own arguments.
  app.fallthrough();

  // The first word that is not an option names the command; CLI11 would only say one is missing.
  const CliCommand* named = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') continue;
    const auto& known = RegisteredCommands();
    const auto found = std::find_if(known.begin(), known.end(),
                                    [&](const CliCommand& c) { return word == c.Name; });
    if (found == known.end()) {
      std::string names;
      for (const CliCommand& c : known) names += std::string(names.empty() ? "" : ", ") + c.Name;
      return UsageError("unknown command \"" + word + "\" (commands: " + names + ")");
    }
    named = &*found;
    break;
  }

  // The options of the named command alone, or of every command for the help without one:
  // setting them all up takes a good part of a small conversion's time.
  std::vector<std::pair<CLI::App*, const CliCommand*>> commands;
  for (const CliCommand& command : RegisteredCommands()) {
    CLI::App* sub = app.add_subcommand(command.Name, command.Summary);
    if (named == nullptr || named == &command) command.Define(*sub);
    commands.emplace_back(sub, &command);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  // As at the desktop program's start: the GIF codec only locks these while it works.
  AllocGifWorkBlocks();
  int code = EXIT_USAGE;
  for (const auto& [sub, command] : commands) {
    if (sub->parsed()) code = command->Run();
  }
  FreeGifWorkBlocks();
  FinishWorkPool();
  return code;
}
