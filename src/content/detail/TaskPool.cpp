/*
 * Runs posted jobs on a fixed set of threads that take them from the front of one queue guarded by
 * mutex_ and execute them unlocked, so jobs may overlap.
 */
#include "content/detail/TaskPool.h"

#include <algorithm>

namespace kv::content {

TaskPool::TaskPool(unsigned threads) {
    // hardware_concurrency gives 0 when the count is unknown, which becomes 1; 16 becomes 4.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void TaskPool::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void TaskPool::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void TaskPool::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // An empty queue here implies stopping_, so queued jobs still run before the workers
        // leave.
        if (jobs_.empty()) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        job();
        // Destroys the job's captures unlocked and before running_ drops, so WaitIdle cannot
        // return while they are still alive.
        job = nullptr;
        lock.lock();
        --running_;
        if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
}

} // namespace kv::content
