// Scratch folders and whole-file reads and writes shared by the test programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const;
  const std::filesystem::path& Root() const { return root_; }
  // Names of the files in the folder, hidden temporaries included, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path root_;
};

void WriteFileBytes(const std::string& path, const Bytes& bytes);
// The file's bytes; empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);

}  // namespace testsupport
