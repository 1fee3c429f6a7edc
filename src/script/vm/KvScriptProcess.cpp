/*
 * Holds the threads of one process and changes the list through a queue: the Queue methods append
 * actions, and CommitQueuedActions applies them in order. Suspensions are stamped with the process
 * clock, and UpdateSuspendedThreads, which KvScriptVM::Run calls first, measures sleeps by that
 * same clock. Stopping the clock thus freezes sleeps as well as ordinary commits.
 */
#include "script/vm/KvScriptProcess.h"

#include "common/Errors.h"

#include <algorithm>
#include <string>

namespace kv::script {

KvScriptProcess::KvScriptProcess(std::uint32_t id, const Clock& clock, std::int64_t clockBaseTicks)
    : id_(id), clock_(clock), base_(clockBaseTicks) {
    clock_.Start();
}

void KvScriptProcess::SetMainThread(std::shared_ptr<KvScriptThread> thread) {
    // Copied here and moved below, so main_ and the queued action both hold the thread. It is
    // absent from Threads() until the commit.
    main_ = thread;
    QueueCreate(std::move(thread));
}

std::shared_ptr<KvScriptThread> KvScriptProcess::GetThread(std::uint32_t id) const {
    // Finds committed threads; one whose creation is still queued raises the error below.
    for (const auto& t : threads_)
        if (t->Id == id) return t;
    throw KeyNotFoundException("The given key '" + std::to_string(id) + "' was not present in the dictionary.");
}

void KvScriptProcess::QueueCreate(std::shared_ptr<KvScriptThread> thread) {
    Enqueue({ThreadActionKind::Create, std::move(thread), nullptr, std::nullopt});
}
void KvScriptProcess::QueueTerminate(std::shared_ptr<KvScriptThread> thread) {
    Enqueue({ThreadActionKind::Terminate, std::move(thread), nullptr, std::nullopt});
}
void KvScriptProcess::QueueSuspend(std::shared_ptr<KvScriptThread> thread, std::optional<TimeSpan> timeout) {
    Enqueue({ThreadActionKind::Suspend, std::move(thread), nullptr, timeout});
}
void KvScriptProcess::QueueJoin(std::shared_ptr<KvScriptThread> thread, std::shared_ptr<KvScriptThread> waitedFor) {
    Enqueue({ThreadActionKind::Join, std::move(thread), std::move(waitedFor), std::nullopt});
}
void KvScriptProcess::QueueResume(std::shared_ptr<KvScriptThread> thread) {
    Enqueue({ThreadActionKind::Resume, std::move(thread), nullptr, std::nullopt});
}

void KvScriptProcess::Suspend(KvScriptThread& thread, std::optional<TimeSpan> timeout) {
    thread.Suspended = true;
    thread.SuspendedAt = NowTicks();
    if (timeout) thread.SleepDuration = timeout->Ticks;
    else thread.SleepDuration.reset();
}

void KvScriptProcess::CommitQueuedActions(bool evenWhenPaused) {
    while (!actions_.empty() && !terminated_ && (evenWhenPaused || clock_.IsRunning())) {
        // Moved out before the pop destroys the queue entry; the local copy keeps the thread alive
        // while it is erased from the list.
        ThreadAction action = std::move(actions_.front());
        actions_.pop_front();
        auto& thread = *action.Thread;
        switch (action.Kind) {
        case ThreadActionKind::Create:
            threads_.push_back(action.Thread);
            ++version_;
            created_.push_back(thread.Id);
            break;
        case ThreadActionKind::Terminate: {
            // When a thread runs out of frames, Run queues the joiner's resume ahead of this
            // action, so dropping the link does not lose the wake-up.
            thread.JoinedBy.reset();
            thread.DialoguePage.reset();
            auto it = std::find(threads_.begin(), threads_.end(), action.Thread);
            // A second terminate of the same thread (queued before the first was applied) changes nothing.
            if (it != threads_.end()) {
                threads_.erase(it);
                // Tells Run that its copy of the list is stale.
                ++version_;
                terminated_ids_.push_back(thread.Id);
            }
            break;
        }
        case ThreadActionKind::Suspend: Suspend(thread, action.Timeout); break;
        case ThreadActionKind::Join:
            Suspend(thread, std::nullopt);
            // Run reads JoinedBy when the target has no frames left and then queues the waiter's
            // resume.
            if (action.JoinTarget) action.JoinTarget->JoinedBy = action.Thread;
            break;
        case ThreadActionKind::Resume: thread.ClearSuspension(); break;
        }
    }
}

std::vector<std::uint32_t> KvScriptProcess::UpdateSuspendedThreads() {
    // Cleared at the start of a run, not at a commit, so the lists gather all of the run's commits
    // for its result.
    created_.clear();
    terminated_ids_.clear();
    std::vector<std::uint32_t> woken;
    const auto now = NowTicks();
    for (const auto& t : threads_) {
        // A thread suspended at 1000 for 500 ticks wakes at 1500, not at 1499. One without a
        // duration is passed over and needs a Resume action.
        if (t->Suspended && t->SleepDuration && now - t->SuspendedAt >= *t->SleepDuration) {
            t->ClearSuspension();
            woken.push_back(t->Id);
        }
    }
    return woken;
}

void KvScriptProcess::Terminate() {
    // The threads stay in the list and their ids are reported; actions still queued are not
    // applied, since a terminated process commits nothing.
    for (const auto& t : threads_) terminated_ids_.push_back(t->Id);
    clock_.Stop();
    terminated_ = true;
}

void KvScriptProcess::RestoreThreads(std::vector<std::shared_ptr<KvScriptThread>> threads,
                                     std::shared_ptr<KvScriptThread> main) {
    threads_ = std::move(threads);
    ++version_;
    // Assigned directly, because SetMainThread would queue a creation and add the thread to the
    // list a second time.
    main_ = std::move(main);
}

} // namespace kv::script
