/*
 * Keeps one failure cause per thread, from the place where an output fails to the place where the
 * message is made. Taking the cause empties the slot, which lets the next failure be noted.
 */
#include "codecs/output_problem.h"

#include <cerrno>
#include <cstring>

namespace {
thread_local std::string noted;
}  // namespace

std::string ErrnoCause(int err) {
  switch (err) {
    case 0:
      return {};
    case ENOENT:
    case ENOTDIR:
      return "no such folder";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "the disk quota is used up";
    case EROFS:
      return "the file system is read-only";
    case EISDIR:
      return "it is a folder";
    case ENAMETOOLONG:
      return "the name is too long";
    case EFBIG:
      return "the file would be too large";
    case ELOOP:
      return "too many symbolic links";
    case EIO:
      return "input/output error";
    default: {
      std::string text = std::strerror(err);
      // Lower case, because the text follows a colon in the message.
      if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

void NoteOutputProblem(const std::string& cause) {
  if (noted.empty()) noted = cause;
}

void NoteOutputErrno(int err) {
  // An err of 0 gives an empty cause, which leaves the slot free for a later one.
  NoteOutputProblem(ErrnoCause(err));
}

std::string TakeOutputProblem() {
  std::string cause;
  cause.swap(noted);
  return cause;
}
