// A set of cooperative script threads with its own clock and a queue of thread actions applied at each commit.
#pragma once

#include "common/Clock.h"
#include "script/vm/KvScriptThread.h"
#include "script/vm/ThreadAction.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kv::script {

class KvScriptProcess : public std::enable_shared_from_this<KvScriptProcess> {
public:
    // The clock starts at `clockBaseTicks` and runs.
    KvScriptProcess(std::uint32_t id, const Clock& clock, std::int64_t clockBaseTicks = 0);

    std::uint32_t Id() const noexcept { return id_; }

    // Makes the thread the main thread and queues its creation.
    void SetMainThread(std::shared_ptr<KvScriptThread> thread);
    const std::shared_ptr<KvScriptThread>& MainThread() const noexcept { return main_; }
    const std::shared_ptr<KvScriptThread>& CurrentThread() const noexcept { return current_; }
    void SetCurrentThread(const std::shared_ptr<KvScriptThread>& thread) {
        if (current_ != thread) current_ = thread;
    }
    // Changes whenever a thread joins or leaves the list.
    std::uint64_t ThreadListVersion() const noexcept { return version_; }
    const std::vector<std::shared_ptr<KvScriptThread>>& Threads() const noexcept { return threads_; }
    // An unknown id raises a key-not-found error.
    std::shared_ptr<KvScriptThread> GetThread(std::uint32_t id) const;

    // Clock ticks since the process started, including the restored base.
    std::int64_t NowTicks() const noexcept { return base_ + clock_.ElapsedTicks(); }
    double NowMilliseconds() const noexcept { return static_cast<double>(NowTicks()) / Clock::TicksPerMillisecond; }
    bool IsRunning() const noexcept { return !terminated_ && clock_.IsRunning(); }
    bool IsTerminated() const noexcept { return terminated_; }
    // The engine pauses a process (deferred operations, the system process); a terminated one never restarts.
    void StopClock() { clock_.Stop(); }
    void StartClock() {
        if (!terminated_) clock_.Start();
    }

    void Enqueue(ThreadAction action) { actions_.push_back(std::move(action)); }
    void QueueCreate(std::shared_ptr<KvScriptThread> thread);
    void QueueTerminate(std::shared_ptr<KvScriptThread> thread);
    void QueueSuspend(std::shared_ptr<KvScriptThread> thread, std::optional<TimeSpan> timeout = std::nullopt);
    void QueueJoin(std::shared_ptr<KvScriptThread> thread, std::shared_ptr<KvScriptThread> waitedFor);
    void QueueResume(std::shared_ptr<KvScriptThread> thread);
    std::size_t PendingActionCount() const noexcept { return actions_.size(); }
    bool HasPendingActions() const noexcept { return !actions_.empty(); }

    // Nothing is committed while the clock is stopped, unless `evenWhenPaused` (a save between runs); a
    // terminated process never commits.
    void CommitPendingThreadActions(bool evenWhenPaused = false) {
        // Run commits after every yield, and the queue is usually empty.
        if (!actions_.empty()) CommitQueuedActions(evenWhenPaused);
    }
    void Suspend(KvScriptThread& thread, std::optional<TimeSpan> timeout);
    // Clears the created and terminated lists, then wakes every sleeper whose time is up; returns their ids so that
    // the engine can drop the waits it recorded for them.
    std::vector<std::uint32_t> UpdateSuspendedThreads();
    // Every thread counts as terminated and the process runs no more.
    void Terminate();

    const std::vector<std::uint32_t>& CreatedThreadIds() const noexcept { return created_; }
    const std::vector<std::uint32_t>& TerminatedThreadIds() const noexcept { return terminated_ids_; }

    // Rebuilding from a save: the threads go in directly, in order.
    void RestoreThreads(std::vector<std::shared_ptr<KvScriptThread>> threads, std::shared_ptr<KvScriptThread> main);

private:
    void CommitQueuedActions(bool evenWhenPaused);

    std::uint32_t id_;
    Stopwatch clock_;
    std::int64_t base_;
    bool terminated_ = false;
    std::uint64_t version_ = 0;
    std::deque<ThreadAction> actions_;
    std::vector<std::shared_ptr<KvScriptThread>> threads_;
    std::shared_ptr<KvScriptThread> main_;
    std::shared_ptr<KvScriptThread> current_;
    std::vector<std::uint32_t> created_;
    std::vector<std::uint32_t> terminated_ids_;
};

} // namespace kv::script
