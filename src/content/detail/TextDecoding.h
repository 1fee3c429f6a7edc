// Decoding of archive names and file-name lists from the mount encoding to UTF-8.
// Stand-in until the platform layer's encodings are available.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kv::content {

// A character set known to iconv, e.g. "CP932" (not "SHIFT_JIS", which maps 0x5C to the yen sign) or "UTF-8".
struct Encoding {
    std::string Charset = "CP932";
    bool operator==(const Encoding&) const = default;
};

// Decodes bytes to UTF-8; invalid sequences become U+FFFD.
std::string Decode(const Encoding& encoding, std::span<const std::uint8_t> bytes);

// Decodes text whose byte-order mark (UTF-8, UTF-16 or UTF-32), when present, overrides the given encoding.
std::string DecodeText(const Encoding& encoding, std::span<const std::uint8_t> bytes);

} // namespace kv::content
