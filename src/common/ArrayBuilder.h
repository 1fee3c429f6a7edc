// A growable array with direct access to its storage: items live in Items()[0..Count()), and the array doubles when full.
// Slots past Count() hold default values once an item was removed from them.
#pragma once

#include "common/Errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kv {

template <typename T>
class ArrayBuilder {
public:
    ArrayBuilder() = default;
    explicit ArrayBuilder(std::uint32_t initialCapacity) : items_(initialCapacity) {}

    std::int32_t Count() const noexcept { return count_; }
    std::size_t Capacity() const noexcept { return items_.size(); }

    // The whole backing array, including the slots past Count().
    std::span<T> Items() noexcept { return items_; }
    std::span<const T> Items() const noexcept { return items_; }

    std::span<T> AsSpan() noexcept { return {items_.data(), static_cast<std::size_t>(count_)}; }
    std::span<const T> AsSpan() const noexcept { return {items_.data(), static_cast<std::size_t>(count_)}; }

    // Taken by value: the item may live in this array, which Grow would free.
    void Add(T item) {
        if (static_cast<std::size_t>(count_) == items_.size()) Grow(static_cast<std::uint32_t>(count_) + 1);
        items_[static_cast<std::size_t>(count_)] = std::move(item);
        ++count_;
    }

    void AddRange(std::span<const T> items) {
        std::size_t needed = static_cast<std::size_t>(count_) + items.size();
        if (needed > items_.size()) {
            // Build the new array before releasing the old one: `items` may point into it.
            std::vector<T> grown(GrownLength(static_cast<std::uint32_t>(needed)));
            std::copy(items.begin(), items.end(), grown.begin() + count_);
            std::move(items_.begin(), items_.begin() + count_, grown.begin());
            items_ = std::move(grown);
        } else {
            std::copy(items.begin(), items.end(), items_.begin() + count_);
        }
        count_ = static_cast<std::int32_t>(needed);
    }

    T& operator[](std::int32_t i) { return items_[CheckIndex(i)]; }
    const T& operator[](std::int32_t i) const { return items_[CheckIndex(i)]; }

    // The item k places from the end: FromEnd(1) is the last item.
    T& FromEnd(std::int32_t k) { return (*this)[count_ - k]; }
    const T& FromEnd(std::int32_t k) const { return (*this)[count_ - k]; }

    // Removes item i by moving the last item into its place; order is not kept.
    T SwapRemove(std::int32_t i) {
        std::size_t index = CheckIndex(i);
        std::size_t last = static_cast<std::size_t>(count_) - 1;
        T removed = std::move(items_[index]);
        if (index != last) items_[index] = std::move(items_[last]);
        items_[last] = T{};
        --count_;
        return removed;
    }

    // Shortens the array; the cut-off slots keep their values.
    void Truncate(std::uint32_t newCount) {
        if (newCount > static_cast<std::uint32_t>(count_)) throw ArgumentOutOfRangeException("length");
        count_ = static_cast<std::int32_t>(newCount);
    }

    // Resizes the backing array to max(2 x its length, minimum).
    void Grow(std::uint32_t minimum) { items_.resize(GrownLength(minimum)); }

private:
    std::size_t GrownLength(std::uint32_t minimum) const noexcept {
        return std::max<std::size_t>(items_.size() * 2, minimum);
    }

    std::size_t CheckIndex(std::int32_t i) const {
        // Compared unsigned, so a negative index is out of range too.
        if (static_cast<std::uint32_t>(i) >= static_cast<std::uint32_t>(count_)) throw IndexOutOfRangeException();
        return static_cast<std::size_t>(i);
    }

    std::vector<T> items_;
    std::int32_t count_ = 0;
};

} // namespace kv
