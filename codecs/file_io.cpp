#include "codecs/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FaultCounters {
  FileFaults limits{};
  FileFaults calls{};
};
FaultCounters faults;
InputOpenHook openHook = nullptr;
int openFiles = 0;

// Counts one call of a kind and answers whether this call is the one that must fail.
bool Faulty(int FileFaults::*kind) {
  if (faults.limits.*kind <= 0) return false;
  return ++(faults.calls.*kind) == faults.limits.*kind;
}

std::FILE* OpenCounted(const char* path, const char* mode) {
  if (Faulty(&FileFaults::OpenFails)) return nullptr;
  std::FILE* f = std::fopen(path, mode);
  if (f == nullptr) return nullptr;
  // Readers and writers buffer for themselves; a second buffer in stdio would only copy again.
  std::setvbuf(f, nullptr, _IONBF, 0);
  ++openFiles;
  return f;
}

int CloseCounted(std::FILE* f) {
  --openFiles;
  const int rc = std::fclose(f);
  return rc;
}

std::size_t RawRead(std::FILE* f, void* destination, std::size_t count) {
  if (Faulty(&FileFaults::ReadShort)) return 0;
  return std::fread(destination, 1, count, f);
}

// Writes all of count bytes unless the file refuses; answers how many it took.
std::size_t WriteAll(int fd, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t RawWrite(int fd, const void* data, std::size_t count) {
  if (Faulty(&FileFaults::WriteFails)) return 0;
  if (Faulty(&FileFaults::WriteShort)) return WriteAll(fd, data, count / 2);
  return WriteAll(fd, data, count);
}

}  // namespace

InputFile* OpenInput(const char* path) {
  if (openHook != nullptr) openHook(path);
  std::error_code ec;
  // A folder or device opens on some systems; none of them is an image file.
  if (!fs::is_regular_file(fs::path(path), ec)) return nullptr;
  std::FILE* f = OpenCounted(path, "rb");
  if (f == nullptr) return nullptr;
  auto* in = new (std::nothrow) InputFile;
  if (in == nullptr) {
    CloseCounted(f);
    return nullptr;
  }
  in->file = f;
  in->pos = in->end = in->buffer;
  in->failed = false;
  in->bufferOffset = 0;
  return in;
}

InputFile* OpenInputBytes(const std::uint8_t* data, std::size_t size) {
  // fmemopen refuses a buffer of no bytes: an empty device stands in.
  std::FILE* f = size == 0 ? std::fopen("/dev/null", "rb")
                           : fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (f == nullptr) return nullptr;
  auto* in = new (std::nothrow) InputFile;
  if (in == nullptr) {
    std::fclose(f);
    return nullptr;
  }
  ++openFiles;
  in->file = f;
  in->pos = in->end = in->buffer;
  in->failed = false;
  in->bufferOffset = 0;
  return in;
}

void CloseInput(InputFile* in) {
  if (in == nullptr) return;
  CloseCounted(in->file);
  delete in;
}

std::uint32_t InputLength(InputFile* in) {
  const long here = std::ftell(in->file);
  std::fseek(in->file, 0, SEEK_END);
  const long length = std::ftell(in->file);
  std::fseek(in->file, here, SEEK_SET);
  if (length < 0) return 0;
  return length > 0xFFFFFFFFL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length);
}

bool RefillInput(InputFile* in) {
  if (in->failed) return false;
  in->bufferOffset += static_cast<std::uint64_t>(in->end - in->buffer);
  const std::size_t got = RawRead(in->file, in->buffer, FILE_BUFFER_SIZE);
  in->pos = in->buffer;
  in->end = in->buffer + got;
  if (got == 0) in->failed = true;
  return got != 0;
}

std::size_t ReadInput(InputFile* in, void* destination, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t done = 0;
  while (done < count) {
    if (in->pos == in->end && !RefillInput(in)) break;
    std::size_t chunk = static_cast<std::size_t>(in->end - in->pos);
    if (chunk > count - done) chunk = count - done;
    std::memcpy(out + done, in->pos, chunk);
    in->pos += chunk;
    done += chunk;
  }
  return done;
}

std::uint64_t InputPosition(const InputFile* in) {
  return in->bufferOffset + static_cast<std::uint64_t>(in->pos - in->buffer);
}

void SeekInput(InputFile* in, std::uint64_t offset) {
  const std::uint64_t start = in->bufferOffset;
  const std::uint64_t stop = start + static_cast<std::uint64_t>(in->end - in->buffer);
  if (offset >= start && offset <= stop) {
    in->pos = in->buffer + (offset - start);
    return;
  }
  in->pos = in->end = in->buffer;
  in->bufferOffset = offset;
  in->failed =
      offset > 0x7FFFFFFFull || std::fseek(in->file, static_cast<long>(offset), SEEK_SET) != 0;
}

bool ReadInputAt(InputFile* in, std::uint64_t offset, void* destination, std::size_t count) {
  const int fd = fileno(in->file);
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t done = 0;
  while (done < count) {
    if (Faulty(&FileFaults::ReadShort)) return false;
    const ssize_t got = pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void SkipInput(InputFile* in, std::uint64_t count) {
  SeekInput(in, InputPosition(in) + count);
}

// An output is written in one of three ways, the first the folder allows:
// - Unnamed: an O_TMPFILE file in the target's folder, which has no name until it is complete,
//   so an interrupted save (even by SIGKILL) leaves nothing behind.
// - Named: a hidden temporary of a short name beside the target, removed on every failure and
//   on SIGINT, SIGTERM and SIGHUP.
// - In place: the folder refuses any new file but the target exists and may be written; the
//   whole file is built in memory and written over the target only when it is complete.
// A finished file is given its name by a link, a rename or, over an existing target, an
// exchange of the two names followed by removing the old file (a rename over an existing file
// makes some file systems flush at once).
enum class OutputKind : std::uint8_t { Unnamed, Named, InPlace };

struct OutputFile {
  OutputKind kind;
  int fd;  // -1 in place until the end
  bool failed;
  bool exists;  // the target existed when the output was created
  std::string target;
  std::string temporary;            // named: where it is written; unnamed: the name it is linked to
  int registration;                 // named: its entry in the interrupt clean-up table, or -1
  std::vector<std::uint8_t> whole;  // in place: the complete file
  std::size_t used;
  std::uint8_t buffer[FILE_BUFFER_SIZE];
};

namespace {

bool unnamedAllowed = true;

// Writes to a symbolic link replace the file it points to, not the link.
std::string ResolvedTarget(const char* target) {
  std::error_code ec;
  const fs::path p(target);
  if (fs::is_symlink(fs::symlink_status(p, ec))) {
    const fs::path resolved = fs::weakly_canonical(p, ec);
    if (!ec) return resolved.string();
  }
  return target;
}

std::string FolderOf(const std::string& target) {
  const fs::path parent = fs::path(target).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Short whatever the target's name is, so every name the file system takes works; hidden, so
// a folder listing or a batch pattern never picks up a half-written file.
std::string TemporaryName(const std::string& folder, unsigned attempt) {
  static std::atomic<unsigned> serial{0};
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long mixed = (stamp * 0x9E3779B97F4A7C15ull) ^
                                   (static_cast<unsigned long long>(getpid()) << 20) ^
                                   (static_cast<unsigned long long>(serial++) << 8) ^ attempt;
  char name[32];
  std::snprintf(name, sizeof name, ".orvanel-%012llx.tmp", mixed & 0xFFFFFFFFFFFFull);
  return (fs::path(folder) / name).string();
}

// ---- named temporaries removed on SIGINT, SIGTERM and SIGHUP ----

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int CLEANUP_SLOTS = 8;
struct CleanupSlot {
  volatile sig_atomic_t used;
  pid_t owner;  // a forked child never removes its parent's files
  char path[4096];
};
CleanupSlot cleanup[CLEANUP_SLOTS];
struct sigaction previousActions[3];
bool handlersInstalled = false;

void RemoveRegistered() {
  const pid_t self = getpid();
  for (CleanupSlot& slot : cleanup) {
    if (slot.used != 0 && slot.owner == self) unlink(slot.path);
  }
}

void OnInterrupt(int signal) {
  RemoveRegistered();
  for (int i = 0; i < 3; ++i) {
    if (INTERRUPT_SIGNALS[i] != signal) continue;
    const struct sigaction& previous = previousActions[i];
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);  // the program's own handler decides what happens next
      return;
    }
    // As if we had never been there: the default action ends the process.
    sigaction(signal, &previous, nullptr);
    raise(signal);
    return;
  }
}

void InstallHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  for (int i = 0; i < 3; ++i) {
    struct sigaction current {};
    sigaction(INTERRUPT_SIGNALS[i], nullptr, &current);
    previousActions[i] = current;
    // An ignored signal stays ignored; one handled with siginfo is left to its handler.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = OnInterrupt;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    sigaction(INTERRUPT_SIGNALS[i], &ours, nullptr);
  }
}

int Register(const std::string& path) {
  if (path.size() >= sizeof cleanup[0].path) return -1;
  InstallHandlers();
  for (int i = 0; i < CLEANUP_SLOTS; ++i) {
    if (cleanup[i].used != 0) continue;
    std::memcpy(cleanup[i].path, path.c_str(), path.size() + 1);
    cleanup[i].owner = getpid();
    cleanup[i].used = 1;
    return i;
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) cleanup[slot].used = 0;
  slot = -1;
}

// Keeps the interrupt signals away while names are being changed, so they never leave a
// half-done exchange behind.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : INTERRUPT_SIGNALS) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t saved_;
};

// ---- creating and finishing ----

int OpenOutputCounted(const char* path, int flags, mode_t mode) {
  const int fd = open(path, flags | O_CLOEXEC, mode);
  if (fd >= 0) ++openFiles;
  return fd;
}

int CloseOutputCounted(int fd) {
  --openFiles;
  return close(fd);
}

bool FolderRefuses(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

bool StartUnnamed(OutputFile* out, mode_t mode) {
  if (!unnamedAllowed) return false;
  out->fd = OpenOutputCounted(FolderOf(out->target).c_str(), O_TMPFILE | O_WRONLY, mode);
  if (out->fd < 0) return false;
  out->kind = OutputKind::Unnamed;
  return true;
}

bool StartNamed(OutputFile* out, mode_t mode) {
  const std::string folder = FolderOf(out->target);
  for (unsigned attempt = 0; attempt < 8; ++attempt) {
    out->temporary = TemporaryName(folder, attempt);
    out->fd = OpenOutputCounted(out->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (out->fd >= 0) {
      out->kind = OutputKind::Named;
      out->registration = Register(out->temporary);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The old file's owner, group and mode for the new one. Only root can give a file away; for
// anyone else the owner is theirs already.
void TakeOver(int fd, const struct stat& old) {
  if (geteuid() == 0) fchown(fd, old.st_uid, old.st_gid);
  fchmod(fd, old.st_mode & 07777);
}

bool FlushBuffer(OutputFile* out) {
  if (out->failed) return false;
  if (out->used == 0) return true;
  if (out->kind == OutputKind::InPlace) {
    try {
      out->whole.insert(out->whole.end(), out->buffer, out->buffer + out->used);
    } catch (const std::bad_alloc&) {
      out->failed = true;
    }
  } else if (RawWrite(out->fd, out->buffer, out->used) != out->used) {
    out->failed = true;
  }
  out->used = 0;
  return !out->failed;
}

// Moves the finished file at temporary to target; the old target, if any, is kept until then.
bool Publish(const std::string& temporary, const std::string& target, bool exists) {
  if (Faulty(&FileFaults::RenameFails)) return false;
  if (exists &&
      renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    unlink(temporary.c_str());  // the old file, now under the temporary name
    return true;
  }
  return std::rename(temporary.c_str(), target.c_str()) == 0;
}

// Gives the unnamed file open at fd the name path; false with errno set when it cannot.
bool LinkUnnamed(int fd, const std::string& path) {
  char fdPath[64];
  std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, fdPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc, the descriptor itself (a privilege only some processes have).
  if (errno != ENOENT) return false;
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

bool FinishUnnamed(OutputFile* out) {
  const InterruptsHeld held;
  bool ok = true;
  bool linked = false;
  if (!out->exists) {
    // A new file is linked under its own name straight away; one that appeared meanwhile is
    // replaced like an old one.
    if (Faulty(&FileFaults::RenameFails)) {
      ok = false;
    } else if (LinkUnnamed(out->fd, out->target)) {
      linked = true;
    } else if (errno == EEXIST) {
      out->exists = true;
    } else {
      ok = false;
    }
  }
  if (ok && !linked) {
    const std::string folder = FolderOf(out->target);
    for (unsigned attempt = 0; attempt < 8 && !linked; ++attempt) {
      out->temporary = TemporaryName(folder, attempt);
      if (LinkUnnamed(out->fd, out->temporary)) {
        linked = true;
      } else if (errno != EEXIST) {
        break;
      }
    }
    ok = linked;
  }
  const bool closeFailed = Faulty(&FileFaults::CloseFails);
  if (CloseOutputCounted(out->fd) != 0 || closeFailed) ok = false;
  out->fd = -1;
  if (!linked) return false;
  if (out->temporary.empty()) {
    if (!ok) unlink(out->target.c_str());  // linked as a new file a moment ago
    return ok;
  }
  if (ok && Publish(out->temporary, out->target, out->exists)) return true;
  unlink(out->temporary.c_str());
  return false;
}

bool FinishNamed(OutputFile* out) {
  bool ok = true;
  if (Faulty(&FileFaults::CloseFails)) ok = false;
  if (CloseOutputCounted(out->fd) != 0) ok = false;
  out->fd = -1;
  const InterruptsHeld held;
  if (ok) ok = Publish(out->temporary, out->target, out->exists);
  if (!ok) unlink(out->temporary.c_str());
  Unregister(out->registration);
  return ok;
}

// The target is overwritten only now that the whole file is known; its room is reserved first,
// so a full disk is found before a byte of the old file changes.
bool FinishInPlace(OutputFile* out) {
  if (Faulty(&FileFaults::OpenFails)) return false;
  const int fd = OpenOutputCounted(out->target.c_str(), O_WRONLY, 0);
  if (fd < 0) return false;
  const auto size = static_cast<off_t>(out->whole.size());
  bool ok = true;
  if (size > 0) {
    const int reserved = posix_fallocate(fd, 0, size);
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) ok = false;
  }
  if (ok) ok = RawWrite(fd, out->whole.data(), out->whole.size()) == out->whole.size();
  if (ok) ok = ftruncate(fd, size) == 0;
  if (Faulty(&FileFaults::CloseFails)) ok = false;
  if (CloseOutputCounted(fd) != 0) ok = false;
  return ok;
}

}  // namespace

OutputFile* CreateOutput(const char* target) {
  if (target == nullptr || *target == '\0') return nullptr;
  const std::string resolved = ResolvedTarget(target);
  struct stat old {};
  const bool exists = stat(resolved.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return nullptr;
    // The old file must be one we are allowed to replace.
    if (faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
  }
  if (Faulty(&FileFaults::OpenFails)) return nullptr;
  auto* out = new (std::nothrow) OutputFile;
  if (out == nullptr) return nullptr;
  out->fd = -1;
  out->failed = false;
  out->exists = exists;
  out->target = resolved;
  out->registration = -1;
  out->used = 0;
  const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
  if (!StartUnnamed(out, mode) && !StartNamed(out, mode)) {
    if (!exists || !FolderRefuses(errno)) {
      delete out;
      return nullptr;
    }
    out->kind = OutputKind::InPlace;
  }
  if (exists && out->fd >= 0) TakeOver(out->fd, old);
  return out;
}

bool WriteOutput(OutputFile* out, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (out->used == 0 && count >= FILE_BUFFER_SIZE && out->kind != OutputKind::InPlace &&
      !out->failed) {
    if (RawWrite(out->fd, bytes, count) != count) out->failed = true;
    return !out->failed;
  }
  while (count > 0 && !out->failed) {
    std::size_t chunk = FILE_BUFFER_SIZE - out->used;
    if (chunk > count) chunk = count;
    std::memcpy(out->buffer + out->used, bytes, chunk);
    out->used += chunk;
    bytes += chunk;
    count -= chunk;
    if (out->used == FILE_BUFFER_SIZE) FlushBuffer(out);
  }
  return !out->failed;
}

bool WriteOutputByte(OutputFile* out, std::uint8_t value) {
  return WriteOutput(out, &value, 1);
}

bool FinishOutput(OutputFile* out) {
  const bool flushed = FlushBuffer(out);
  bool ok = false;
  if (!flushed) {
    AbandonOutput(out);
    return false;
  }
  switch (out->kind) {
    case OutputKind::Unnamed:
      ok = FinishUnnamed(out);
      break;
    case OutputKind::Named:
      ok = FinishNamed(out);
      break;
    case OutputKind::InPlace:
      ok = FinishInPlace(out);
      break;
  }
  delete out;
  return ok;
}

void AbandonOutput(OutputFile* out) {
  if (out == nullptr) return;
  if (out->fd >= 0) CloseOutputCounted(out->fd);
  if (out->kind == OutputKind::Named) {
    unlink(out->temporary.c_str());
    Unregister(out->registration);
  }
  delete out;
}

void UseUnnamedTemporaries(bool allowed) {
  unnamedAllowed = allowed;
}

void SetFileFaults(const FileFaults& limits) {
  faults.limits = limits;
  faults.calls = FileFaults{};
}

void ClearFileFaults() {
  SetFileFaults(FileFaults{});
}

void SetInputOpenHook(InputOpenHook hook) {
  openHook = hook;
}

int OpenFileCount() {
  return openFiles;
}
