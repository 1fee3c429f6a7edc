// Lower-casing of content paths, archive member names and script file names. Archive lookups are by the lower-cased
// path, so every caller must lower-case the same way.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Simple (one-to-one) Unicode lower-case mapping of UTF-8 text; ASCII needs no locale, other letters (full-width
// Latin, Greek, Cyrillic as they appear in Shift-JIS names) use the C.UTF-8 character tables.
std::string ToLower(std::string_view utf8);

} // namespace kv
