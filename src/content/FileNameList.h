// The file-name list of an AFS archive: a count on the first line, then "name,index" lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv::content {

// Parses decoded list text into lower-case name -> member index; a later equal name replaces the earlier one.
// Any malformed line throws ArchiveException("AFS", "Malformed INI file.").
std::unordered_map<std::string, std::int32_t> ParseFileNameList(std::string_view text);

} // namespace kv::content
