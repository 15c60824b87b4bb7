/*
 * Runs numbered jobs on jthreads while the calling thread waits in 50 ms steps calling tick, then
 * rethrows the first job exception once all workers have ended.
 */
#include "platform/zip/ParallelRun.h"

#include "platform/core/ScopeExit.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pr::zip::detail {

unsigned WorkerThreads(unsigned asked) {
    // hardware_concurrency may return 0, hence the floor of 1.
    return asked ? asked : std::max(1u, std::thread::hardware_concurrency());
}

void RunParallel(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t, unsigned, const std::atomic<bool>&)>& job,
                 const std::function<void()>& tick) {
    // At least one thread and never more than jobs: count 3 with 8 asked gives 3, and count 0
    // still starts one thread that runs nothing.
    threads = static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(1u, threads)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    unsigned finished = 0;
    std::exception_ptr failure;

    std::vector<std::jthread> workers;
    // Whatever leaves this function stops and joins the workers first.
    const ScopeExit joiner([&] {
        stop = true;
        workers.clear();
    });
    for (unsigned w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            try {
                // next++ is an atomic fetch-and-add, so each index goes to exactly one worker.
                for (std::size_t i = next++; i < count && !stop; i = next++)
                    job(i, w, stop);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            {
                std::lock_guard lock(mutex);
                ++finished;
            }
            changed.notify_all();
        });
    for (bool allDone = false; !allDone;) {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(50),
                             [&] { return finished == threads; });
            allDone = finished == threads;
        }
        // After a failure the final tick is skipped and the exception is raised instead.
        if (!allDone || !failure)
            tick();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace pr::zip::detail
