// Jobs in worker processes: messages in job order whatever order the jobs finish in, the run
// stopped by the first failure, a crashed worker failing its job.
#include "cli/job_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Tells Job where to fail or crash. The defaults are the largest index there is, which no job
// reaches.
struct Plan {
  std::size_t failAt = ~std::size_t{0};
  std::size_t crashAt = ~std::size_t{0};
};

int Job(std::size_t index, void* context) {
  const Plan& plan = *static_cast<const Plan*>(context);
  // Job 0 sleeps 6 ms and job 19 only 0.3 ms.
  usleep(static_cast<useconds_t>((20 - index % 20) * 300));  // early jobs finish last
  // The kill comes before the print, so a crashed job leaves no line, while a failing one still
  // prints its number.
  if (index == plan.crashAt) raise(SIGKILL);
  std::printf("job %zu %d\n", index, static_cast<int>(getpid()));
  if (index != plan.failAt) return 0;
  std::fprintf(stderr, "failed %zu\n", index);
  return 40 + static_cast<int>(index);
}

// The job numbers of stdout's lines, and the processes they ran in.
std::string Numbers(const std::string& out, std::set<std::string>* pids = nullptr) {
  std::istringstream lines(out);
  std::string word, number, pid, all;
  while (lines >> word >> number >> pid) {
    all += number + " ";
    if (pids != nullptr) pids->insert(pid);
  }
  return all;
}

// Half open, and with the same trailing space as Numbers, so the two strings can be compared
// directly.
std::string Range(std::size_t from, std::size_t to) {
  std::string all;
  for (std::size_t i = from; i < to; ++i) all += std::to_string(i) + " ";
  return all;
}

TEST(JobPool, MessagesInJobOrderFromSeveralProcesses) {
  for (const unsigned workers : {1u, 4u, 40u}) {
    Plan plan;
    testing::internal::CaptureStdout();
    // A run without failures returns the number of jobs; otherwise the result is the index of the
    // job that failed.
    EXPECT_EQ(RunJobs(30, workers, Job, &plan), 30u);
    std::set<std::string> pids;
    EXPECT_EQ(Numbers(testing::internal::GetCapturedStdout(), &pids), Range(0, 30)) << workers;
    // One worker must mean one process, but how many share the work beyond that is left open.
    EXPECT_EQ(pids.size() > 1, workers > 1) << workers;
  }
  Plan plan;
  EXPECT_EQ(RunJobs(0, 4, Job, &plan), 0u);
}

TEST(JobPool, FirstFailureEndsTheRun) {
  for (const unsigned workers : {1u, 3u}) {
    Plan plan;
    plan.failAt = 7;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int failure = 0;
    EXPECT_EQ(RunJobs(30, workers, Job, &plan, &failure), 7u);
    EXPECT_EQ(failure, 47);
    // Job 7 is included, as it prints before it fails. Later jobs may already be running in other
    // workers, yet nothing of theirs may appear.
    EXPECT_EQ(Numbers(testing::internal::GetCapturedStdout()), Range(0, 8)) << workers;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed 7\n") << workers;
  }
}

TEST(JobPool, CrashedWorkerFailsItsJob) {
  Plan plan;
  plan.crashAt = 5;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int failure = 0;
  EXPECT_EQ(RunJobs(12, 3, Job, &plan, &failure), 5u);
  // A killed job has no return value of its own, so -1 stands in for one.
  EXPECT_EQ(failure, -1);
  EXPECT_EQ(Numbers(testing::internal::GetCapturedStdout()), Range(0, 5));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("pair 5 ended: signal 9"), std::string::npos) << err;
}

}  // namespace
