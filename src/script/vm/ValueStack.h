// A growable stack that doubles when full; the operand stack and the call stack of a script thread.
#pragma once

#include "script/vm/ScriptErrors.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// The interpreter's hottest calls; the compiler does not always inline them on its own.
#define KV_STACK_INLINE [[gnu::always_inline]] inline

namespace kv::script {

template <typename T>
class ValueStack {
public:
    std::size_t Count() const noexcept { return count_; }
    bool Empty() const noexcept { return count_ == 0; }

    KV_STACK_INLINE void Push(T value) {
        if (count_ == items_.size()) Grow();
        items_[count_++] = std::move(value);
    }
    // The item `depth` places below the top (0 is the top); the caller checks Count().
    KV_STACK_INLINE T& FromTop(std::size_t depth) noexcept { return items_[count_ - 1 - depth]; }
    KV_STACK_INLINE T Pop() {
        if (count_ == 0) ThrowStackEmpty();
        // The moved-from slot holds nothing that needs releasing.
        return std::move(items_[--count_]);
    }
    // Moves the top item into `target`.
    KV_STACK_INLINE void PopInto(T& target) {
        if (count_ == 0) ThrowStackEmpty();
        target = std::move(items_[--count_]);
    }
    KV_STACK_INLINE T& Peek() {
        if (count_ == 0) ThrowStackEmpty();
        return items_[count_ - 1];
    }
    const T& Peek() const {
        if (count_ == 0) ThrowStackEmpty();
        return items_[count_ - 1];
    }
    // Removes the top `count` items; more than the stack holds empties it and raises "Stack is empty.".
    // Removes the top item, which the caller knows is there.
    KV_STACK_INLINE void DropTop() noexcept { items_[--count_] = T{}; }
    void Drop(std::size_t count) {
        const bool under = count > count_;
        const std::size_t n = under ? count_ : count;
        for (std::size_t i = 0; i < n; ++i) items_[--count_] = T{};
        if (under) ThrowStackEmpty();
    }
    void Clear() { Drop(count_); }

    // The top `count` items, deepest first; the view lasts until the next push.
    std::span<const T> Top(std::size_t count) const {
        if (count > count_) count = count_;
        return {items_.data() + (count_ - count), count};
    }
    // Bottom first.
    std::span<const T> Items() const noexcept { return {items_.data(), count_}; }
    std::span<T> Items() noexcept { return {items_.data(), count_}; }

private:
    void Grow() { items_.resize(items_.empty() ? 8 : items_.size() * 2); }

    std::vector<T> items_;
    std::size_t count_ = 0;
};

} // namespace kv::script
