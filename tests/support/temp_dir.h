// Scratch folders and whole-file reads and writes shared by the test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const;
  const std::filesystem::path& Root() const { return root_; }
  // The folder's path with a trailing "/", so patterns read as "<dir>L*.tga".
  std::string Dir() const { return root_.string() + "/"; }
  // Creates the subfolder name; its path with a trailing "/".
  std::string Sub(const std::string& name) const;
  // Names of the files in the folder, hidden temporaries included, sorted.
  std::vector<std::string> Files() const;
  // Names of the regular files in folder, sorted.
  static std::vector<std::string> Files(const std::string& folder);

 private:
  std::filesystem::path root_;
};

void WriteFileBytes(const std::string& path, const Bytes& bytes);
// The file's bytes; empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace testsupport
