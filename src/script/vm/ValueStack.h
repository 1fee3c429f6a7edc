// A growable stack that doubles when full; the operand stack and the call stack of a script thread.
#pragma once

#include "script/vm/ScriptErrors.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kv::script {

template <typename T>
class ValueStack {
public:
    std::size_t Count() const noexcept { return count_; }
    bool Empty() const noexcept { return count_ == 0; }

    void Push(T value) {
        if (count_ == items_.size()) items_.resize(items_.empty() ? 8 : items_.size() * 2);
        items_[count_++] = std::move(value);
    }
    T Pop() {
        if (count_ == 0) ThrowStackEmpty();
        T value = std::move(items_[--count_]);
        items_[count_] = T{};
        return value;
    }
    T& Peek() {
        if (count_ == 0) ThrowStackEmpty();
        return items_[count_ - 1];
    }
    const T& Peek() const {
        if (count_ == 0) ThrowStackEmpty();
        return items_[count_ - 1];
    }
    // Removes the top `count` items; more than the stack holds empties it and raises "Stack is empty.".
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
    std::vector<T> items_;
    std::size_t count_ = 0;
};

} // namespace kv::script
