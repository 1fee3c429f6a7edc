// A range of UTF-16 code units in a source text; every token, node and diagnostic carries one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv::script {

struct TextSpan {
    std::int32_t Start = 0;
    std::int32_t Length = 0;

    constexpr TextSpan() = default;
    constexpr TextSpan(std::int32_t start, std::int32_t length) : Start(start), Length(length) {}

    // Span from start (inclusive) to end (exclusive).
    static constexpr TextSpan FromBounds(std::int32_t start, std::int32_t end) { return {start, end - start}; }

    constexpr std::int32_t End() const { return Start + Length; }
    constexpr bool operator==(const TextSpan&) const = default;

    std::size_t Hash() const {
        auto h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(Start)) << 32 | static_cast<std::uint32_t>(Length);
        return std::hash<std::uint64_t>{}(h);
    }
    // "[Start..End)", for example [4..9).
    std::string ToString() const { return "[" + std::to_string(Start) + ".." + std::to_string(End()) + ")"; }
};

} // namespace kv::script

template <>
struct std::hash<kv::script::TextSpan> {
    std::size_t operator()(const kv::script::TextSpan& s) const noexcept { return s.Hash(); }
};
