// The one pool of threads that all parallel work of a process runs on (bands, stripes, ghost
// compensation, the pairs of a batch), oneTBB underneath. Its size is fixed once, from the
// processors this process may use: the affinity mask and a cgroup CPU quota both count.
// Work is split by the sizes of the pictures, never by the pool's size, so an output does not
// depend on how many threads ran it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The processors this process may run on: the affinity mask's count, lowered to a cgroup
// (v2 cpu.max, v1 cfs_quota_us / cfs_period_us) quota rounded up; at least 1.
unsigned UsableProcessors();
// The cgroup CPU quota, in processors rounded up, that the cgroups listed in cgroupFile (as
// /proc/self/cgroup lists them) and their parents set under the cgroup mount root; 0 for none.
unsigned CgroupProcessorLimit(const std::string& cgroupFile, const std::string& root);

// The threads parallel work may use from now on, the caller's included: 0 or more than
// UsableProcessors() take UsableProcessors(). Set once at start-up (orvanel-cli's --threads);
// later calls take effect for work started after them.
void SetWorkThreads(unsigned threads);
unsigned WorkThreads();

// Ends the pool's worker threads and waits for them, at the end of a program (valgrind and
// the sanitizers then see no thread still running); work started later sets the pool up again.
void FinishWorkPool();

// Runs task(i) for i in [0, count), at most `limit` at a time (0: WorkThreads()), on the pool
// and the caller's thread; returns when all have ended. Tasks may themselves call ParallelFor.
// Exceptions thrown by a task are rethrown here after the others ended.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task,
                 unsigned limit = 0);

// Runs the two tasks side by side (the second on the pool when a thread is free).
void ParallelInvoke(const std::function<void()>& first, const std::function<void()>& second);
