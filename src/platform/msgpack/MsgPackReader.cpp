/*
 * Reads MessagePack values one after another from a byte span without copying payloads. ReadHeader
 * decodes the tag at an offset and checks that the header and any payload fit in the data; the
 * typed reads go through ReadHeaderOf, which also checks the type, and then advance pos_. A read
 * that throws leaves pos_ where it was, so it still points at the value that failed. Arrays and
 * maps are entered by reading their header, after which the caller reads the elements, while Skip
 * passes over a whole value with everything nested in it.
 */
#include "platform/msgpack/MsgPackReader.h"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace kv::platform {

const char* MsgPackTypeName(MsgPackType type) noexcept {
    switch (type) {
    case MsgPackType::Nil: return "nil";
    case MsgPackType::Boolean: return "boolean";
    case MsgPackType::Integer: return "integer";
    case MsgPackType::Float: return "float";
    case MsgPackType::String: return "string";
    case MsgPackType::Binary: return "binary";
    case MsgPackType::Array: return "array";
    case MsgPackType::Map: return "map";
    case MsgPackType::Extension: return "extension";
    }
    return "unknown";
}

// The needed count starts at the tag byte: a 5-byte string with one header byte needs 6, and with
// two of its characters present 3 remain.
void MsgPackReader::ThrowTruncated(std::size_t at, std::uint64_t needed) const {
    throw FormatException(fmt::format("MessagePack data is truncated: the value at offset {} needs {} bytes, {} remain.",
                                      at, needed, data_.size() - at));
}

void MsgPackReader::ThrowType(std::size_t at, MsgPackType found, MsgPackType expected) const {
    throw FormatException(fmt::format("MessagePack value at offset {} is {} {}, expected {} {}.", at,
                                      found == MsgPackType::Integer || found == MsgPackType::Array ? "an" : "a",
                                      MsgPackTypeName(found),
                                      expected == MsgPackType::Integer || expected == MsgPackType::Array ? "an" : "a",
                                      MsgPackTypeName(expected)));
}

// Value keeps a negative integer as its 64-bit two's complement pattern, so it must be cast back
// to print as -1 and not as 18446744073709551615.
void MsgPackReader::ThrowRange(std::size_t at, const Header& h, const char* typeName) const {
    std::string value = h.Negative ? std::to_string(static_cast<std::int64_t>(h.Value)) : std::to_string(h.Value);
    throw FormatException(fmt::format("MessagePack integer {} at offset {} does not fit in {}.", value, at, typeName));
}

// Decodes the header at an offset without moving pos_. Size is the number of header bytes and
// Value is the integer, the raw float bits, the payload length or the element count, depending on
// Type. The offset must not be past the end, or the subtraction below would wrap.
MsgPackReader::Header MsgPackReader::ReadHeader(std::size_t at) const {
    const std::size_t left = data_.size() - at;
    if (left == 0) ThrowTruncated(at, 1);
    const std::uint8_t* p = data_.data() + at;
    const std::uint8_t tag = p[0];

    // Big-endian unsigned of `width` bytes after the tag byte.
    auto field = [&](std::size_t width) -> std::uint64_t {
        if (left < 1 + width) ThrowTruncated(at, 1 + width);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v = (v << 8) | p[1 + i];
        return v;
    };
    // A value whose payload of `length` bytes follows a header of `size` bytes.
    auto payload = [&](MsgPackType type, std::size_t size, std::uint64_t length) -> Header {
        // The header is tested first so that left - size cannot wrap, and the length is compared
        // with what is left rather than added to an offset.
        if (left < size || length > left - size) ThrowTruncated(at, size + length);
        return {type, size, length};
    };
    // A container whose `count` elements (each at least one byte) follow a header of `size` bytes.
    auto container = [&](MsgPackType type, std::size_t size, std::uint64_t count) -> Header {
        // A count has at most 32 bits, so doubling it for keys and values cannot overflow. The
        // test stops a false count before a caller can act on it: a 5-byte message claiming
        // 4294967295 elements is refused because 0 bytes remain.
        std::uint64_t minimum = type == MsgPackType::Map ? count * 2 : count;
        if (left < size) ThrowTruncated(at, size);
        if (minimum > left - size)
            throw FormatException(fmt::format("MessagePack {} at offset {} claims {} {} but only {} bytes remain.",
                                              MsgPackTypeName(type), at, count,
                                              type == MsgPackType::Map ? "pairs" : "elements", left - size));
        return {type, size, count};
    };
    // The narrow cast restores the sign before widening: 0xD0 0xFE gives 254, then -2 as int8_t,
    // stored as 0xFFFFFFFFFFFFFFFE with Negative set.
    auto signedField = [&](std::size_t width) -> Header {
        std::uint64_t bits = field(width);
        std::int64_t v;
        switch (width) {
        case 1: v = static_cast<std::int8_t>(bits); break;
        case 2: v = static_cast<std::int16_t>(bits); break;
        case 4: v = static_cast<std::int32_t>(bits); break;
        default: v = static_cast<std::int64_t>(bits); break;
        }
        return {MsgPackType::Integer, 1 + width, static_cast<std::uint64_t>(v), v < 0};
    };

    // The two integer ranges at the ends go first, so the tests after them need only an upper
    // bound. 0x93 is above 0x8f and within 0x9f, so it is an array of 0x93 & 0x0f = 3 elements.
    if (tag <= 0x7f) return {MsgPackType::Integer, 1, tag};
    // The tag itself is the value as a signed byte: 0xff is -1 and 0xe0 is -32.
    if (tag >= 0xe0) return {MsgPackType::Integer, 1, static_cast<std::uint64_t>(std::int64_t{static_cast<std::int8_t>(tag)}), true};
    if (tag <= 0x8f) return container(MsgPackType::Map, 1, tag & 0x0fu);
    if (tag <= 0x9f) return container(MsgPackType::Array, 1, tag & 0x0fu);
    if (tag <= 0xbf) return payload(MsgPackType::String, 1, tag & 0x1fu);
    switch (tag) {
    case 0xc0: return {MsgPackType::Nil, 1, 0};
    case 0xc2: return {MsgPackType::Boolean, 1, 0};
    case 0xc3: return {MsgPackType::Boolean, 1, 1};
    case 0xc4: return payload(MsgPackType::Binary, 2, field(1));
    case 0xc5: return payload(MsgPackType::Binary, 3, field(2));
    case 0xc6: return payload(MsgPackType::Binary, 5, field(4));
    // Extensions: the length, a type byte, then the data; Size covers the type byte.
    case 0xc7: return payload(MsgPackType::Extension, 3, field(1));
    case 0xc8: return payload(MsgPackType::Extension, 4, field(2));
    case 0xc9: return payload(MsgPackType::Extension, 6, field(4));
    // Floats stay as raw bits here; Size 5 or 9 later tells the readers which width to convert.
    case 0xca: return {MsgPackType::Float, 5, field(4)};
    case 0xcb: return {MsgPackType::Float, 9, field(8)};
    case 0xcc: return {MsgPackType::Integer, 2, field(1)};
    case 0xcd: return {MsgPackType::Integer, 3, field(2)};
    case 0xce: return {MsgPackType::Integer, 5, field(4)};
    case 0xcf: return {MsgPackType::Integer, 9, field(8)};
    case 0xd0: return signedField(1);
    case 0xd1: return signedField(2);
    case 0xd2: return signedField(4);
    case 0xd3: return signedField(8);
    // The length is fixed by the tag, so the header is just the tag and the type byte: 0xd6 spans
    // 2 + 4 = 6 bytes.
    case 0xd4: return payload(MsgPackType::Extension, 2, 1);
    case 0xd5: return payload(MsgPackType::Extension, 2, 2);
    case 0xd6: return payload(MsgPackType::Extension, 2, 4);
    case 0xd7: return payload(MsgPackType::Extension, 2, 8);
    case 0xd8: return payload(MsgPackType::Extension, 2, 16);
    case 0xd9: return payload(MsgPackType::String, 2, field(1));
    case 0xda: return payload(MsgPackType::String, 3, field(2));
    case 0xdb: return payload(MsgPackType::String, 5, field(4));
    case 0xdc: return container(MsgPackType::Array, 3, field(2));
    case 0xdd: return container(MsgPackType::Array, 5, field(4));
    case 0xde: return container(MsgPackType::Map, 3, field(2));
    case 0xdf: return container(MsgPackType::Map, 5, field(4));
    // Only 0xc1 gets here; the other tags are handled above.
    default: break;
    }
    throw FormatException(fmt::format("MessagePack data has the invalid byte 0x{:02X} at offset {}.", tag, at));
}

// Leaves pos_ alone so that callers can finish their own checks before they advance.
MsgPackReader::Header MsgPackReader::ReadHeaderOf(MsgPackType expected) const {
    Header h = ReadHeader(pos_);
    if (h.Type != expected) ThrowType(pos_, h.Type, expected);
    return h;
}

// Throws at the end of the data or on a malformed header, since it runs the same checks as a read.
MsgPackType MsgPackReader::PeekType() const { return ReadHeader(pos_).Type; }

// Returns false without throwing at the end of the data as well as for another type, so the caller
// can go on to read the value itself.
bool MsgPackReader::TryReadNil() {
    if (pos_ < data_.size() && data_[pos_] == 0xc0) {
        ++pos_;
        return true;
    }
    return false;
}

void MsgPackReader::ReadNil() { pos_ += ReadHeaderOf(MsgPackType::Nil).Size; }

bool MsgPackReader::ReadBool() {
    Header h = ReadHeaderOf(MsgPackType::Boolean);
    pos_ += h.Size;
    return h.Value != 0;
}

// Accepts both float widths but no integers. Size 5 is the tag plus 4 bytes, and widening such a
// value to double is exact.
double MsgPackReader::ReadDouble() {
    Header h = ReadHeaderOf(MsgPackType::Float);
    const double result = h.Size == 5 ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(h.Value)))
                                      : std::bit_cast<double>(h.Value);
    pos_ += h.Size;
    return result;
}

float MsgPackReader::ReadFloat() {
    Header h = ReadHeaderOf(MsgPackType::Float);
    float result;
    if (h.Size == 5) {
        result = std::bit_cast<float>(static_cast<std::uint32_t>(h.Value));
    } else {
        auto d = std::bit_cast<double>(h.Value);
        // Infinity and NaN pass through, as float can hold them. A finite value such as 1e300 is
        // refused, while one within range may be rounded.
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            throw FormatException(fmt::format("MessagePack float {} at offset {} does not fit in Single.", d, pos_));
        result = static_cast<float>(d);
    }
    pos_ += h.Size;
    return result;
}

// The view points into the reader's data and lives no longer than that data. ReadHeader has
// already checked the length: for A3 61 62 63, Size is 1 and Value is 3, so the view covers 3
// bytes and pos_ moves by 4.
std::string_view MsgPackReader::ReadStringView() {
    Header h = ReadHeaderOf(MsgPackType::String);
    std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_ + h.Size), static_cast<std::size_t>(h.Value));
    pos_ += h.Size + static_cast<std::size_t>(h.Value);
    return s;
}

// Like ReadStringView, this returns a view of the data and not a copy.
std::span<const std::uint8_t> MsgPackReader::ReadBinary() {
    Header h = ReadHeaderOf(MsgPackType::Binary);
    auto bytes = data_.subspan(pos_ + h.Size, static_cast<std::size_t>(h.Value));
    pos_ += h.Size + static_cast<std::size_t>(h.Value);
    return bytes;
}

// Moves past the header only, leaving pos_ at the first element. Counts come from fields of at
// most 32 bits, so the cast keeps them whole.
std::uint32_t MsgPackReader::ReadArrayHeader() {
    Header h = ReadHeaderOf(MsgPackType::Array);
    pos_ += h.Size;
    return static_cast<std::uint32_t>(h.Value);
}

void MsgPackReader::ExpectArrayHeader(std::uint32_t count) {
    Header h = ReadHeaderOf(MsgPackType::Array);
    // Checked before pos_ moves, so the message gives the array's own offset.
    if (h.Value != count)
        throw FormatException(
            fmt::format("MessagePack array at offset {} has {} elements, expected {}.", pos_, h.Value, count));
    pos_ += h.Size;
}

// The result counts pairs, so the caller has twice as many values to read.
std::uint32_t MsgPackReader::ReadMapHeader() {
    Header h = ReadHeaderOf(MsgPackType::Map);
    pos_ += h.Size;
    return static_cast<std::uint32_t>(h.Value);
}

void MsgPackReader::Skip() {
    // Iterative, so deep nesting cannot exhaust the stack; the position moves only when the whole value is there.
    std::size_t at = pos_;
    // Counts the values still to be passed. For 92 01 92 02 03 it goes 1, 2, 1, 2, 1, 0 as the
    // headers are read, and the offset ends at 5.
    std::uint64_t pending = 1;
    while (pending > 0) {
        Header h = ReadHeader(at);
        --pending;
        at += h.Size;
        switch (h.Type) {
        case MsgPackType::Array: pending += h.Value; break;
        case MsgPackType::Map: pending += h.Value * 2; break;
        case MsgPackType::String:
        case MsgPackType::Binary:
        // Payload bytes are jumped over, whereas containers only add to pending and have their
        // elements visited in turn.
        case MsgPackType::Extension: at += static_cast<std::size_t>(h.Value); break;
        default: break;
        }
    }
    pos_ = at;
}

} // namespace kv::platform
