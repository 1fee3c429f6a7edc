// A little-endian reader over archive bytes that never reads outside its span; running out of bytes is a format
// error of the archive being read.
#pragma once

#include "common/Errors.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace kv::content {

class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> bytes, const char* format) : bytes_(bytes), format_(format) {}

    std::uint64_t Position() const noexcept { return pos_; }
    std::uint64_t Remaining() const noexcept { return bytes_.size() - pos_; }

    void Seek(std::uint64_t position) {
        if (position > bytes_.size()) Fail("Seek past the end of the data");
        pos_ = position;
    }

    std::span<const std::uint8_t> ReadBytes(std::uint64_t count) {
        if (count > Remaining()) Fail("Unexpected end of data");
        auto out = bytes_.subspan(pos_, count);
        pos_ += count;
        return out;
    }

    void Skip(std::uint64_t count) { ReadBytes(count); }
    std::uint8_t ReadU8() { return ReadBytes(1)[0]; }
    std::uint32_t ReadU32() {
        auto b = ReadBytes(4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::uint64_t ReadU64() {
        std::uint64_t lo = ReadU32();
        std::uint64_t hi = ReadU32();
        return lo | hi << 32;
    }

    [[noreturn]] void Fail(const std::string& detail) const { throw ArchiveException(format_, detail); }

private:
    std::span<const std::uint8_t> bytes_;
    const char* format_;
    std::uint64_t pos_ = 0;
};

} // namespace kv::content
