// A multi-producer, multi-consumer channel, bounded (writers wait for room) or unbounded. Completing it lets
// readers drain what is left, then ends their reads (rethrowing the completion error when one was given).
#pragma once

#include "common/Errors.h"
#include "platform/async/Cancellation.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>

namespace kv::platform {

class ChannelClosedException : public InvalidOperationException {
public:
    ChannelClosedException() : InvalidOperationException("The channel has been closed.") {}
};

template <typename T>
class Channel {
public:
    // Unbounded.
    Channel() = default;
    // Bounded: writers wait while `capacity` items are queued.
    explicit Channel(std::size_t capacity) : capacity_(capacity) {
        if (capacity == 0) throw ArgumentOutOfRangeException("capacity");
    }

    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    std::size_t Capacity() const { return capacity_; } // 0 when unbounded

    // Adds `item` when there is room; false when full or completed.
    bool TryWrite(T item) {
        {
            std::lock_guard lock(mutex_);
            if (completed_ || Full()) return false;
            items_.push_back(std::move(item));
        }
        cv_.notify_all();
        return true;
    }

    // Waits for room; ChannelClosedException when completed (also while waiting), OperationCanceledException on cancel.
    void Write(T item, const std::stop_token& token = {}) {
        {
            std::unique_lock lock(mutex_);
            WaitOrThrow(cv_, lock, token, [&] { return completed_ || !Full(); });
            if (completed_) throw ChannelClosedException();
            items_.push_back(std::move(item));
        }
        cv_.notify_all();
    }

    std::optional<T> TryRead() {
        std::optional<T> item;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) return std::nullopt;
            item.emplace(std::move(items_.front()));
            items_.pop_front();
        }
        cv_.notify_all();
        return item;
    }

    // Waits for an item; nothing once the channel is completed and drained, or the completion error rethrown.
    // OperationCanceledException on cancel.
    std::optional<T> Read(const std::stop_token& token = {}) {
        std::optional<T> item;
        {
            std::unique_lock lock(mutex_);
            WaitOrThrow(cv_, lock, token, [&] { return completed_ || !items_.empty(); });
            if (items_.empty()) {
                if (error_) std::rethrow_exception(error_);
                return std::nullopt;
            }
            item.emplace(std::move(items_.front()));
            items_.pop_front();
        }
        cv_.notify_all();
        return item;
    }

    // True once an item is there; false when completed and drained (the completion error is rethrown).
    bool WaitToRead(const std::stop_token& token = {}) {
        std::unique_lock lock(mutex_);
        WaitOrThrow(cv_, lock, token, [&] { return completed_ || !items_.empty(); });
        if (!items_.empty()) return true;
        if (error_) std::rethrow_exception(error_);
        return false;
    }

    // Ends writing; false when already completed.
    bool TryComplete(std::exception_ptr error = nullptr) {
        {
            std::lock_guard lock(mutex_);
            if (completed_) return false;
            completed_ = true;
            error_ = std::move(error);
        }
        cv_.notify_all();
        return true;
    }
    void Complete(std::exception_ptr error = nullptr) {
        if (!TryComplete(std::move(error))) throw ChannelClosedException();
    }

    // Waits until the channel is completed and drained.
    void WaitForCompletion(const std::stop_token& token = {}) {
        std::unique_lock lock(mutex_);
        WaitOrThrow(cv_, lock, token, [&] { return completed_ && items_.empty(); });
    }

    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    bool IsWritingCompleted() const {
        std::lock_guard lock(mutex_);
        return completed_;
    }
    // Completed and drained.
    bool IsCompleted() const {
        std::lock_guard lock(mutex_);
        return completed_ && items_.empty();
    }

private:
    bool Full() const { return capacity_ != 0 && items_.size() >= capacity_; }

    const std::size_t capacity_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<T> items_;
    bool completed_ = false;
    std::exception_ptr error_;
};

} // namespace kv::platform
