// UTF-8 and UTF-16 conversions. Invalid sequences (lone surrogates, bad or overlong bytes) become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

std::u16string Utf8ToUtf16(std::string_view utf8);
// Writes the UTF-16 form of `utf8` at `out` (room for utf8.size() units is enough) and returns the end.
char16_t* Utf8ToUtf16(std::string_view utf8, char16_t* out);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of one code point (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);
// Appends the UTF-16 form of one code point (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf16(std::u16string& out, char32_t codePoint);

// Decodes one code point at `pos` and advances it; a bad sequence yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
// Decodes one code point at `pos` and advances it; an unpaired surrogate yields U+FFFD and consumes one unit.
char32_t DecodeUtf16(std::u16string_view text, std::size_t& pos);

} // namespace kv
