// The AFS archive layout: member table and fixed-width name records, parsed from the archive's own byte range.
#pragma once

#include "content/KvaFormat.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::content::afs {

inline constexpr std::uint8_t Magic[4] = {'A', 'F', 'S', 0x00};
inline constexpr std::uint64_t NameFieldSize = 32;
inline constexpr std::uint64_t NameRecordSize = 48;

struct Member {
    std::uint32_t Offset = 0; // from the archive's start
    std::uint32_t Size = 0;
};

struct Table {
    std::vector<Member> Members;
    std::unordered_map<std::string, std::uint32_t> Names; // lower-case name -> member index
};

// `bytes` is the archive's whole range (a nested archive's holder member). No value when the magic differs;
// ArchiveException("AFS", ...) when a count, offset or size does not fit the range.
std::optional<Table> Parse(std::span<const std::uint8_t> bytes, const NameDecoder& decodeName);

} // namespace kv::content::afs
