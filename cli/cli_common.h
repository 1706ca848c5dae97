// Pieces every orvanel-cli subcommand shares: the command registry, the conversion options,
// the report of a conversion, messages and progress.
//
// Adding a subcommand: create cli/<name>_command.cpp (the CMake glob compiles every cli/*.cpp into
// the program, so nothing else needs to know about it) with
//
//   namespace {
//   std::string input;                      // the command's own option storage
//   void Define(CLI::App& sub) { sub.add_option("FILE", input)->required(); }
//   int Run() { ...; return EXIT_DONE; }    // EXIT_DONE, EXIT_FAILED or EXIT_USAGE
//   const CommandRegistrar registrar({"name", "One line for --help", Define, Run});
//   }  // namespace
//
// Run is called only after a successful parse. Report a failed job with Fail(path, text) and a
// bad argument with UsageError(text); convert_command.cpp shows the whole road of a conversion:
// one Conversion record from the options, then ConvertPairFiles (convert/pair_conversion.h).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "anaglyph/conversion.h"
#include "cli/formats.h"
#include "cli/mode_options.h"
#include "convert/conversion.h"
#include "convert/pair_conversion.h"
#include "image/outcome.h"

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;  // the job failed; the message names the file and the cause
inline constexpr int EXIT_USAGE = 2;   // the command line was wrong

inline constexpr char CLI_NAME[] = "orvanel-cli";

struct CliCommand {
  const char* Name;
  const char* Summary;
  void (*Define)(CLI::App& sub);  // adds the arguments and options
  int (*Run)();                   // after a successful parse; answers the exit code
};

// Commands register themselves from static objects, in any order; --help lists them by name.
struct CommandRegistrar {
  explicit CommandRegistrar(const CliCommand& command);
};
const std::vector<CliCommand>& RegisteredCommands();

// Options that steer a conversion: --left, --right, --weights, --intensity, --offset, --colors,
// the mode's, and the framing ones: --vshift, --crop, --fit, --align.
struct ConversionOptions {
  std::string Left = "r";
  std::string Right = "b";
  std::vector<int> Weights{30, 59, 11};
  std::vector<int> Intensity{100, 100};
  int Offset = 0;
  std::string Colors;  // "16m", "256" or empty for the output format's default
  ModeOptions Modes;
  int VerticalShift = 0;
  bool Crop = false;
  std::string Fit = "top-left";
  bool Align = false;
  std::vector<double> Ghost{0, 0};  // the leaks of the left and right eye's filter, percent
  int Quality = 0;       // --quality 1..100 of JPEG and lossy WebP output; 0: the format's default
  std::string Resize;    // --resize WxH, empty for none
  unsigned Threads = 0;  // --threads one conversion may use; 0: the processors
};
void AddConversionOptions(CLI::App& sub, ConversionOptions& options);
// The one Conversion record of a run, for output in the given format. False with the reason in
// problem when the options cannot be used (a usage error).
bool MakeConversion(const ConversionOptions& options, const ImageFormat& output,
                    Conversion& conversion, std::string& problem);
// "r", "gb", "rgb", "none" ... as mask bits; -1 when the text is not such a set.
int ParseChannels(const std::string& text);

// -q/--quiet, set by main before any command runs.
extern bool QuietOutput;

// text as it may go to a terminal: control characters and backslashes escaped as `ls -b` shows
// them (\n, \t, \033, \\ ...), as are bytes that are no UTF-8, so that no file name can move
// the cursor, clear the screen or forge a line. Printable UTF-8 stays as it is.
std::string Printable(std::string_view text);

// Messages on stderr: "orvanel-cli: <path>: <text>" and "orvanel-cli: <text>", both Printable.
int Fail(const std::string& path, const std::string& text);
int UsageError(const std::string& text);
// "<text> (<cause>)": the error's own cause, or what its code means.
std::string WithCause(const char* text, const Error& error);

// The caption hook: progress on stderr, only when it is a terminal and not --quiet.
void InstallProgress();
// Wipes the progress line so that messages start on a clean one.
void EndProgress();

// The CLI's report of a conversion: a failure on stderr, naming the file and the cause.
// Detailed (convert) adds the details of a refused picture and names OutputPath for a failed
// generation.
struct CliReport {
  std::string OutputPath;
  bool Detailed = false;
};
// The failure's message as the report prints it, without the program's name and the path.
std::string FailureText(const Error& error, const CliReport& report);
void PrintFailure(const Error& error, const CliReport& report);
// "orvanel-cli: <right eye>: right eye moved 7 rows up".
void PrintAligned(const std::string& text, const std::string& path);
// False, with the message, for a path longer than an image slot keeps.
bool PathFits(const std::string& path);
