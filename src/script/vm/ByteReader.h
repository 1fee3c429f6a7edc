// A bounds-checked little-endian reader over bytes from a file.
#pragma once

#include "common/Errors.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv::script {

// Views the bytes without owning them: the buffer must outlive the reader and the spans and string
// views it returns. Fixed-size reads check before they advance, so a failed one leaves the
// position unchanged.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::size_t position = 0) : data_(data), position_(position) {}

    std::size_t Position() const noexcept { return position_; }
    std::size_t Size() const noexcept { return data_.size(); }
    std::size_t Remaining() const noexcept { return position_ <= data_.size() ? data_.size() - position_ : 0; }
    void Seek(std::size_t position) {
        // A position equal to the size is allowed; it means the end, where Remaining is 0.
        if (position > data_.size()) NoMoreData();
        position_ = position;
    }
    void Skip(std::size_t count) { Need(count); position_ += count; }

    std::uint8_t ReadU8() {
        Need(1);
        return data_[position_++];
    }
    std::uint16_t ReadU16() {
        Need(2);
        // The low byte comes first: 0x34 0x12 gives 0x1234.
        const auto v = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
        position_ += 2;
        return v;
    }
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::uint32_t ReadU32() {
        Need(4);
        std::uint32_t v = 0;
        // Starts at the highest byte and shifts it up: 01 02 00 00 gives 0x00000201, which is 513.
        for (int i = 3; i >= 0; --i) v = (v << 8) | data_[position_ + i];
        position_ += 4;
        return v;
    }
    std::int64_t ReadI64() {
        Need(8);
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | data_[position_ + i];
        position_ += 8;
        return static_cast<std::int64_t>(v);
    }
    float ReadF32() { return std::bit_cast<float>(ReadU32()); }
    std::span<const std::uint8_t> ReadBytes(std::size_t count) {
        Need(count);
        auto s = data_.subspan(position_, count);
        position_ += count;
        return s;
    }
    // A u16 byte count, then that many bytes.
    std::string_view ReadString() {
        const std::size_t count = ReadU16();
        auto bytes = ReadBytes(count);
        // The view points into the buffer and has no terminating zero. If the bytes are cut short,
        // ReadBytes throws with the length already consumed.
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    [[noreturn]] static void NoMoreData() { throw InvalidOperationException("There is no more data in the buffer."); }

private:
    void Need(std::size_t count) const {
        // Compares by subtraction because position_ + count could wrap for a huge count; the first
        // test keeps the subtraction from going below zero.
        if (position_ > data_.size() || data_.size() - position_ < count) NoMoreData();
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_;
};

} // namespace kv::script
