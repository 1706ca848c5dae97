// Jobs run side by side in worker processes, their messages printed in job order.
//
// The engine keeps its pictures and settings in module state (the slots, CurrentSlot,
// ConversionSettings) made for one conversion at a time. A worker is a fork of the program
// after it prepared the run, so each has that state to itself and the engine stays as it is;
// a worker that crashes takes no other job with it.
#pragma once

#include <cstddef>

// Does job index, printing on stdout and stderr as it would alone; answers 0 when it succeeded
// and a nonzero code when it failed. context is RunJobs' context.
using JobFunction = int (*)(std::size_t index, void* context);

// Runs jobs 0 to count - 1 on up to `workers` processes, each worker taking the lowest job not
// yet taken. A worker keeps what a job prints (stdout and stderr apart) and the parent prints
// it, stdout first, as soon as every job before it is printed. After a failed job no worker
// starts another; jobs already under way finish, and what they printed is dropped. A worker
// that dies during a job fails that job (code -1). With one worker (or one job) the jobs run in
// this process and print directly. Answers the index of the first failed job, or count when every
// job succeeded; *failure (when given) gets that job's code, or 0.
std::size_t RunJobs(std::size_t count, unsigned workers, JobFunction job, void* context,
                    int* failure = nullptr);

// The processors this process may run on (at least 1).
unsigned AvailableProcessors();
