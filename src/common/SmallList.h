// A list that keeps its first two items inline and allocates nothing until the third. Items are only ever added.
// While Count() <= 2 the items are FixedItems()[0..Count()); from the third item on they are Array()[0..Count()).
#pragma once

#include "common/Errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kv {

template <typename T>
class SmallList {
public:
    std::int32_t Count() const noexcept { return count_; }

    std::span<T, 2> FixedItems() noexcept { return fixed_; }
    std::span<const T, 2> FixedItems() const noexcept { return fixed_; }
    // The heap array (its whole length); empty until the third item.
    std::span<T> Array() noexcept { return array_; }
    std::span<const T> Array() const noexcept { return array_; }

    // The items in order, from wherever they live.
    std::span<T> AsSpan() noexcept { return {Storage(), static_cast<std::size_t>(count_)}; }
    std::span<const T> AsSpan() const noexcept { return {const_cast<SmallList*>(this)->Storage(), static_cast<std::size_t>(count_)}; }

    T& operator[](std::int32_t i) { return AsSpan()[CheckIndex(i)]; }
    const T& operator[](std::int32_t i) const { return AsSpan()[CheckIndex(i)]; }

    // Taken by value: the item may be one of ours, which moving into the array would disturb.
    void Add(T item) {
        if (count_ <= 1) {
            fixed_[static_cast<std::size_t>(count_)] = std::move(item);
        } else {
            if (array_.empty()) {
                array_.resize(4);
                for (std::size_t i = 0; i < 2; ++i) array_[i] = std::exchange(fixed_[i], T{});
            } else if (static_cast<std::size_t>(count_) == array_.size()) {
                array_.resize(array_.size() * 2);
            }
            array_[static_cast<std::size_t>(count_)] = std::move(item);
        }
        ++count_;
    }

private:
    T* Storage() noexcept { return count_ <= 2 ? fixed_.data() : array_.data(); }

    std::size_t CheckIndex(std::int32_t i) const {
        if (static_cast<std::uint32_t>(i) >= static_cast<std::uint32_t>(count_)) throw IndexOutOfRangeException();
        return static_cast<std::size_t>(i);
    }

    std::array<T, 2> fixed_{};
    std::vector<T> array_;
    std::int32_t count_ = 0;
};

} // namespace kv
