// Worker threads that run queued jobs in order of submission; destruction finishes the queued jobs first.
// Stand-in until the platform layer's thread pool is available.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::content {

class TaskPool {
public:
    explicit TaskPool(unsigned threads = 0);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void Post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void WaitIdle();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    unsigned running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace kv::content
