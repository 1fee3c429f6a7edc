// The KVA archive layout: header and entry records, parsed from bytes without copying member data.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv::content {

// Turns raw name bytes into UTF-8 text in the mount encoding.
using NameDecoder = std::function<std::string(std::span<const std::uint8_t>)>;

namespace kva {

inline constexpr std::uint8_t Magic[7] = {'K', 'V', 'A', 0x01, 0x00, 0x00, 0x00};
inline constexpr std::uint64_t HeaderSize = 41;
inline constexpr std::uint8_t FileEntryType = 2;
// The per-byte step of the name scrambler: a format constant shared by every archive and by the tool that writes
// them. The scrambler hides names from casual view; it protects nothing.
inline constexpr std::uint8_t NameStep = 0x2F;

struct Member {
    std::int32_t Offset = 0;
    std::int32_t Size = 0;
};

struct Table {
    std::unordered_map<std::string, Member> Members;
    std::int32_t EntryTableSize = 0;
};

// The byte a scrambled name byte adds for its place and its record; (stored - Bias) is the plain byte.
std::uint8_t NameBias(std::int32_t key1, std::int32_t key2, std::uint32_t entryIndex, std::uint32_t byteIndex);

// No value when the magic differs; ArchiveException("KVA", ...) when the header or a record is refused.
std::optional<Table> Parse(std::span<const std::uint8_t> bytes, const NameDecoder& decodeName);

} // namespace kva
} // namespace kv::content
