/*
 * Tests how ParallelFor and ParallelInvoke run, nest and fail, and how the pool's size follows the
 * processors, the affinity mask and cgroup quotas. Quota reading is tested on made-up files in a
 * temporary folder. For the effect on a whole process, RunChild starts this same program again
 * under taskset or inside a cgroup, where one test prints a POOL line that the parent reads back.
 * The pool's size is shared by the whole process, so the WorkPool fixture puts it back after each
 * test. The last test has several threads use the block functions at once.
 */
#include "image/work_pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "image/memory.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Keeps the pool's size as the test found it.
class WorkPool : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = WorkThreads(); }
  void TearDown() override { SetWorkThreads(saved_); }
  unsigned saved_ = 0;
};

// Tasks that stay a moment, so that the pool's threads overlap if they can.
void Linger() {
  std::this_thread::sleep_for(std::chrono::microseconds(300));
}

TEST_F(WorkPool, EveryIndexRunsOnceAndNoMoreThanTheLimitAtATime) {
  if (UsableProcessors() < 3) GTEST_SKIP() << "needs 3 processors to see a limit of 2 hold";
  SetWorkThreads(0);
  // A limit of 0 leaves only the pool's own size as the bound; 1 must keep all the work on the
  // calling thread.
  for (const unsigned limit : {0u, 1u, 2u, 3u}) {
    constexpr std::size_t COUNT = 200;
    std::vector<std::atomic<int>> runs(COUNT);
    std::atomic<int> running{0}, most{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    ParallelFor(
        COUNT,
        [&](std::size_t i) {
          const int now = ++running;
          // Raises most to now without a lock. A failed exchange loads the current value into
          // seen, so the loop ends once now is stored or another thread has stored as much: with
          // now 3 and seen 2, a 3 written in between ends it.
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          {
            // Unlike the atomic counters, the set cannot take inserts from several threads at
            // once.
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
          }
          ++runs[i];
          Linger();
          --running;
        },
        limit);
    for (std::size_t i = 0; i < COUNT; ++i) ASSERT_EQ(runs[i].load(), 1) << i;
    const unsigned allowed = limit == 0 ? WorkThreads() : limit;
    EXPECT_LE(static_cast<unsigned>(most.load()), allowed) << "limit " << limit;
    if (limit == 1) {
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    } else {
      EXPECT_GT(most.load(), 1) << "limit " << limit << ": the pool never ran two at once";
    }
  }
}

TEST_F(WorkPool, SizeIsClampedToTheProcessorsAndOneThreadIsTheCallers) {
  const unsigned usable = UsableProcessors();
  ASSERT_GE(usable, 1u);
  SetWorkThreads(0);
  EXPECT_EQ(WorkThreads(), usable);
  // Asking for more threads than there are processors gives the number of processors, the same as
  // asking for 0.
  SetWorkThreads(usable + 7);
  EXPECT_EQ(WorkThreads(), usable);
  SetWorkThreads(1);
  EXPECT_EQ(WorkThreads(), 1u);
  // The set needs no lock here, because with a pool size of 1 each task has to run on the calling
  // thread, which is what the comparison below checks.
  std::set<std::thread::id> threads;
  ParallelFor(64, [&](std::size_t) { threads.insert(std::this_thread::get_id()); });
  ParallelInvoke([&] { threads.insert(std::this_thread::get_id()); },
                 [&] { threads.insert(std::this_thread::get_id()); });
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(WorkPool, NestedWorkEndsAndAFailureIsThrownAfterTheOthersEnded) {
  SetWorkThreads(0);
  std::atomic<int> inner{0};
  ParallelFor(8, [&](std::size_t) {
    ParallelFor(50, [&](std::size_t) { ++inner; });
    ParallelInvoke([&] { ++inner; }, [&] { ++inner; });
  });
  // Each of the 8 outer tasks adds 50 from the loop and 2 from the pair: 8 * 52 = 416.
  EXPECT_EQ(inner.load(), 8 * 52);

  // Limit 1 takes the failure through the caller's own run of the indices, limit 0 through the
  // pool's threads.
  for (const unsigned limit : {1u, 0u}) {
    std::atomic<int> running{0};
    std::atomic<int> ran{0};
    bool thrown = false;
    try {
      ParallelFor(
          100,
          [&](std::size_t i) {
            ++running;
            ++ran;
            Linger();
            // Counted down before the throw, so that the failing task does not itself keep running
            // above 0 when the catch block looks at it.
            --running;
            if (i == 5) throw std::runtime_error("task 5");
          },
          limit);
    } catch (const std::runtime_error& e) {
      thrown = std::string(e.what()) == "task 5";
      EXPECT_EQ(running.load(), 0) << "a task still ran when the failure came out";
    }
    EXPECT_TRUE(thrown) << "limit " << limit;
    // The failure stops the handing out of indices: not every task ran.
    EXPECT_LT(ran.load(), 100) << "limit " << limit;
  }
  EXPECT_THROW(ParallelInvoke([] {}, [] { throw std::runtime_error("second"); }),
               std::runtime_error);
}

TEST_F(WorkPool, AThreadWaitingForItsTasksTakesNoOtherWork) {
  // A thread that waits in a nested ParallelFor must not start another outer task meanwhile (it
  // may wait on a lock the first one holds, or hold two conversions' memory).
  SetWorkThreads(0);
  if (WorkThreads() < 2) GTEST_SKIP() << "one processor";
  // Counts the outer tasks now on this thread's stack; each thread has its own. If a thread
  // waiting in the inner calls picked up another outer task, that task would find depth at 1,
  // raise it to 2 and be counted in nested. Inner tasks leave depth alone, so helping with those
  // is allowed.
  static thread_local int depth = 0;
  std::atomic<int> nested{0};
  ParallelFor(64, [&](std::size_t) {
    if (++depth > 1) ++nested;
    ParallelFor(32, [](std::size_t) { Linger(); });
    ParallelInvoke([] { Linger(); }, [] { Linger(); });
    --depth;
  });
  EXPECT_EQ(nested.load(), 0);
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST_F(WorkPool, CgroupQuotasOfTheGroupAndItsParentsCount) {
  const testsupport::TempDir dir;
  const fs::path root = dir.Root() / "cgroup";
  const fs::path self = dir.Root() / "self-cgroup";
  struct Case {
    const char* name;
    std::string cgroupLine;
    std::vector<std::pair<std::string, std::string>> files;  // under root
    unsigned expected;
  };
  // The expected number is quota divided by period, rounded up, and 0 where no quota applies:
  // 150000 / 100000 = 1.5 gives 2, and 20000 / 100000 = 0.2 gives 1. Along the path the lowest
  // quota wins, so a parent with 1 processor beats its child's 4.
  const std::vector<Case> cases = {
      {"v2 without a quota", "0::/job\n", {{"job/cpu.max", "max 100000\n"}}, 0},
      {"v2 quota rounded up", "0::/job\n", {{"job/cpu.max", "150000 100000\n"}}, 2},
      {"v2 parent's lower quota",
       "0::/a/b\n",
       {{"a/cpu.max", "100000 100000\n"}, {"a/b/cpu.max", "400000 100000\n"}},
       1},
      {"v2 below one processor", "0::/job\n", {{"job/cpu.max", "20000 100000\n"}}, 1},
      {"v2 in a namespace: the mount's root", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3},
      {"v1 quota",
       "4:cpu,cpuacct:/docker/x\n",
       {{"cpu,cpuacct/docker/x/cpu.cfs_quota_us", "250000\n"},
        {"cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1 without a quota",
       "4:cpu,cpuacct:/docker/x\n",
       {{"cpu,cpuacct/docker/x/cpu.cfs_quota_us", "-1\n"},
        {"cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1 other controllers only",
       "3:memory:/docker/x\n",
       {{"memory/docker/x/cpu.cfs_quota_us", "100000\n"},
        {"memory/docker/x/cpu.cfs_period_us", "100000\n"}},
       0},
      {"no files", "0::/missing\n", {}, 0},
      {"garbage", "0::/job\n", {{"job/cpu.max", "lots 0\n"}}, 0},
  };
  for (const Case& c : cases) {
    // Files of the case before must not be found by the next one: the namespace case, for one,
    // leaves a cpu.max directly under root.
    fs::remove_all(root);
    Write(self, c.cgroupLine);
    for (const auto& [file, text] : c.files) Write(root / file, text);
    EXPECT_EQ(CgroupProcessorLimit(self.string(), root.string()), c.expected) << c.name;
  }
  EXPECT_EQ(CgroupProcessorLimit((dir.Root() / "absent").string(), root.string()), 0u);
}

// Asks the kernel directly, independently of the pool's own count. A failed call gives 0, which
// makes the tests that use it skip.
unsigned AffinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// Linux keeps one entry in this folder for each thread of the process, the calling one included.
unsigned ThreadsOfThisProcess() {
  unsigned count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Run in a child under taskset (ORVANEL_POOL_CHILD set): the pool's size and the threads that
// busy nested work creates, printed for the parent.
TEST_F(WorkPool, ChildReportsItsThreads) {
  if (std::getenv("ORVANEL_POOL_CHILD") == nullptr) GTEST_SKIP() << "runs in the child only";
  // Taken before this test's first parallel work, so that threads started by the work show up as
  // the difference to the second count.
  const unsigned before = ThreadsOfThisProcess();
  std::atomic<long> sum{0};
  ParallelFor(64, [&](std::size_t i) {
    ParallelFor(64, [&](std::size_t j) {
      Linger();
      sum += static_cast<long>(i * j);
    });
  });
  // RunChild scans for this exact word and these four numbers in this order; the two formats have
  // to change together.
  std::printf("POOL %u %u %u %u\n", UsableProcessors(), WorkThreads(), before,
              ThreadsOfThisProcess());
}

// Runs the child test under prefix (a command the child's command line is appended to); its pool's
// figures: usable processors, pool size, threads before and after busy nested work.
struct ChildPool {
  unsigned usable = 0, threads = 0, before = 0, after = 0;
  std::string output;
};
// A usable of 0 in the result means that the child could not be started, failed or printed no
// complete POOL line; callers check it first and show the output.
ChildPool RunChild(const std::string& prefix) {
  // Resolved here, in the parent: inside the command, /proc/self would stand for whichever process
  // opens it.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The variable stands before the prefix, so that taskset or the shell inherits it and passes it
  // on. Error output is merged in, to be shown when a check fails.
  const std::string command = "ORVANEL_POOL_CHILD=1 " + prefix + " '" + self +
                              "' --gtest_filter=WorkPool.ChildReportsItsThreads 2>&1";
  ChildPool pool;
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return pool;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) pool.output += buffer;
  const int status = pclose(child);
  // Googletest prints its own lines around the child's, so the figures are searched for. A child
  // that skipped its test ends with status 0 too, but has no such line.
  const std::size_t at = pool.output.find("POOL ");
  if (status != 0 || at == std::string::npos ||
      std::sscanf(pool.output.c_str() + at, "POOL %u %u %u %u", &pool.usable, &pool.threads,
                  &pool.before, &pool.after) != 4) {
    // The scan may have filled in usable before it failed on a later number.
    pool.usable = 0;
  }
  return pool;
}

// A cgroup of its own with a quota of 1.5 processors, removed at the end; Ok() false where
// none can be made (not root, a read-only or missing hierarchy).
class QuotaGroup {
 public:
  QuotaGroup() {
    // The process number keeps two runs on one machine from using the same group.
    const std::string name = "orvanel-pool-test-" + std::to_string(getpid());
    std::error_code error;
    // cgroup v1: the cpu controller's own hierarchy.
    if (fs::exists("/sys/fs/cgroup/cpu/cpu.cfs_quota_us") &&
        fs::create_directory("/sys/fs/cgroup/cpu/" + name, error)) {
      // Set as soon as the folder exists, so that the destructor removes it even if writing the
      // quota fails.
      path_ = "/sys/fs/cgroup/cpu/" + name;
      ok_ = WriteFile(path_ + "/cpu.cfs_period_us", "100000") &&
            WriteFile(path_ + "/cpu.cfs_quota_us", "150000");
      return;
    }
    // cgroup v2: the unified hierarchy with the cpu controller handed down.
    if (fs::exists("/sys/fs/cgroup/cgroup.subtree_control") &&
        fs::create_directory("/sys/fs/cgroup/" + name, error)) {
      path_ = "/sys/fs/cgroup/" + name;
      // 150000 microseconds of processor time in each period of 100000, which is 1.5 processors.
      ok_ = WriteFile(path_ + "/cpu.max", "150000 100000");
    }
  }
  ~QuotaGroup() {
    // A cgroup goes with a plain rmdir although its control files are still listed; they cannot be
    // deleted one by one. It must have no process left in it, which holds once RunChild has waited
    // for the child.
    if (!path_.empty()) rmdir(path_.c_str());
  }
  bool Ok() const { return ok_; }
  // A shell prefix that moves the command into the group first.
  std::string Prefix() const {
    // The shell writes its own process number into the group and then becomes the command through
    // exec, so the test program runs under the quota from its start. The words that RunChild
    // appends arrive as $0 and $@.
    return "sh -c 'echo $$ > " + path_ + "/cgroup.procs && exec \"$0\" \"$@\"'";
  }

 private:
  static bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    // A refusal by the kernel shows only when the text is really written; without the flush the
    // stream would still look good when it is tested.
    out << text << std::flush;
    return static_cast<bool>(out);
  }
  std::string path_;
  bool ok_ = false;
};

TEST_F(WorkPool, ThreadsNeverOutnumberTheProcessorsOfTheAffinityMask) {
  if (std::getenv("ORVANEL_POOL_CHILD") != nullptr) GTEST_SKIP() << "the parent's test";
  if (AffinityCount() < 2 || std::system("taskset -V > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs taskset and two processors";
  }
  // The mask of processors 0 and 1 is inherited by the test program, so the child should count 2
  // however many the machine has.
  const ChildPool pool = RunChild("taskset -c 0,1");
  ASSERT_NE(pool.usable, 0u) << pool.output;
  EXPECT_EQ(pool.usable, 2u);
  EXPECT_EQ(pool.threads, 2u);
  // The caller's thread and one of the pool.
  EXPECT_LE(pool.after, pool.before + 1) << pool.output;
}

TEST_F(WorkPool, CpuQuotaOfTheCgroupSizesThePool) {
  if (std::getenv("ORVANEL_POOL_CHILD") != nullptr) GTEST_SKIP() << "the parent's test";
  // On two processors the pool would have size 2 even if the quota were ignored.
  if (AffinityCount() < 3) GTEST_SKIP() << "needs three processors to see a quota of 1.5";
  // Has to outlive the child, as its destructor removes the group.
  const QuotaGroup group;
  if (!group.Ok()) GTEST_SKIP() << "no cgroup with a CPU quota can be made here (needs root)";
  const ChildPool pool = RunChild(group.Prefix());
  ASSERT_NE(pool.usable, 0u) << pool.output;
  EXPECT_EQ(pool.usable, 2u) << "1.5 processors round up to 2";
  EXPECT_EQ(pool.threads, 2u);
  EXPECT_LE(pool.after, pool.before + 1) << pool.output;
}

TEST(MemoryBlocks, ThreadsAllocateLockAndFailExactlyAsCountedAlone) {
  if (UsableProcessors() < 2) GTEST_SKIP() << "needs two processors";
  constexpr int THREADS = 8, ROUNDS = 20000;
  const long outstanding = MemBlocksOutstanding();
  // Allocated before the failure is armed, so it takes no place in the count.
  MemHandle shared = MemAlloc(16);
  ASSERT_NE(shared, nullptr);
  std::atomic<int> failures{0};
  SetWorkThreads(0);
  // The 80000th of the 160000 allocations is to fail, in the midst of all threads allocating.
  FailNthAlloc(THREADS * ROUNDS / 2);
  ParallelFor(
      THREADS,
      [&](std::size_t) {
        for (int i = 0; i < ROUNDS; ++i) {
          MemHandle block = MemAlloc(64);
          if (block == nullptr) {
            ++failures;
            continue;
          }
          // Several threads may hold the shared block locked at the same moment; each successful
          // lock is paired with its own unlock.
          if (MemLock(shared) == nullptr) ++failures;
          MemUnlock(shared);
          MemFree(block);
        }
      },
      THREADS);
  FailNthAlloc(0);
  // Just the one armed allocation may fail. A count that lost or doubled steps between threads
  // could fail none or more than one, and a refused lock would add to the number as well.
  EXPECT_EQ(failures.load(), 1);
  MemFree(shared);
  EXPECT_EQ(MemBlocksOutstanding(), outstanding);
}

}  // namespace
