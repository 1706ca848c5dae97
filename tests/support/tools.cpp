/*
 * Finds outside programs, runs them through the shell and collects their results. CommandLine
 * quotes each word with Quote, RunCaptured adds the redirections to such a line, and ReadText
 * fetches the captured output.
 */
#include "support/tools.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string list = path;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t colon = list.find(':', start);
    const std::string folder =
        list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code ec;
    // Empty PATH entries are skipped; the error code keeps an unreadable folder from throwing, so
    // the search moves on.
    if (!folder.empty() && std::filesystem::is_regular_file(candidate, ec)) {
      return candidate.string();
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunResult RunCaptured(const std::string& commandLine, const std::string& folder) {
  // The names are fixed, so runs sharing a folder must not overlap.
  const std::string out = folder + "/.stdout", err = folder + "/.stderr";
  const std::string full = commandLine + " </dev/null >" + Quote(out) + " 2>" + Quote(err);
  const int status = std::system(full.c_str());
  // Both files have to be read before the removal below.
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
  std::error_code ec;
  std::filesystem::remove(out, ec);
  std::filesystem::remove(err, ec);
  return r;
}

std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  // Each line is a name with its colon, then a number.
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = Quote(program);
  for (const std::string& a : arguments) line += " " + Quote(a);
  return line;
}

}  // namespace testsupport
