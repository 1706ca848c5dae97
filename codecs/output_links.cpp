/*
 * Resolves an output name by hand, one link per turn of the loop, so that the ownership rule is
 * applied to each link before it is read. The loop ends successfully at the first path that is not
 * a link or does not exist.
 */
#include "codecs/output_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {
// As many links as the kernel follows in one path.
constexpr int MOST_LINKS = 40;
}  // namespace

bool FollowOutputLinks(const std::string& target, std::string& resolved, std::string& problem) {
  fs::path path(target);
  // Forty links pass, since the last turn only looks at where the fortieth leads; a forty-first
  // ends the loop.
  for (int links = 0; links <= MOST_LINKS; ++links) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      resolved = path.string();
      return true;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    struct stat shared {};
    if (stat(folder.c_str(), &shared) == 0 && (shared.st_mode & S_ISVTX) != 0 &&
        (shared.st_mode & S_IWOTH) != 0 && link.st_uid != geteuid() &&
        link.st_uid != shared.st_uid) {
      problem = "the symbolic link " + path.string() +
                " is not followed: it belongs to another user in a folder everyone may write to";
      return false;
    }
    std::vector<char> text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 2);
    const ssize_t length = readlink(path.c_str(), text.data(), text.size() - 1);
    if (length < 0) break;
    const fs::path next(std::string(text.data(), static_cast<std::size_t>(length)));
    // Relative link text counts from the link's own folder: out/a naming b leads to out/b.
    path = next.is_absolute() ? next : folder / next;
  }
  problem = "the symbolic link " + target + " leads through too many links";
  return false;
}
