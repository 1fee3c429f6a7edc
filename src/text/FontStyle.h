// The style of a loaded font face, as flags: regular, italic, bold.
#pragma once

#include <cstdint>
#include <string>

namespace kv::text {

enum class FontStyle : std::int32_t {
    None = 0,
    Regular = 1,
    Italic = 2,
    Bold = 4,
};

constexpr FontStyle operator|(FontStyle a, FontStyle b) noexcept {
    return static_cast<FontStyle>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr FontStyle operator&(FontStyle a, FontStyle b) noexcept {
    return static_cast<FontStyle>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
constexpr bool HasFlag(FontStyle value, FontStyle flag) noexcept { return (value & flag) == flag; }

// The style a face's FreeType style flags describe: italic and bold as found, Regular when neither is set.
constexpr FontStyle FontStyleFromFaceFlags(bool italic, bool bold) noexcept {
    if (!italic && !bold) return FontStyle::Regular;
    FontStyle style = FontStyle::None;
    if (italic) style = style | FontStyle::Italic;
    if (bold) style = style | FontStyle::Bold;
    return style;
}

// The flag names joined by ", " ("Italic, Bold"), "None" for 0, the number when other bits are set.
std::string ToString(FontStyle style);

} // namespace kv::text
