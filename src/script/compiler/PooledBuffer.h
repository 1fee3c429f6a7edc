// A buffer rented from a shared pool of arrays, so the compiler reuses its large section buffers between modules.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::script {

// Arrays in power-of-two buckets. Rented arrays are not cleared: the byte writer zero-fills whatever it exposes
// without writing it (SetLength), so stale bytes never reach a file.
template <typename T>
class ArrayPool {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static ArrayPool& Shared() {
        static ArrayPool pool;
        return pool;
    }

    // An array of at least `minimumLength` elements (its length is a power of two, at least 16).
    std::unique_ptr<T[]> Rent(std::size_t minimumLength, std::size_t& length) {
        length = std::bit_ceil(std::max<std::size_t>(minimumLength, 16));
        const std::size_t bucket = std::countr_zero(length);
        {
            std::lock_guard lock(mutex_);
            if (bucket < buckets_.size() && !buckets_[bucket].empty()) {
                auto array = std::move(buckets_[bucket].back());
                buckets_[bucket].pop_back();
                return array;
            }
        }
        return std::make_unique_for_overwrite<T[]>(length);
    }

    void Return(std::unique_ptr<T[]> array, std::size_t length) {
        if (!array || !std::has_single_bit(length)) return;
        const std::size_t bucket = std::countr_zero(length);
        std::lock_guard lock(mutex_);
        if (buckets_.size() <= bucket) buckets_.resize(bucket + 1);
        if (buckets_[bucket].size() < MaxPerBucket) buckets_[bucket].push_back(std::move(array));
    }

private:
    static constexpr std::size_t MaxPerBucket = 8;
    std::mutex mutex_;
    std::vector<std::vector<std::unique_ptr<T[]>>> buckets_;
};

template <typename T>
class PooledBuffer {
public:
    PooledBuffer() = default;
    explicit PooledBuffer(std::size_t minimumLength) { array_ = ArrayPool<T>::Shared().Rent(minimumLength, length_); }
    PooledBuffer(PooledBuffer&& other) noexcept
        : array_(std::move(other.array_)), length_(std::exchange(other.length_, 0)) {}
    PooledBuffer& operator=(PooledBuffer&& other) noexcept {
        if (this != &other) {
            Release();
            array_ = std::move(other.array_);
            length_ = std::exchange(other.length_, 0);
        }
        return *this;
    }
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;
    ~PooledBuffer() { Release(); }

    // Rents a larger array, copies the first `keep` elements and returns the old array.
    void Resize(std::size_t minimumLength, std::size_t keep) {
        std::size_t newLength = 0;
        auto fresh = ArrayPool<T>::Shared().Rent(minimumLength, newLength);
        if (array_) std::memcpy(static_cast<void*>(fresh.get()), array_.get(), std::min({keep, length_, newLength}) * sizeof(T));
        Release();
        array_ = std::move(fresh);
        length_ = newLength;
    }

    T* Data() noexcept { return array_.get(); }
    const T* Data() const noexcept { return array_.get(); }
    std::size_t Length() const noexcept { return length_; }
    std::span<T> Span() noexcept { return {array_.get(), length_}; }

private:
    void Release() {
        if (array_) ArrayPool<T>::Shared().Return(std::move(array_), length_);
        length_ = 0;
    }

    std::unique_ptr<T[]> array_;
    std::size_t length_ = 0;
};

} // namespace kv::script
