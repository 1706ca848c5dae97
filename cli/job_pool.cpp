#include "cli/job_pool.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "image/work_pool.h"

namespace {

// The jobs' outcomes and how far printing has come.
class OrderedOutput {
 public:
  explicit OrderedOutput(std::size_t count) : done_(count), codes_(count, 0), failed_(count) {}

  // Whether job index is still to run: none after a failed one.
  bool Wanted(std::size_t index) {
    std::lock_guard<std::mutex> hold(lock_);
    return index < failed_;
  }

  void Finish(std::size_t index, int code, JobOutput output) {
    std::lock_guard<std::mutex> hold(lock_);
    codes_[index] = code;
    if (code != 0 && index < failed_) failed_ = index;
    done_[index] = std::move(output);
    // Everything that may be printed now, in job order, up to the first failure.
    while (printed_ < done_.size() && printed_ <= failed_ && done_[printed_]) {
      const JobOutput& next = *done_[printed_];
      std::fwrite(next.Out.data(), 1, next.Out.size(), stdout);
      std::fflush(stdout);
      std::fwrite(next.Err.data(), 1, next.Err.size(), stderr);
      done_[printed_].reset();
      ++printed_;
    }
  }

  std::size_t Failed() const { return failed_; }
  int Code(std::size_t index) const { return codes_[index]; }

 private:
  std::mutex lock_;
  std::vector<std::optional<JobOutput>> done_;
  std::vector<int> codes_;
  std::size_t failed_;
  std::size_t printed_ = 0;
};

}  // namespace

std::size_t RunJobs(std::size_t count, unsigned workers, JobFunction job, void* context,
                    int* failure) {
  OrderedOutput outputs(count);
  ParallelFor(
      count,
      [&](std::size_t index) {
        if (!outputs.Wanted(index)) return;
        JobOutput output;
        const int code = job(index, context, output);
        outputs.Finish(index, code, std::move(output));
      },
      workers == 0 ? 1 : workers);
  const std::size_t failed = outputs.Failed();
  if (failure != nullptr) *failure = failed < count ? outputs.Code(failed) : 0;
  return failed;
}
