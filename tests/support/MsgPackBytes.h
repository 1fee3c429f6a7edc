// Bytes of MessagePack records for golden-byte and round-trip tests.
#pragma once

#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace kv::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What `write` writes.
template <typename F>
Bytes WrittenBy(F&& write) {
    platform::MsgPackWriter w;
    write(w);
    return w.TakeBuffer();
}

// What the record's own Write writes.
template <typename R>
Bytes Written(const R& record) {
    return WrittenBy([&](platform::MsgPackWriter& w) { record.Write(w); });
}

// The record read back with its own Read, which must use every byte.
template <typename R>
R ReadBack(const Bytes& bytes) {
    platform::MsgPackReader r(bytes);
    R record = R::Read(r);
    EXPECT_TRUE(r.IsAtEnd());
    return record;
}

// Lower-case hex bytes separated by spaces, as "92 02 a2 61 62".
inline std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (auto b : bytes) {
        static const char digits[] = "0123456789abcdef";
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

} // namespace kv::testing
