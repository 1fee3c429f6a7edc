// One device buffer holding a value (or a few): uniform data such as a view-projection matrix or a colour.
#pragma once

#include "common/Errors.h"
#include "platform/gpu/GraphicsDevice.h"

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace kv::graphics {

template <typename T>
class GpuBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "values are copied as bytes");

public:
    // The buffer's size is rounded up to 16 bytes, as uniform buffers need.
    GpuBuffer(platform::GraphicsDevice& device, platform::BufferUsage usage, std::uint32_t count = 1)
        : device_(&device), count_(count == 0 ? 1 : count) {
        auto size = static_cast<std::uint32_t>((std::uint64_t{count_} * sizeof(T) + 15) / 16 * 16);
        buffer_ = device.ResourceFactory().CreateBuffer({size, usage});
    }
    ~GpuBuffer() { Dispose(); }
    GpuBuffer(GpuBuffer&&) noexcept = default;
    GpuBuffer& operator=(GpuBuffer&&) noexcept = default;

    // Writes at once, before later submissions.
    void Update(const T& value, std::uint32_t index = 0) {
        device_->UpdateBuffer(*buffer_, CheckedOffset(index), std::as_bytes(std::span(&value, 1)));
    }
    // Records the write on a command list.
    void Update(platform::CommandList& commands, const T& value, std::uint32_t index = 0) {
        commands.UpdateBuffer(*buffer_, CheckedOffset(index), std::as_bytes(std::span(&value, 1)));
    }

    void Dispose() {
        if (buffer_) device_->DisposeWhenIdle(std::move(buffer_));
    }

    platform::DeviceBuffer& Buffer() const { return *buffer_; }
    std::uint32_t Count() const { return count_; }

private:
    std::uint32_t CheckedOffset(std::uint32_t index) const {
        if (index >= count_) throw ArgumentOutOfRangeException("index");
        return static_cast<std::uint32_t>(index * sizeof(T));
    }

    platform::GraphicsDevice* device_;
    std::uint32_t count_;
    std::unique_ptr<platform::DeviceBuffer> buffer_;
};

} // namespace kv::graphics
