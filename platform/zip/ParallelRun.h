#pragma once
// Work spread over threads with the calling thread keeping watch: the archive check and the
// unpacking run their entries this way. Not part of the public headers.
#include <atomic>
#include <cstddef>
#include <functional>

namespace pr::zip::detail {

// job(i, worker, stop) for every i in [0, count), taken in order by `threads` threads numbered
// 0..threads-1; a job that runs long polls stop. Meanwhile the calling thread calls tick about
// every 50 ms and once when all jobs are done; an exception of tick stops the workers (each
// ends the job it is on) and passes on. The first exception of a job stops the others and is
// raised here once every worker has ended.
void RunParallel(
    std::size_t count, unsigned threads,
    const std::function<void(std::size_t job, unsigned worker, const std::atomic<bool>& stop)>& job,
    const std::function<void()>& tick);

// The threads for CPU work: the number asked for, else one per processor.
unsigned WorkerThreads(unsigned asked);

} // namespace pr::zip::detail
