/*
 * Appends the MessagePack bytes of each value to one vector, so the output is the sequence of
 * calls and nothing else. Most writes go through a short-lived msgpack packer set over that
 * vector, while floats and doubles are laid out by hand. No nesting is tracked: the caller must
 * follow a header with as many values, or pairs, as it announced.
 */
#include "platform/msgpack/MsgPackWriter.h"

#include "common/Errors.h"

#include <msgpack/pack.hpp>

#include <bit>
#include <iterator>
#include <limits>
#include <utility>

namespace kv::platform {

namespace {
// The stream interface the packer writes through.
struct Sink {
    std::vector<std::uint8_t>* buffer;
    void write(const char* data, std::size_t size) {
        auto bytes = reinterpret_cast<const std::uint8_t*>(data);
        buffer->insert(buffer->end(), bytes, bytes + size);
    }
};

template <typename F>
void Pack(std::vector<std::uint8_t>& buffer, F&& pack) {
    // The sink holds only a pointer to the vector, so packed bytes land there at once and nothing
    // has to be flushed when the packer goes away.
    Sink sink{&buffer};
    msgpack::packer<Sink> packer(sink);
    pack(packer);
}

std::uint32_t CheckedLength(std::size_t size, const char* paramName) {
    // MessagePack lengths have at most 32 bits. Without the check the cast would wrap, and a
    // string of 4 GiB + 1 bytes would be written as a string of one byte. Callers check before
    // packing, so a refused value adds nothing to the buffer.
    if (size > std::numeric_limits<std::uint32_t>::max()) throw ArgumentOutOfRangeException(paramName);
    return static_cast<std::uint32_t>(size);
}
} // namespace

// The exchange puts a new vector in place, since a plain move would not promise an empty one.
std::vector<std::uint8_t> MsgPackWriter::TakeBuffer() noexcept { return std::exchange(buffer_, {}); }

void MsgPackWriter::WriteNil() {
    Pack(buffer_, [](auto& p) { p.pack_nil(); });
}

void MsgPackWriter::WriteBool(bool value) {
    Pack(buffer_, [&](auto& p) { value ? p.pack_true() : p.pack_false(); });
}

// pack_long_long takes the shortest form and sends non-negative values to the unsigned formats.
void MsgPackWriter::WriteInt(std::int64_t value) {
    Pack(buffer_, [&](auto& p) { p.pack_long_long(value); });
}

void MsgPackWriter::WriteUInt(std::uint64_t value) {
    Pack(buffer_, [&](auto& p) { p.pack_unsigned_long_long(value); });
}

// Always float32: the packer's pack_float would turn integral values such as 2.0f into integers.
void MsgPackWriter::WriteFloat(float value) {
    auto bits = std::bit_cast<std::uint32_t>(value);
    // Most significant byte first, whatever the host order: 1.0f has the bits 0x3f800000 and
    // becomes ca 3f 80 00 00.
    const std::uint8_t bytes[] = {0xca, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                                  static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    buffer_.insert(buffer_.end(), std::begin(bytes), std::end(bytes));
}

void MsgPackWriter::WriteDouble(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    buffer_.push_back(0xcb);
    for (int shift = 56; shift >= 0; shift -= 8) buffer_.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void MsgPackWriter::WriteString(std::string_view utf8) {
    std::uint32_t length = CheckedLength(utf8.size(), "utf8");
    Pack(buffer_, [&](auto& p) { p.pack_str(length).pack_str_body(utf8.data(), length); });
}

void MsgPackWriter::WriteBinary(std::span<const std::uint8_t> bytes) {
    std::uint32_t length = CheckedLength(bytes.size(), "bytes");
    Pack(buffer_, [&](auto& p) { p.pack_bin(length).pack_bin_body(reinterpret_cast<const char*>(bytes.data()), length); });
}

void MsgPackWriter::WriteArrayHeader(std::uint32_t count) {
    Pack(buffer_, [&](auto& p) { p.pack_array(count); });
}

void MsgPackWriter::WriteMapHeader(std::uint32_t count) {
    Pack(buffer_, [&](auto& p) { p.pack_map(count); });
}

} // namespace kv::platform
