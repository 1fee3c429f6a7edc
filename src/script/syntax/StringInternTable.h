// Gives every identifier one shared string. A per-instance local cache sits in front of one process-wide table that
// several compilations read and write at once without a lock: entries are immutable, published through atomic
// pointers and never freed (syntax trees keep pointing at evicted ones).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::script {

// 32-bit FNV-1a over UTF-16 code units.
constexpr std::uint32_t IdentifierHash(std::u16string_view text) {
    std::uint32_t h = 2166136261u;
    for (char16_t c : text) {
        h ^= static_cast<std::uint16_t>(c);
        h *= 16777619u;
    }
    return h;
}

class StringInternTable {
public:
    static constexpr std::size_t LocalSize = 1024;
    static constexpr std::size_t SharedSize = 4096;
    static constexpr int ProbeCount = 16;

    // The eviction counter starts from the millisecond tick count.
    StringInternTable();
    explicit StringInternTable(std::uint32_t evictionSeed);
    StringInternTable(const StringInternTable&) = delete;
    StringInternTable& operator=(const StringInternTable&) = delete;

    // The shared string equal to the characters. The view stays valid for the life of the process.
    std::u16string_view Intern(std::u16string_view characters);

    struct Entry;

private:
    std::array<const Entry*, LocalSize> local_{};
    std::uint32_t counter_;
};

} // namespace kv::script
