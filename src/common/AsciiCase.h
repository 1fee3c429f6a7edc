// ASCII-only case folding, for names compared without regard to ASCII case (constants, markup tags, file patterns,
// module names). Other characters compare as they are; content paths fold all letters (LowerCase.h).
#pragma once

#include <string>
#include <string_view>

namespace kv {

template <class Char>
constexpr Char AsciiLower(Char c) noexcept {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <class Char>
constexpr bool EqualsIgnoreAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept {
    return EqualsIgnoreAsciiCase<char>(a, b);
}
constexpr bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
    return EqualsIgnoreAsciiCase<char16_t>(a, b);
}

inline std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = AsciiLower(c);
    return out;
}
inline std::u16string ToLowerAscii(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) c = AsciiLower(c);
    return out;
}

} // namespace kv
