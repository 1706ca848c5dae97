// Jobs as tasks of the work pool: messages in job order whatever order the jobs finish in, on
// several threads, the run stopped by the first failure and nothing after it printed.
#include "cli/job_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "image/work_pool.h"

namespace {

// Runs small sleeping jobs through RunJobs and checks what it prints, returns and runs at once. A
// Plan goes to each job as the context pointer and collects what the jobs saw, so every run takes
// a fresh one. Jobs hand their text back in JobOutput, and the tests compare the captured streams
// with the expected numbers.
struct Plan {
  // The largest index, which no job here reaches: nothing fails unless a test sets it.
  std::size_t failAt = ~std::size_t{0};
  std::mutex lock;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  std::atomic<int> mostRunning{0};
};

int Job(std::size_t index, void* context, JobOutput& output) {
  Plan& plan = *static_cast<Plan*>(context);
  const int now = ++plan.running;
  // A failed exchange reloads most, so the loop ends once another job has stored a count at least
  // as high.
  for (int most = plan.mostRunning;
       now > most && !plan.mostRunning.compare_exchange_weak(most, now);) {
  }
  {
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.threads.insert(std::this_thread::get_id());
  }
  // Job 0 sleeps 6000 microseconds, job 19 only 300.
  usleep(static_cast<useconds_t>((20 - index % 20) * 300));  // early jobs finish last
  --plan.running;
  output.Out = "job " + std::to_string(index) + "\n";
  if (index != plan.failAt) return 0;
  output.Err = "failed " + std::to_string(index) + "\n";
  return 40 + static_cast<int>(index);
}

// The job numbers of stdout's lines.
std::string Numbers(const std::string& out) {
  std::istringstream lines(out);
  std::string word, number, all;
  while (lines >> word >> number) all += number + " ";
  return all;
}

std::string Range(std::size_t from, std::size_t to) {
  std::string all;
  for (std::size_t i = from; i < to; ++i) all += std::to_string(i) + " ";
  return all;
}

class JobPool : public ::testing::Test {
 protected:
  void SetUp() override { SetWorkThreads(4); }
  void TearDown() override { SetWorkThreads(0); }
};

TEST_F(JobPool, MessagesInJobOrderFromSeveralThreadsAtMostWorkersAtOnce) {
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: the jobs run one by one";
  // 40 is more than the jobs and the threads.
  for (const unsigned workers : {1u, 2u, 40u}) {
    Plan plan;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunJobs(30, workers, Job, &plan), 30u);
    EXPECT_EQ(Numbers(testing::internal::GetCapturedStdout()), Range(0, 30)) << workers;
    EXPECT_EQ(plan.threads.size() > 1, workers > 1) << workers;
    EXPECT_LE(plan.mostRunning.load(), static_cast<int>(std::min(workers, WorkThreads())))
        << workers;
  }
  Plan plan;
  EXPECT_EQ(RunJobs(0, 4, Job, &plan), 0u);
}

TEST_F(JobPool, FirstFailureEndsTheRun) {
  for (const unsigned workers : {1u, 3u}) {
    Plan plan;
    plan.failAt = 7;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int failure = 0;
    EXPECT_EQ(RunJobs(30, workers, Job, &plan, &failure), 7u);
    EXPECT_EQ(failure, 47);
    // Job 7's own output still appears; later jobs may have run, but stay silent.
    EXPECT_EQ(Numbers(testing::internal::GetCapturedStdout()), Range(0, 8)) << workers;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed 7\n") << workers;
  }
}

}  // namespace
