#include "codecs/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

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

std::size_t RawWrite(std::FILE* f, const void* data, std::size_t count) {
  if (Faulty(&FileFaults::WriteFails)) return 0;
  if (Faulty(&FileFaults::WriteShort)) return std::fwrite(data, 1, count / 2, f);
  return std::fwrite(data, 1, count, f);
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

void SkipInput(InputFile* in, std::uint64_t count) {
  SeekInput(in, InputPosition(in) + count);
}

struct OutputFile {
  std::FILE* file;
  bool failed;
  std::string target;     // the path that receives the file when it is finished
  std::string temporary;  // where it is written meanwhile
  std::size_t used;
  std::uint8_t buffer[FILE_BUFFER_SIZE];
};

namespace {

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

std::string TemporaryName(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> serial{0};
  const fs::path p(target);
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Hidden, so a folder listing or a batch pattern never picks up a half-written file.
  std::string name = ".";
  name += p.filename().string();
  const unsigned long long parts[] = {stamp % 1000000007ull, serial++, attempt};
  for (const unsigned long long part : parts) {
    name += '.';
    name += std::to_string(part);
  }
  name += ".tmp";
  return (p.parent_path() / name).string();
}

bool FlushBuffer(OutputFile* out) {
  if (out->failed) return false;
  if (out->used == 0) return true;
  if (RawWrite(out->file, out->buffer, out->used) != out->used) out->failed = true;
  out->used = 0;
  return !out->failed;
}

void RemoveTemporary(OutputFile* out) {
  std::error_code ec;
  fs::remove(fs::path(out->temporary), ec);
}

}  // namespace

OutputFile* CreateOutput(const char* target) {
  if (target == nullptr || *target == '\0') return nullptr;
  const std::string resolved = ResolvedTarget(target);
  std::error_code ec;
  const fs::file_status existing = fs::status(fs::path(resolved), ec);
  const bool exists = fs::exists(existing);
  if (exists) {
    if (!fs::is_regular_file(existing)) return nullptr;
    // The old file must be one we are allowed to replace.
    std::FILE* probe = std::fopen(resolved.c_str(), "r+b");
    if (probe == nullptr) return nullptr;
    std::fclose(probe);
  }
  auto* out = new (std::nothrow) OutputFile;
  if (out == nullptr) return nullptr;
  out->file = nullptr;
  out->failed = false;
  out->used = 0;
  out->target = resolved;
  for (unsigned attempt = 0; attempt < 8 && out->file == nullptr; ++attempt) {
    out->temporary = TemporaryName(resolved, attempt);
    out->file = OpenCounted(out->temporary.c_str(), "wbx");
    if (out->file == nullptr && errno != EEXIST) break;
  }
  if (out->file == nullptr) {
    delete out;
    return nullptr;
  }
  if (exists) {
    fs::permissions(fs::path(out->temporary), existing.permissions(), fs::perm_options::replace,
                    ec);
  }
  return out;
}

bool WriteOutput(OutputFile* out, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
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
  bool ok = FlushBuffer(out);
  if (std::fflush(out->file) != 0) ok = false;
  if (Faulty(&FileFaults::CloseFails)) ok = false;
  if (CloseCounted(out->file) != 0) ok = false;
  out->file = nullptr;
  if (ok) {
    if (Faulty(&FileFaults::RenameFails) ||
        std::rename(out->temporary.c_str(), out->target.c_str()) != 0) {
      ok = false;
    }
  }
  if (!ok) RemoveTemporary(out);
  delete out;
  return ok;
}

void AbandonOutput(OutputFile* out) {
  if (out == nullptr) return;
  if (out->file != nullptr) CloseCounted(out->file);
  RemoveTemporary(out);
  delete out;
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
