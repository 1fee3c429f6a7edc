/*
 * Runs queued work on a fixed set of workers and gives long-lasting work threads of its own. Post
 * adds to the queue under the mutex and wakes one worker, which takes the oldest item and runs it
 * unlocked. The destructor sets stopping_, after which Post and StartThread throw, then joins the
 * workers and the long-running threads.
 */
#include "platform/async/ThreadPool.h"

#include "common/Errors.h"

#include <algorithm>

namespace kv::platform {

ThreadPool::ThreadPool(std::size_t threadCount) {
    // hardware_concurrency may return 0 when the count is unknown, so at least one worker is
    // started.
    if (threadCount == 0) threadCount = std::max(1u, std::thread::hardware_concurrency());
    workers_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
    std::vector<std::thread> longRunning;
    {
        std::lock_guard lock(mutex_);
        // Taken out so the joins run without the mutex: a long-running thread may still call Post,
        // which needs the lock even to throw.
        longRunning.swap(longRunning_);
    }
    for (auto& t : longRunning) t.join();
}

ThreadPool& ThreadPool::Shared() {
    static ThreadPool pool;
    return pool;
}

void ThreadPool::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw InvalidOperationException("The thread pool is shutting down.");
        queue_.push_back(std::move(work));
    }
    cv_.notify_one();
}

void ThreadPool::StartThread(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (stopping_) throw InvalidOperationException("The thread pool is shutting down.");
    longRunning_.emplace_back(std::move(work));
}

void ThreadPool::WorkerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, and everything queued has run
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work(); // RunInto catches everything the work throws
    }
}

} // namespace kv::platform
