#include "image/work_pool.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

unsigned AffinityProcessors() {
  // Masks of more than CPU_SETSIZE processors need a larger set: grow until it fits.
  for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) return 1;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      const int count = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<unsigned>(count) : 1;
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;
  }
  return 1;
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// Processors that quota microseconds in each period give, rounded up; 0 for no quota.
unsigned QuotaProcessors(double quota, double period) {
  if (!(quota > 0) || !(period > 0)) return 0;
  return static_cast<unsigned>(std::max(1.0, std::ceil(quota / period)));
}

// The lowest quota of the cgroup at path under root and of its parents (a parent's limit binds
// its children too); 0 when none has one. read(folder) answers one folder's quota.
template <typename Read>
unsigned LowestOnPath(const std::string& root, std::string path, Read read) {
  unsigned lowest = 0;
  while (true) {
    const unsigned here = read(root + path);
    if (here != 0 && (lowest == 0 || here < lowest)) lowest = here;
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.find_last_of('/');
    path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return lowest;
}

unsigned V2Quota(const std::string& folder) {
  std::string text;
  if (!ReadText(folder + "/cpu.max", text)) return 0;
  std::istringstream in(text);
  std::string quota;
  double period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  try {
    return QuotaProcessors(std::stod(quota), period);
  } catch (const std::exception&) {
    return 0;
  }
}

unsigned V1Quota(const std::string& folder) {
  std::string quota, period;
  if (!ReadText(folder + "/cpu.cfs_quota_us", quota) ||
      !ReadText(folder + "/cpu.cfs_period_us", period)) {
    return 0;
  }
  try {
    return QuotaProcessors(std::stod(quota), std::stod(period));  // -1: no quota
  } catch (const std::exception&) {
    return 0;
  }
}

struct PoolState {
  std::mutex mutex;
  unsigned threads = 0;  // 0: not set up yet
  std::shared_ptr<tbb::task_arena> arena;
  std::unique_ptr<tbb::global_control> cap;
  // Lets FinishWorkPool wait for the workers, so none outlives the program's end.
  tbb::task_scheduler_handle scheduler;
};

PoolState& State() {
  static PoolState state;
  return state;
}

// The arena of the current size, set up on first use; nullptr while work runs on one thread.
std::shared_ptr<tbb::task_arena> CurrentArena(unsigned& threads) {
  PoolState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.threads == 0) {
    s.threads = UsableProcessors();
    if (s.threads > 1) {
      if (!s.scheduler) s.scheduler = tbb::task_scheduler_handle{tbb::attach{}};
      s.cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                    s.threads);
      s.arena = std::make_shared<tbb::task_arena>(static_cast<int>(s.threads));
    }
  }
  threads = s.threads;
  return s.arena;
}

}  // namespace

void FinishWorkPool() {
  PoolState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.arena.reset();
  s.cap.reset();
  if (s.scheduler) (void)tbb::finalize(s.scheduler, std::nothrow);
  s.threads = 0;
}

unsigned CgroupProcessorLimit(const std::string& cgroupFile, const std::string& root) {
  std::string text;
  if (!ReadText(cgroupFile, text)) return 0;
  std::istringstream lines(text);
  std::string line;
  unsigned lowest = 0;
  const auto keep = [&lowest](unsigned limit) {
    if (limit != 0 && (lowest == 0 || limit < lowest)) lowest = limit;
  };
  // Lines "id:controllers:path"; "0::path" is the unified (v2) hierarchy.
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') path = "/" + path;
    if (controllers.empty()) {
      keep(LowestOnPath(root, path, V2Quota));
      // In a cgroup namespace the path may not exist under the mount: its root is then ours.
      keep(V2Quota(root));
      continue;
    }
    std::istringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ',')) {
      if (name != "cpu") continue;
      for (const std::string& mount : {root + "/" + controllers, root + "/cpu"}) {
        keep(LowestOnPath(mount, path, V1Quota));
        keep(V1Quota(mount));
      }
    }
  }
  return lowest;
}

unsigned UsableProcessors() {
  static const unsigned usable = [] {
    const unsigned affinity = AffinityProcessors();
    const unsigned quota = CgroupProcessorLimit("/proc/self/cgroup", "/sys/fs/cgroup");
    return quota != 0 ? std::min(affinity, quota) : affinity;
  }();
  return usable;
}

void SetWorkThreads(unsigned threads) {
  const unsigned usable = UsableProcessors();
  if (threads == 0 || threads > usable) threads = usable;
  PoolState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.threads == threads) return;
  s.threads = threads;
  // Work already under way keeps its arena (it holds a reference); the cap changes at once.
  s.cap.reset();
  s.arena.reset();
  if (threads > 1) {
    if (!s.scheduler) s.scheduler = tbb::task_scheduler_handle{tbb::attach{}};
    s.cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                  threads);
    s.arena = std::make_shared<tbb::task_arena>(static_cast<int>(threads));
  }
}

unsigned WorkThreads() {
  unsigned threads = 0;
  CurrentArena(threads);
  return threads;
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task, unsigned limit) {
  if (count == 0) return;
  unsigned threads = 0;
  const std::shared_ptr<tbb::task_arena> arena = CurrentArena(threads);
  const std::size_t runners =
      std::min<std::size_t>(count, limit == 0 ? threads : std::min(limit, threads));
  if (runners <= 1 || arena == nullptr) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  // runners tasks take the indices in turn, so no more than runners run at once whatever the
  // pool's size; the first exception stops the handing out and is thrown once all have ended.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto run = [&](const tbb::blocked_range<std::size_t>&) {
    while (!stop.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  // Isolated: a thread waiting for these tasks takes no unrelated task of the arena meanwhile
  // (one that may wait on what the waiting thread holds, or a whole other conversion).
  arena->execute([&] {
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runners, 1), run,
                        tbb::simple_partitioner());
    });
  });
  if (failure) std::rethrow_exception(failure);
}

void ParallelInvoke(const std::function<void()>& first, const std::function<void()>& second) {
  unsigned threads = 0;
  const std::shared_ptr<tbb::task_arena> arena = CurrentArena(threads);
  if (arena == nullptr) {
    first();
    second();
    return;
  }
  std::exception_ptr failure[2];
  const auto guarded = [&failure](const std::function<void()>& task, int which) {
    try {
      task();
    } catch (...) {
      failure[which] = std::current_exception();
    }
  };
  arena->execute([&] {
    tbb::this_task_arena::isolate(
        [&] { tbb::parallel_invoke([&] { guarded(first, 0); }, [&] { guarded(second, 1); }); });
  });
  for (const std::exception_ptr& f : failure) {
    if (f) std::rethrow_exception(f);
  }
}
