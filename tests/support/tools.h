// Other programs run from the tests: orvanel-cli itself and the outside tools the files are
// checked against (ImageMagick, netpbm, giflib, Pillow, ffmpeg).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Resolves a tool on PATH; empty when missing.
std::string FindTool(const std::string& name);
// Runs a shell command; true when it exits with 0.
bool Shell(const std::string& command);

// s in single quotes for the shell.
std::string Quote(const std::string& s);
// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);

struct RunResult {
  int exitCode;  // -1 when the program did not exit by itself
  std::string out, err;
};
// Runs the shell command line with an empty stdin and collects stdout and stderr through two
// files in folder, removed afterwards.
RunResult RunCaptured(const std::string& commandLine, const std::string& folder);
// program with the arguments, each quoted.
std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments);

// Bytes this process has read so far by read calls of any kind (/proc/self/io rchar, the page
// cache's included), for tests that a file is read once.
std::uint64_t BytesReadSoFar();

}  // namespace testsupport
