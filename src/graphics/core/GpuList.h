// A growable array of records written straight into a mapped staging buffer during a frame and copied into a device
// buffer once, at unmap. Growth mid-frame keeps the earlier buffers alive for the draws already recorded against them.
#pragma once

#include "common/Errors.h"
#include "platform/gpu/GraphicsDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::graphics {

template <typename T>
class GpuList {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

public:
    struct AppendResult {
        platform::DeviceBuffer& Buffer; // the device buffer the records will be in
        std::span<T> Records;           // n writable records in the mapped staging memory
        std::uint32_t First;            // index of the first of them
    };

    static constexpr std::uint32_t RecordSize = sizeof(T);

    GpuList(platform::GraphicsDevice& device, platform::BufferUsage usage, std::uint32_t initialCapacity)
        : device_(&device), usage_(usage) {
        CreateBuffers(std::max<std::uint32_t>(initialCapacity, 1), staging_, buffer_, capacity_);
    }
    GpuList(GpuList&&) noexcept = default;
    GpuList& operator=(GpuList&&) noexcept = default;
    ~GpuList() { Dispose(); }

    // Starts the frame's writes: the pairs retired last frame are released, and `reset` starts the records at 0.
    void Map(bool reset) {
        if (mapped_) throw InvalidOperationException("The list is already mapped.");
        for (Retired& pair : retired_) {
            device_->DisposeWhenIdle(std::move(pair.Staging));
            device_->DisposeWhenIdle(std::move(pair.Buffer));
        }
        retired_.clear();
        mapping_ = device_->Map(*staging_, platform::MapMode::Write);
        mapped_ = true;
        if (reset) count_ = 0;
    }

    AppendResult Append(std::uint32_t n) {
        if (!mapped_) throw InvalidOperationException("Records can only be appended while the list is mapped.");
        std::uint64_t needed = std::uint64_t{count_} + n;
        if (needed > UINT32_MAX) throw InvalidOperationException("The list cannot hold that many records.");
        EnsureCapacity(static_cast<std::uint32_t>(needed));
        std::uint32_t first = count_;
        count_ += n;
        return {*buffer_, std::span<T>(Records() + first, n), first};
    }

    void EnsureCapacity(std::uint32_t n) {
        if (n > capacity_) Resize(static_cast<std::uint32_t>(std::max<std::uint64_t>(std::uint64_t{capacity_} * 2, n)));
    }

    // New buffers of n records; the old pair stays until the next map, and is uploaded at the next unmap.
    void Resize(std::uint32_t n) {
        std::unique_ptr<platform::DeviceBuffer> staging, buffer;
        std::uint32_t capacity = 0;
        CreateBuffers(n, staging, buffer, capacity);
        if (mapped_) {
            platform::MappedResource mapping = device_->Map(*staging, platform::MapMode::Write);
            std::uint32_t kept = std::min(count_, capacity);
            if (kept != 0) std::memcpy(mapping.Data, mapping_.Data, std::size_t{kept} * RecordSize);
            device_->Unmap(*staging_);
            mapping_ = mapping;
        }
        retired_.push_back({std::exchange(staging_, std::move(staging)), std::exchange(buffer_, std::move(buffer))});
        capacity_ = capacity;
        count_ = std::min(count_, capacity_);
    }

    // Ends the frame's writes and records the uploads: every retired pair whole, then the records of this pair.
    void Unmap(platform::CommandList& commands) {
        if (!mapped_) throw InvalidOperationException("The list is not mapped.");
        device_->Unmap(*staging_);
        mapped_ = false;
        mapping_ = {};
        for (Retired& pair : retired_)
            commands.CopyBuffer(*pair.Staging, 0, *pair.Buffer, 0, pair.Staging->SizeInBytes());
        if (count_ != 0) commands.CopyBuffer(*staging_, 0, *buffer_, 0, count_ * RecordSize);
    }

    void Dispose() {
        if (!device_) return;
        if (mapped_ && staging_) device_->Unmap(*staging_);
        mapped_ = false;
        for (Retired& pair : retired_) {
            device_->DisposeWhenIdle(std::move(pair.Staging));
            device_->DisposeWhenIdle(std::move(pair.Buffer));
        }
        retired_.clear();
        if (staging_) device_->DisposeWhenIdle(std::move(staging_));
        if (buffer_) device_->DisposeWhenIdle(std::move(buffer_));
        device_ = nullptr;
    }

    platform::DeviceBuffer& Buffer() const { return *buffer_; }
    std::uint32_t Count() const { return count_; }
    std::uint32_t Capacity() const { return capacity_; }
    bool IsMapped() const { return mapped_; }
    std::size_t RetiredCount() const { return retired_.size(); }
    // The records written so far (while mapped).
    std::span<const T> Written() const {
        return mapped_ ? std::span<const T>(Records(), count_) : std::span<const T>();
    }

private:
    struct Retired {
        std::unique_ptr<platform::DeviceBuffer> Staging;
        std::unique_ptr<platform::DeviceBuffer> Buffer;
    };

    T* Records() const { return reinterpret_cast<T*>(mapping_.Data); }

    void CreateBuffers(std::uint32_t n, std::unique_ptr<platform::DeviceBuffer>& staging,
                       std::unique_ptr<platform::DeviceBuffer>& buffer, std::uint32_t& capacity) {
        std::uint64_t bytes = (std::uint64_t{n} * RecordSize + 15) / 16 * 16;
        if (bytes > UINT32_MAX) throw InvalidOperationException("The list cannot hold that many records.");
        auto size = static_cast<std::uint32_t>(bytes);
        staging = device_->ResourceFactory().CreateBuffer({size, platform::BufferUsage::Staging});
        buffer = device_->ResourceFactory().CreateBuffer({size, usage_});
        capacity = n;
    }

    platform::GraphicsDevice* device_;
    platform::BufferUsage usage_;
    std::unique_ptr<platform::DeviceBuffer> staging_;
    std::unique_ptr<platform::DeviceBuffer> buffer_;
    std::vector<Retired> retired_;
    std::uint32_t capacity_ = 0;
    std::uint32_t count_ = 0;
    bool mapped_ = false;
    platform::MappedResource mapping_;
};

} // namespace kv::graphics
