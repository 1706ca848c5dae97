// A rewrite in place (the folder takes no new file, the old one may be written) is not cut in
// two by an interrupt: the file is the old one or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/file_io.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t value) {
  return std::vector<std::uint8_t>(size, value);
}

std::vector<std::uint8_t> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InPlaceRewrite, SigtermDuringTheWriteLeavesTheOldOrTheNewFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the writer as a user the folder refuses";
  const fs::path dir = fs::temp_directory_path() / ("orvanel-inplace-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  const std::string target = (dir / "shared.tga").string();
  // The new file is shorter than the old: cut before its truncation, the old one's tail stays.
  const std::size_t oldSize = 96u << 20, newSize = 48u << 20;
  {
    const std::vector<std::uint8_t> old = Filled(oldSize, 'o');
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(oldSize));
  }
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    OutputFile* out = CreateOutput(target.c_str());
    if (out == nullptr) _exit(3);
    const std::vector<std::uint8_t> fresh = Filled(newSize, 'n');
    if (!WriteOutput(out, fresh.data(), fresh.size())) _exit(4);
    _exit(FinishOutput(out) ? 0 : 5);
  }
  // As soon as the new bytes reach the file, the writer is told to stop.
  const int fd = open(target.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char first = 'o';
  int status = 0;
  while (first == 'o' && waitpid(child, &status, WNOHANG) == 0) {
    if (pread(fd, &first, 1, 0) != 1) first = 'o';
  }
  kill(child, SIGTERM);
  close(fd);
  waitpid(child, &status, 0);
  const std::vector<std::uint8_t> now = Contents(target);
  EXPECT_TRUE(now == Filled(oldSize, 'o') || now == Filled(newSize, 'n'))
      << "a file of " << now.size() << " bytes, neither the old nor the new one";
  fs::remove_all(dir);
}

}  // namespace
