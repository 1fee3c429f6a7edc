// A growable little-endian byte writer over a pooled buffer (or over a fixed span, which cannot grow).
#pragma once

#include "script/compiler/PooledBuffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kv::script {

class ByteWriter {
public:
    explicit ByteWriter(std::size_t initialCapacity = 256);
    // Writes into caller memory; growing past it raises "The underlying buffer is not expandable.".
    explicit ByteWriter(std::span<std::uint8_t> fixed);

    void WriteU8(std::uint8_t value) { *Reserve(1) = value; }
    void WriteU16(std::uint16_t value) {
        std::uint8_t* p = Reserve(2);
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
    }
    void WriteI16(std::int16_t value) { WriteU16(static_cast<std::uint16_t>(value)); }
    void WriteU32(std::uint32_t value);
    void WriteI64(std::int64_t value);
    void WriteF32(float value);
    void WriteBytes(std::span<const std::uint8_t> bytes);
    void WriteBytes(std::string_view bytes);

    // Overwrites two bytes already written.
    void PatchU16(std::size_t position, std::uint16_t value);

    std::size_t Length() const noexcept { return length_; }
    // Shortens or extends the written length; extension is zero-filled.
    void SetLength(std::size_t length);
    // Makes room for at least `size` bytes in total.
    void EnsureCapacity(std::size_t size);

    std::span<const std::uint8_t> Written() const noexcept { return {data_, length_}; }
    std::vector<std::uint8_t> ToVector() const { return {data_, data_ + length_}; }

private:
    std::uint8_t* Reserve(std::size_t count) {
        if (capacity_ - length_ < count) EnsureCapacity(length_ + count);
        std::uint8_t* p = data_ + length_;
        length_ += count;
        return p;
    }

    PooledBuffer<std::uint8_t> pooled_;
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
    bool expandable_ = true;
};

} // namespace kv::script
