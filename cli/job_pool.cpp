#include "cli/job_pool.h"

#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"

namespace {

// Shared by the parent and every worker: the next job to take, and whether to stop taking.
struct Board {
  std::atomic<std::uint32_t> next;
  std::atomic<bool> stop;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// Records a worker writes to its pipe: 'C' and the job's index when it takes a job, then 'R',
// the index, the outcome and the two texts when the job is done.
constexpr char CLAIM = 'C';
constexpr char RESULT = 'R';
// The code of a job whose worker died during it, or that no worker could report.
constexpr int LOST_JOB = -1;

void PutU32(std::string& to, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  to.append(bytes, 4);
}
std::uint32_t GetU32(const std::string& from, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, from.data() + at, 4);
  return value;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

struct JobResult {
  int Code = 0;          // the job's answer; nonzero: it failed
  std::string Out, Err;  // what the job printed on stdout and on stderr
};

void Print(const JobResult& result) {
  std::fwrite(result.Out.data(), 1, result.Out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(result.Err.data(), 1, result.Err.size(), stderr);
  std::fflush(stderr);
}

// An unnamed file in memory that takes what a job prints, or -1.
int CaptureFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd >= 0) return fd;
  std::FILE* file = std::tmpfile();
  return file != nullptr ? fileno(file) : -1;
}

// What fd holds into bytes; fd is then emptied. False when it cannot be.
bool TakeCaptured(int fd, std::string& bytes) {
  bytes.clear();
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got =
          pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
}

[[noreturn]] void WorkerMain(int fd, Board& board, std::size_t count, JobFunction job,
                             void* context) {
  // stdout and stderr go to files of the worker's own, emptied after every job.
  const int out = CaptureFile("orvanel-cli-stdout"), err = CaptureFile("orvanel-cli-stderr");
  if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
    board.stop.store(true);
    close(fd);
    _exit(1);
  }
  for (;;) {
    if (board.stop.load()) break;
    const std::uint32_t index = board.next.fetch_add(1);
    if (index >= count) break;
    std::string claim(1, CLAIM);
    PutU32(claim, index);
    if (!WriteAll(fd, claim)) break;
    JobResult result;
    result.Code = job(index, context);
    std::fflush(stdout);
    std::fflush(stderr);
    // A worker that cannot empty its files would hand this job's messages to the next one.
    const bool reusable = TakeCaptured(out, result.Out) && TakeCaptured(err, result.Err);
    std::string record(1, RESULT);
    PutU32(record, index);
    PutU32(record, static_cast<std::uint32_t>(result.Code));
    PutU32(record, static_cast<std::uint32_t>(result.Out.size()));
    PutU32(record, static_cast<std::uint32_t>(result.Err.size()));
    record += result.Out;
    record += result.Err;
    if (!WriteAll(fd, record)) break;
    if (result.Code != 0) board.stop.store(true);
    if (!reusable) break;
  }
  close(fd);
  // No exit handlers and no stdio flushing: they belong to the parent.
  _exit(0);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string pending;                 // bytes read and not yet parsed
  std::optional<std::uint32_t> taken;  // the job under way
};

// Parses the complete records in worker.pending into results.
void Parse(Worker& worker, std::vector<std::optional<JobResult>>& results) {
  std::size_t at = 0;
  const std::string& p = worker.pending;
  for (;;) {
    if (p.size() - at >= 5 && p[at] == CLAIM) {
      worker.taken = GetU32(p, at + 1);
      at += 5;
      continue;
    }
    constexpr std::size_t HEAD = 17;  // 'R', index, code, two sizes
    if (p.size() - at < HEAD || p[at] != RESULT) break;
    const std::uint32_t index = GetU32(p, at + 1);
    const std::size_t outSize = GetU32(p, at + 9), errSize = GetU32(p, at + 13);
    if (p.size() - at - HEAD < outSize + errSize) break;
    JobResult result;
    result.Code = static_cast<int>(GetU32(p, at + 5));
    result.Out = p.substr(at + HEAD, outSize);
    result.Err = p.substr(at + HEAD + outSize, errSize);
    if (index < results.size()) results[index] = std::move(result);
    worker.taken.reset();
    at += HEAD + outSize + errSize;
  }
  worker.pending.erase(0, at);
}

std::string DeathText(std::uint32_t index, int status) {
  std::string cause = WIFSIGNALED(status)
                          ? std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
                                strsignal(WTERMSIG(status)) + ")"
                          : "exit status " + std::to_string(WEXITSTATUS(status));
  return std::string(CLI_NAME) + ": the worker converting pair " + std::to_string(index) +
         " ended: " + cause + "\n";
}

std::size_t RunInline(std::size_t count, JobFunction job, void* context, int* failure) {
  for (std::size_t i = 0; i < count; ++i) {
    const int code = job(i, context);
    if (code == 0) continue;
    if (failure != nullptr) *failure = code;
    return i;
  }
  return count;
}

}  // namespace

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::size_t RunJobs(std::size_t count, unsigned workers, JobFunction job, void* context,
                    int* failure) {
  if (failure != nullptr) *failure = 0;
  if (workers > count) workers = static_cast<unsigned>(count);
  if (workers <= 1) return RunInline(count, job, context, failure);

  void* shared =
      mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return RunInline(count, job, context, failure);
  Board& board = *new (shared) Board{};

  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<Worker> pool;
  for (unsigned w = 0; w < workers; ++w) {
    int ends[2];
    if (pipe(ends) != 0) break;
    const pid_t pid = fork();
    if (pid < 0) {
      close(ends[0]);
      close(ends[1]);
      break;
    }
    if (pid == 0) {
      close(ends[0]);
      for (const Worker& other : pool) close(other.fd);
      WorkerMain(ends[1], board, count, job, context);
    }
    close(ends[1]);
    Worker worker;
    worker.pid = pid;
    worker.fd = ends[0];
    pool.push_back(std::move(worker));
  }
  if (pool.empty()) {
    munmap(shared, sizeof(Board));
    return RunInline(count, job, context, failure);
  }

  std::vector<std::optional<JobResult>> results(count);
  std::size_t printed = 0, firstFailure = count;
  const auto printReady = [&] {
    while (firstFailure == count && printed < count && results[printed].has_value()) {
      Print(*results[printed]);
      if (results[printed]->Code != 0) {
        firstFailure = printed;
        if (failure != nullptr) *failure = results[printed]->Code;
        board.stop.store(true);
      }
      results[printed].reset();
      ++printed;
    }
  };

  std::size_t open = pool.size();
  while (open > 0) {
    std::vector<pollfd> watched;
    std::vector<Worker*> owners;
    for (Worker& w : pool) {
      if (w.fd < 0) continue;
      watched.push_back({w.fd, POLLIN, 0});
      owners.push_back(&w);
    }
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t k = 0; k < watched.size(); ++k) {
      if (watched[k].revents == 0) continue;
      Worker& w = *owners[k];
      char chunk[65536];
      const ssize_t got = read(w.fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        w.pending.append(chunk, static_cast<std::size_t>(got));
        Parse(w, results);
        continue;
      }
      // The worker is gone: a job it took and did not finish failed with it.
      close(w.fd);
      w.fd = -1;
      --open;
      int status = 0;
      while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      w.pid = -1;
      if (w.taken.has_value() && *w.taken < count) {
        JobResult lost;
        lost.Code = LOST_JOB;
        lost.Err = DeathText(*w.taken, status);
        results[*w.taken] = std::move(lost);
      }
    }
    printReady();
  }
  for (Worker& w : pool) {
    if (w.fd >= 0) close(w.fd);
    if (w.pid > 0) {
      int status = 0;
      while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  printReady();
  munmap(shared, sizeof(Board));
  // Every job was taken by a worker that reported on it or died with it; a gap means the pool
  // itself failed (a pipe or poll error), which fails the run there.
  if (firstFailure == count && printed < count) {
    firstFailure = printed;
    if (failure != nullptr) *failure = LOST_JOB;
    std::fprintf(stderr, "%s: pair %zu was not converted: a worker process could not report\n",
                 CLI_NAME, printed);
  }
  return firstFailure;
}
