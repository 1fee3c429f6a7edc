// Hex text <-> bytes for golden-byte tests; spaces and '|' in the text are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script::test {

// Pairs digits across separators, so "6 1" gives the byte 0x61 just as "61" does. Newlines are
// skipped as well, and any other character throws.
inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    // Holds the first digit of a pair. -1 means that none is waiting, since 0 is itself a valid
    // digit.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c == ' ' || c == '|' || c == '\n') continue;
        else throw std::invalid_argument("bad hex");
        if (high < 0) high = v;
        else { out.push_back(static_cast<std::uint8_t>(high * 16 + v)); high = -1; }
    }
    return out;
}

// Upper-case digits with one space between bytes and none at the ends, so the result can be
// compared exactly with golden text.
inline std::string ToHex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// "ab" -> "61 62" for writing string bytes in goldens.
inline std::string Ascii(std::string_view s) {
    return ToHex(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

} // namespace kv::script::test
