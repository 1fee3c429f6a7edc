// Tasks: the result or the exception of work run on a pool, a dedicated thread or completed by hand.
#pragma once

#include "common/Errors.h"
#include "platform/async/Cancellation.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>

namespace kv::platform {

// A task leaves Running once, for one of the other three states, and then stays there.
enum class TaskStatus { Running, RanToCompletion, Faulted, Canceled };

namespace detail {

// The part of a task's state that does not depend on the result type. Completion changes it under
// mutex_ and then notifies; waiters watch for status_ to leave Running.
class TaskStateBase {
public:
    TaskStatus Status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }

    // Throws OperationCanceledException when `token` stops before the task ends; the task itself goes on.
    void Wait(const std::stop_token& token) const {
        std::unique_lock lock(mutex_);
        WaitOrThrow(cv_, lock, token, [&] { return status_ != TaskStatus::Running; });
    }

    template <typename Rep, typename Period>
    bool WaitFor(std::chrono::duration<Rep, Period> timeout, const std::stop_token& token) const {
        std::unique_lock lock(mutex_);
        bool done = cv_.wait_for(lock, token, timeout, [&] { return status_ != TaskStatus::Running; });
        // A task that ended counts as done even if `token` has stopped as well; the exception is
        // for a wait cut short while the task still runs.
        if (!done && token.stop_requested()) throw OperationCanceledException();
        return done;
    }

    // The type inside an exception_ptr can be found only by rethrowing it, so this does that to
    // sort cancellation from failure. `error` must not be null, as rethrowing a null pointer is
    // undefined. The original exception is stored in both cases, so Get rethrows that one.
    bool TrySetException(std::exception_ptr error) {
        bool canceled = false;
        try {
            std::rethrow_exception(error);
        } catch (const OperationCanceledException&) {
            canceled = true;
        } catch (...) {
        }
        return Finish(canceled ? TaskStatus::Canceled : TaskStatus::Faulted, std::move(error));
    }

    bool TrySetCanceled() { return Finish(TaskStatus::Canceled, std::make_exception_ptr(OperationCanceledException())); }

protected:
    // The first completion wins; later ones return false.
    bool Finish(TaskStatus status, std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (status_ != TaskStatus::Running) return false;
            status_ = status;
            error_ = std::move(error);
        }
        cv_.notify_all();
        return true;
    }

    // Waits, then rethrows the failure of a faulted or cancelled task.
    void WaitAndRethrow() const {
        // An empty token never stops, so this wait cannot be cancelled. A caller that needs
        // cancellation calls Wait with its token first, then Get. The lock is released between the
        // wait and the next line, which is harmless because a final state no longer changes.
        Wait(std::stop_token());
        std::lock_guard lock(mutex_);
        // error_ is kept, so every later Get throws as well.
        if (error_) std::rethrow_exception(error_);
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable_any cv_;
    TaskStatus status_ = TaskStatus::Running;
    std::exception_ptr error_;
};

template <typename T>
class TaskState : public TaskStateBase {
public:
    // Stores the value and the status under one lock instead of going through Finish: a waiter
    // that sees RanToCompletion must also find the value, and a late call must not overwrite it.
    // If moving the value throws, the status is still Running and the task can yet be completed
    // with an exception.
    bool TrySetResult(T value) {
        {
            std::lock_guard lock(mutex_);
            if (status_ != TaskStatus::Running) return false;
            value_.emplace(std::move(value));
            status_ = TaskStatus::RanToCompletion;
        }
        cv_.notify_all();
        return true;
    }
    // Returns a reference into the shared state, not a copy. It is valid while some Task or
    // completion source keeps the state alive, and moving from it empties the result for the other
    // holders too.
    T& Get() {
        WaitAndRethrow();
        return *value_; // written once before completion, never again
    }

private:
    // Optional so that T needs no default constructor; empty unless the task ran to completion.
    std::optional<T> value_;
};

template <>
class TaskState<void> : public TaskStateBase {
public:
    bool TrySetResult() { return Finish(TaskStatus::RanToCompletion, nullptr); }
    void Get() { WaitAndRethrow(); }
};

} // namespace detail

// A handle to shared state: copies see the same task, and dropping one does not stop the work. A
// default-constructed Task has no state, and apart from IsValid its queries and waits throw
// InvalidOperationException.
template <typename T>
class Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    bool IsValid() const { return state_ != nullptr; }
    TaskStatus Status() const { return State().Status(); }
    bool IsCompleted() const { return Status() != TaskStatus::Running; }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::RanToCompletion; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }

    // Waits for the end; cancelling `token` abandons the wait with OperationCanceledException.
    void Wait(const std::stop_token& token = {}) const { State().Wait(token); }
    template <typename Rep, typename Period>
    bool WaitFor(std::chrono::duration<Rep, Period> timeout, const std::stop_token& token = {}) const {
        return State().WaitFor(timeout, token);
    }

    // Waits and gives the result; rethrows the task's exception (OperationCanceledException when cancelled).
    decltype(auto) Get() const { return State().Get(); }

    // An already completed task.
    template <typename... Args>
    static Task FromResult(Args&&... value) {
        // The pack is empty for Task<void> and holds one value otherwise. The state is new, so
        // setting the result cannot lose to another completion and its return value is ignored.
        auto s = std::make_shared<detail::TaskState<T>>();
        s->TrySetResult(std::forward<Args>(value)...);
        return Task(std::move(s));
    }

private:
    detail::TaskState<T>& State() const {
        if (!state_) throw InvalidOperationException("The task has no state.");
        return *state_;
    }

    std::shared_ptr<detail::TaskState<T>> state_;
};

// Completes a task by hand, from a callback or another thread; the first completion wins.
template <typename T>
class TaskCompletionSource {
public:
    // The state starts as Running and nothing completes it when the source is destroyed, so the
    // owner has to set an outcome on every path or the waiters stay blocked.
    TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}

    Task<T> GetTask() const { return Task<T>(state_); }

    template <typename... Args>
    bool TrySetResult(Args&&... value) {
        return state_->TrySetResult(std::forward<Args>(value)...);
    }
    bool TrySetException(std::exception_ptr error) { return state_->TrySetException(std::move(error)); }
    bool TrySetCanceled() { return state_->TrySetCanceled(); }

    template <typename... Args>
    void SetResult(Args&&... value) {
        // The Set forms throw where the Try forms return false; use the Try forms when several
        // threads may race to complete the task.
        if (!TrySetResult(std::forward<Args>(value)...)) ThrowCompleted();
    }
    void SetException(std::exception_ptr error) {
        if (!TrySetException(std::move(error))) ThrowCompleted();
    }
    void SetCanceled() {
        if (!TrySetCanceled()) ThrowCompleted();
    }

private:
    [[noreturn]] static void ThrowCompleted() {
        throw InvalidOperationException("An attempt was made to transition a task to a final state when it had already completed.");
    }

    std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

// Runs `fn` (given `token` when it takes one) and completes `state` with its outcome.
template <typename T, typename F>
void RunInto(TaskState<T>& state, F& fn, const std::stop_token& token) {
    // Work cancelled before it starts is never called; after this point `fn` has to watch the
    // token itself.
    if (token.stop_requested()) {
        state.TrySetCanceled();
        return;
    }
    try {
        // A callable that accepts a token gets it, even if it could also be called without one.
        // TaskResultOf makes the same choice, so the result type matches the call made here.
        if constexpr (std::is_invocable_v<F&, std::stop_token>) {
            if constexpr (std::is_void_v<T>) {
                fn(token);
                state.TrySetResult();
            } else {
                state.TrySetResult(fn(token));
            }
        } else {
            if constexpr (std::is_void_v<T>) {
                fn();
                state.TrySetResult();
            } else {
                state.TrySetResult(fn());
            }
        }
    } catch (...) {
        // Also catches a failure to store the result. An OperationCanceledException from `fn` ends
        // the task as Canceled rather than Faulted.
        state.TrySetException(std::current_exception());
    }
}

// `::type` is applied after the choice, so the form that is not chosen may be invalid: for a
// callable that requires a token, invoke_result<F&> has no type, yet naming it is allowed.
template <typename F>
using TaskResultOf = typename std::conditional_t<std::is_invocable_v<F&, std::stop_token>,
                                        std::invoke_result<F&, std::stop_token>, std::invoke_result<F&>>::type;

} // namespace detail

} // namespace kv::platform
