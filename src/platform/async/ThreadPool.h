// A fixed pool of worker threads running tasks, plus dedicated threads for long-running tasks.
#pragma once

#include "platform/async/Task.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace kv::platform {

class ThreadPool {
public:
    // `threadCount` 0 means one per hardware thread.
    explicit ThreadPool(std::size_t threadCount = 0);
    // Runs every queued work item, then joins the workers and the long-running threads.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process-wide pool.
    static ThreadPool& Shared();

    std::size_t ThreadCount() const { return workers_.size(); }

    // Queues `fn`. It receives `token` when it takes a std::stop_token; when the token has stopped before `fn` starts,
    // `fn` does not run and the task is cancelled. An OperationCanceledException thrown by `fn` cancels the task, any
    // other exception faults it.
    template <typename F>
    auto Run(F fn, std::stop_token token = {}) -> Task<detail::TaskResultOf<F>> {
        using T = detail::TaskResultOf<F>;
        auto state = std::make_shared<detail::TaskState<T>>();
        // Held by pointer so move-only work fits in a std::function.
        auto work = std::make_shared<F>(std::move(fn));
        Post([state, work, token = std::move(token)] { detail::RunInto(*state, *work, token); });
        return Task<T>(state);
    }

    // As Run, on a thread of its own, for work that lasts (a main loop, a media reader).
    template <typename F>
    auto StartLongRunning(F fn, std::stop_token token = {}) -> Task<detail::TaskResultOf<F>> {
        using T = detail::TaskResultOf<F>;
        auto state = std::make_shared<detail::TaskState<T>>();
        // Held by pointer so move-only work fits in a std::function.
        auto work = std::make_shared<F>(std::move(fn));
        StartThread([state, work, token = std::move(token)] { detail::RunInto(*state, *work, token); });
        return Task<T>(state);
    }

private:
    void Post(std::function<void()> work);
    void StartThread(std::function<void()> work);
    void WorkerLoop();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::vector<std::thread> longRunning_;
};

} // namespace kv::platform
