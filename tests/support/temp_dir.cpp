/*
 * Gives each test a scratch folder of its own and reads, writes and lists files in it. The
 * constructor creates the folder, the other members build on its path, and the destructor deletes
 * the whole tree.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  std::random_device random;
  // An error ends the loop as well; otherwise a temporary folder that cannot be written to would
  // make it retry forever.
  std::error_code ec;
  // create_directory answers false for a name that exists, so each folder is new.
  do {
    root_ = fs::temp_directory_path() /
            ("orvanel-test-" + std::to_string(random()) + "-" + std::to_string(random()));
  } while (!fs::create_directory(root_, ec) && !ec);
}

TempDir::~TempDir() {
  // The error code overloads do not throw on file system errors, which would end the program if
  // they escaped a destructor.
  std::error_code ec;
  // Tests may leave the folder read-only; it is removed all the same.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

std::string TempDir::Path(const std::string& name) const {
  return (root_ / name).string();
}

std::string TempDir::Sub(const std::string& name) const {
  // Nested names such as "a/b" work, and a folder that already exists is not an error.
  fs::create_directories(root_ / name);
  return Path(name) + "/";
}

std::vector<std::string> TempDir::Files(const std::string& folder) {
  std::vector<std::string> names;
  // Without an error code, a folder that cannot be opened throws here, while the overload for the
  // root returns an empty list.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root_, ec)) {
    // Entries are not filtered by type, so subfolders are listed too.
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

}  // namespace testsupport
