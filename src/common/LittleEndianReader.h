// A bounds-checked little-endian reader over a span of bytes. What running out of bytes means depends on what is being
// read, so the failure comes from a small policy: `OutOfData()` for a read or skip past the end, `SeekPastEnd()` for
// a seek beyond it; both must throw.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv {

template <class Failure>
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const std::uint8_t> data, std::size_t position = 0, Failure failure = {})
        : data_(data), position_(position), failure_(failure) {}

    std::size_t Position() const noexcept { return position_; }
    std::size_t Size() const noexcept { return data_.size(); }
    // A reader may start past the end; it then has nothing left.
    std::size_t Remaining() const noexcept { return position_ <= data_.size() ? data_.size() - position_ : 0; }

    void Seek(std::size_t position) {
        if (position > data_.size()) failure_.SeekPastEnd();
        position_ = position;
    }
    void Skip(std::size_t count) {
        Need(count);
        position_ += count;
    }

    std::span<const std::uint8_t> ReadBytes(std::size_t count) {
        Need(count);
        auto s = data_.subspan(position_, count);
        position_ += count;
        return s;
    }
    std::uint8_t ReadU8() {
        Need(1);
        return data_[position_++];
    }
    std::uint16_t ReadU16() { return static_cast<std::uint16_t>(ReadLittleEndian(2)); }
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::uint32_t ReadU32() { return static_cast<std::uint32_t>(ReadLittleEndian(4)); }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::uint64_t ReadU64() { return ReadLittleEndian(8); }
    std::int64_t ReadI64() { return static_cast<std::int64_t>(ReadU64()); }
    float ReadF32() { return std::bit_cast<float>(ReadU32()); }

protected:
    const Failure& Failures() const noexcept { return failure_; }

private:
    void Need(std::size_t count) const {
        if (position_ > data_.size() || data_.size() - position_ < count) failure_.OutOfData();
    }
    std::uint64_t ReadLittleEndian(std::size_t count) {
        Need(count);
        std::uint64_t v = 0;
        for (std::size_t i = count; i-- > 0;) v = (v << 8) | data_[position_ + i];
        position_ += count;
        return v;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_;
    [[no_unique_address]] Failure failure_;
};

} // namespace kv
