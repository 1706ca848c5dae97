// Jobs run side by side as tasks of the work pool (image/work_pool.h), their messages printed in
// job order. Every job's conversion is on values (convert/pair_conversion.h), so jobs share
// nothing but the pool; at most `workers` run at once, which bounds memory by that many jobs.
#pragma once

#include <cstddef>
#include <string>

// What a job prints, kept until every job before it is printed.
struct JobOutput {
  std::string Out;  // for stdout
  std::string Err;  // for stderr
};

// Does job index, putting what it would print into output; answers 0 when it succeeded and a
// nonzero code when it failed. context is RunJobs' context.
using JobFunction = int (*)(std::size_t index, void* context, JobOutput& output);

// Runs jobs 0 to count - 1, up to `workers` at a time, each taking the lowest job not yet taken.
// A job's output is printed, stdout first, as soon as every job before it is printed. After a
// failed job no job after it starts; jobs already under way finish, and what those after the
// failed one printed is dropped. Answers the index of the first failed job, or count when every
// job succeeded; *failure (when given) gets that job's code, or 0.
std::size_t RunJobs(std::size_t count, unsigned workers, JobFunction job, void* context,
                    int* failure = nullptr);
