// A growable stack that doubles when full; the operand stack and the call stack of a script thread.
#pragma once

#include "script/vm/ScriptErrors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

// The interpreter's hottest calls; the compiler does not always inline them on its own.
#define KV_STACK_INLINE [[gnu::always_inline]] inline

namespace kv::script {

// Only the items below the top are alive: a push constructs in place and a pop destroys, so neither has to
// release what a dead slot held. Three pointers keep every operation to one compare and one move.
template <typename T>
class ValueStack {
public:
    ValueStack() noexcept = default;
    ValueStack(const ValueStack& other) { *this = other; }
    ValueStack(ValueStack&& other) noexcept { Swap(other); }
    ValueStack& operator=(const ValueStack& other) {
        if (this != &other) {
            Clear();
            for (const auto& item : other.Items()) Push(item);
        }
        return *this;
    }
    ValueStack& operator=(ValueStack&& other) noexcept {
        ValueStack(std::move(other)).Swap(*this);
        return *this;
    }
    ~ValueStack() {
        std::destroy(base_, top_);
        Free(base_, Capacity());
    }

    std::size_t Count() const noexcept { return static_cast<std::size_t>(top_ - base_); }
    bool Empty() const noexcept { return top_ == base_; }

    KV_STACK_INLINE void Push(T&& value) {
        if (top_ == end_) return GrowAndPush(T(std::move(value)));
        ::new (static_cast<void*>(top_)) T(std::move(value));
        ++top_;
    }
    KV_STACK_INLINE void Push(const T& value) {
        if (top_ == end_) return GrowAndPush(T(value));
        ::new (static_cast<void*>(top_)) T(value);
        ++top_;
    }
    // The item `depth` places below the top (0 is the top); the caller checks Count().
    KV_STACK_INLINE T& FromTop(std::size_t depth) noexcept { return top_[-1 - static_cast<std::ptrdiff_t>(depth)]; }
    KV_STACK_INLINE T Pop() {
        if (top_ == base_) ThrowStackEmpty();
        --top_;
        T value(std::move(*top_));
        top_->~T();
        return value;
    }
    // Moves the top item into `target`.
    KV_STACK_INLINE void PopInto(T& target) {
        if (top_ == base_) ThrowStackEmpty();
        --top_;
        target = std::move(*top_);
        top_->~T();
    }
    KV_STACK_INLINE T& Peek() {
        if (top_ == base_) ThrowStackEmpty();
        return top_[-1];
    }
    const T& Peek() const {
        if (top_ == base_) ThrowStackEmpty();
        return top_[-1];
    }
    // Removes the top item, which the caller knows is there.
    KV_STACK_INLINE void DropTop() noexcept {
        --top_;
        top_->~T();
    }
    // Removes the top `count` items; more than the stack holds empties it and raises "Stack is empty.".
    void Drop(std::size_t count) {
        const bool under = count > Count();
        const std::size_t n = under ? Count() : count;
        for (std::size_t i = 0; i < n; ++i) DropTop();
        if (under) ThrowStackEmpty();
    }
    void Clear() { Drop(Count()); }

    // The top `count` items, deepest first; the view lasts until the next push.
    std::span<const T> Top(std::size_t count) const {
        if (count > Count()) count = Count();
        return {top_ - count, count};
    }
    // Bottom first.
    std::span<const T> Items() const noexcept { return {base_, Count()}; }
    std::span<T> Items() noexcept { return {base_, Count()}; }

    // The interpreter keeps the top in a register while it runs: the live items are [RawBase(), RawTop()) and
    // storage ends at RawEnd(). It hands the top back with SetRawTop before anything else looks at the stack.
    T* RawBase() noexcept { return base_; }
    T* RawTop() noexcept { return top_; }
    T* RawEnd() noexcept { return end_; }
    void SetRawTop(T* top) noexcept { top_ = top; }

private:
    std::size_t Capacity() const noexcept { return static_cast<std::size_t>(end_ - base_); }
    static void Free(T* items, std::size_t capacity) noexcept {
        if (items) std::allocator<T>().deallocate(items, capacity);
    }
    void Swap(ValueStack& other) noexcept {
        std::swap(base_, other.base_);
        std::swap(top_, other.top_);
        std::swap(end_, other.end_);
    }
    // The value is taken out first: it may be one of the items that growing moves.
    [[gnu::noinline]] void GrowAndPush(T value) {
        Grow();
        ::new (static_cast<void*>(top_)) T(std::move(value));
        ++top_;
    }
    void Grow() {
        const std::size_t count = Count();
        const std::size_t capacity = count == 0 ? 8 : count * 2;
        T* items = std::allocator<T>().allocate(capacity);
        std::uninitialized_move(base_, top_, items);
        std::destroy(base_, top_);
        Free(base_, Capacity());
        base_ = items;
        top_ = items + count;
        end_ = items + capacity;
    }

    T* base_ = nullptr;
    T* top_ = nullptr;
    T* end_ = nullptr;
};

} // namespace kv::script
