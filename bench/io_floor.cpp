// The I/O floor of one conversion: io_floor LEFT RIGHT OUTPUT reads both files to their end and
// writes OUTPUT with as many bytes as LEFT holds, and does nothing else (no decoding, no pixel
// block, no temporary name). No conversion of a pair can take less, so bench/compare_tools.sh
// sets orvanel-cli against it. One 64 KiB buffer serves every read and write.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace {

char buffer[64 * 1024];

// Reads the whole file; its size in bytes, or -1.
long long ReadAll(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long long total = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      close(fd);
      return -1;
    }
    if (got == 0) break;
    total += got;
  }
  close(fd);
  return total;
}

bool WriteBytes(const char* path, long long size) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && size > 0) {
    const std::size_t chunk = size < static_cast<long long>(sizeof buffer)
                                  ? static_cast<std::size_t>(size)
                                  : sizeof buffer;
    const ssize_t put = write(fd, buffer, chunk);
    ok = put > 0;
    if (ok) size -= put;
  }
  return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: io_floor LEFT RIGHT OUTPUT\n", stderr);
    return 2;
  }
  const long long size = ReadAll(argv[1]);
  if (size < 0 || ReadAll(argv[2]) < 0 || !WriteBytes(argv[3], size)) {
    std::perror("io_floor");
    return 1;
  }
  return 0;
}
