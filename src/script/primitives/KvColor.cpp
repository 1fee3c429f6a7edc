/*
 * Turns numbers, texts and named constants into colors. TryFromConstantValue picks the conversion
 * by the value's type tag, and a text is tried as hexadecimal before it is tried as a constant's
 * name.
 */
#include "script/primitives/KvColor.h"

#include "common/Checked.h"
#include "common/Errors.h"
#include "script/primitives/ConstantValue.h"

#include <string>

namespace kv::script {

namespace {

constexpr bool IsWhiteSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A 32-bit hexadecimal number with optional surrounding white space; no sign, no "0x".
std::optional<std::uint32_t> ParseHex(std::string_view text) noexcept {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    // A lone "#" or blank text is not read as 0; FromText goes on to the constant names.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(d);
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // Leading zeros do not count against the limit.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

KvColor KvColor::FromNumber(float value) noexcept {
    // Through 64 bits so that negative and large numbers keep their low 24 bits.
    auto i = SaturatingTruncate<std::int64_t>(value);
    // -1 keeps 0xFFFFFF, and 16777216 (0x1000000) wraps to 0.
    return FromRgb(static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) & 0xFFFFFFu));
}

KvColor KvColor::FromText(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    if (auto rgb = ParseHex(digits)) return FromRgb(*rgb);
    // Looks up the whole text, not the digits, so a leading '#' is still part of the name being
    // searched. There is no three-digit shorthand either: "#F00" was already taken above as the
    // number 0xF00.
    if (auto constant = TryParseBuiltInConstant(text)) return FromConstant(*constant);
    throw ArgumentException("Unexpected value.", std::string(text));
}

KvColor KvColor::FromConstant(BuiltInConstant constant) {
    switch (constant) {
    case BuiltInConstant::Black: return {0, 0, 0};
    case BuiltInConstant::White:
    case BuiltInConstant::Whited: return {255, 255, 255};
    case BuiltInConstant::Gray: return {128, 128, 128};
    case BuiltInConstant::Red: return {255, 0, 0};
    case BuiltInConstant::Green: return {0, 128, 0};
    case BuiltInConstant::Blue: return {0, 0, 255};
    default: throw ArgumentException("Unexpected value.", "constant");
    }
}

// An empty result means only that the type cannot hold a color. A String or constant that names no
// color raises an argument error instead, so callers must expect both outcomes.
std::optional<KvColor> KvColor::TryFromConstantValue(const ConstantValue& value) {
    switch (value.Type()) {
    case BuiltInType::Numeric: return FromNumber(value.NumericValue());
    case BuiltInType::String: return FromText(value.Text());
    case BuiltInType::BuiltInConstant: return FromConstant(value.ConstantCode());
    default: return std::nullopt;
    }
}

} // namespace kv::script
