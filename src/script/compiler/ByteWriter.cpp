/*
 * Appends little-endian values to a pooled buffer or to the caller's span. Reserve claims the
 * bytes after length_ and calls EnsureCapacity when they do not fit. data_ and capacity_ repeat
 * what the pooled buffer reports, so they must be read again after each resize.
 */
#include "script/compiler/ByteWriter.h"

#include "common/Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kv::script {

ByteWriter::ByteWriter(std::size_t initialCapacity) : pooled_(initialCapacity) {
    data_ = pooled_.Data();
    capacity_ = pooled_.Length();
}

ByteWriter::ByteWriter(std::span<std::uint8_t> fixed) : data_(fixed.data()), capacity_(fixed.size()), expandable_(false) {}

void ByteWriter::EnsureCapacity(std::size_t size) {
    if (size <= capacity_) return;
    if (!expandable_) throw InvalidOperationException("The underlying buffer is not expandable.");
    // At least doubling keeps a long run of small appends cheap: a full buffer of 256 that needs
    // 257 asks for 512.
    pooled_.Resize(std::max(size, capacity_ * 2), length_);
    data_ = pooled_.Data();
    capacity_ = pooled_.Length();
}

void ByteWriter::WriteU32(std::uint32_t value) {
    std::uint8_t* p = Reserve(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ByteWriter::WriteI64(std::int64_t value) {
    std::uint8_t* p = Reserve(8);
    const auto u = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

void ByteWriter::WriteF32(float value) { WriteU32(std::bit_cast<std::uint32_t>(value)); }

void ByteWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (bytes.empty()) return;
    std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
}

void ByteWriter::WriteBytes(std::string_view bytes) {
    WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void ByteWriter::PatchU16(std::size_t position, std::uint16_t value) {
    // Both bytes must already be written: with a length of 10, position 8 is the last one
    // accepted.
    if (position + 2 > length_) throw ArgumentOutOfRangeException("position");
    data_[position] = static_cast<std::uint8_t>(value);
    data_[position + 1] = static_cast<std::uint8_t>(value >> 8);
}

void ByteWriter::SetLength(std::size_t length) {
    if (length > length_) {
        EnsureCapacity(length);
        // Memory past length_ can still hold bytes from before an earlier shortening, so it is
        // cleared before it counts as written.
        std::memset(data_ + length_, 0, length - length_);
    }
    length_ = length;
}

} // namespace kv::script
