// Reads MessagePack values from a byte buffer, one value at a time, for save records.
//
// Every read checks the bytes it needs: a truncated buffer, a value of another type, an integer that does not fit the
// requested type, or an array/map count larger than the bytes left (every element takes at least one byte) raises
// FormatException with the offset of the offending value, and leaves the position where it was. No read allocates
// more than the bytes it returns, so a hostile count cannot force a large allocation. Reading a record:
//
//     std::uint32_t n = reader.ReadArrayHeader();   // or ExpectArrayHeader(3)
//     auto id = reader.ReadInt32();
//     auto name = reader.TryReadNil() ? std::string() : reader.ReadString();
//     float opacity = reader.ReadFloat();
//
// The reader keeps a view of the buffer; the buffer must outlive it and the views it returns.
#pragma once

#include "common/Errors.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kv::platform {

enum class MsgPackType { Nil, Boolean, Integer, Float, String, Binary, Array, Map, Extension };

const char* MsgPackTypeName(MsgPackType type) noexcept;

class MsgPackReader {
public:
    explicit MsgPackReader(std::span<const std::uint8_t> data) noexcept : data_(data) {}

    std::size_t Position() const noexcept { return pos_; }
    std::size_t Remaining() const noexcept { return data_.size() - pos_; }
    bool IsAtEnd() const noexcept { return pos_ == data_.size(); }

    // The type of the next value, without consuming it.
    MsgPackType PeekType() const;

    // Consumes a nil and returns true, or returns false and consumes nothing.
    bool TryReadNil();
    void ReadNil();
    bool ReadBool();

    // Any integer format, range-checked against T.
    template <std::integral T>
    T ReadInteger();
    std::int32_t ReadInt32() { return ReadInteger<std::int32_t>(); }
    std::int64_t ReadInt64() { return ReadInteger<std::int64_t>(); }
    std::uint32_t ReadUInt32() { return ReadInteger<std::uint32_t>(); }
    std::uint64_t ReadUInt64() { return ReadInteger<std::uint64_t>(); }

    // A float32, or a float64 whose finite value fits a float.
    float ReadFloat();
    // A float32 or float64, widened to double.
    double ReadDouble();

    std::string ReadString() { return std::string(ReadStringView()); }
    // A view into the buffer.
    std::string_view ReadStringView();
    // A view into the buffer.
    std::span<const std::uint8_t> ReadBinary();

    // The element count; at most Remaining() after the header.
    std::uint32_t ReadArrayHeader();
    // Reads an array header and checks its count.
    void ExpectArrayHeader(std::uint32_t count);
    // The number of key/value pairs; twice it is at most Remaining() after the header.
    std::uint32_t ReadMapHeader();

    // Skips one value with everything nested in it.
    void Skip();

private:
    struct Header {
        MsgPackType Type;
        std::size_t Size;     // bytes of the header itself
        std::uint64_t Value;  // integer bits, element/pair count, or payload length
        bool Negative = false;
    };

    // Decodes the header of the value at `at` and checks that its payload or elements fit in the buffer.
    Header ReadHeader(std::size_t at) const;
    Header ReadHeaderOf(MsgPackType expected) const;
    [[noreturn]] void ThrowTruncated(std::size_t at, std::uint64_t needed) const;
    [[noreturn]] void ThrowType(std::size_t at, MsgPackType found, MsgPackType expected) const;
    [[noreturn]] void ThrowRange(std::size_t at, const Header& h, const char* typeName) const;
    template <std::integral T>
    static const char* IntegerName() noexcept;

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

template <std::integral T>
const char* MsgPackReader::IntegerName() noexcept {
    if constexpr (std::is_same_v<T, bool>) return "Boolean";
    else if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "SByte";
        else if constexpr (sizeof(T) == 2) return "Int16";
        else if constexpr (sizeof(T) == 4) return "Int32";
        else return "Int64";
    } else {
        if constexpr (sizeof(T) == 1) return "Byte";
        else if constexpr (sizeof(T) == 2) return "UInt16";
        else if constexpr (sizeof(T) == 4) return "UInt32";
        else return "UInt64";
    }
}

template <std::integral T>
T MsgPackReader::ReadInteger() {
    static_assert(!std::is_same_v<T, bool>, "use ReadBool");
    Header h = ReadHeaderOf(MsgPackType::Integer);
    T result;
    if (h.Negative) {
        auto value = static_cast<std::int64_t>(h.Value);
        if (!std::in_range<T>(value)) ThrowRange(pos_, h, IntegerName<T>());
        result = static_cast<T>(value);
    } else {
        if (!std::in_range<T>(h.Value)) ThrowRange(pos_, h, IntegerName<T>());
        result = static_cast<T>(h.Value);
    }
    pos_ += h.Size;
    return result;
}

} // namespace kv::platform
