// An RGB colour argument: a number 0xRRGGBB, a hexadecimal text with or without '#', or a colour constant.
#pragma once

#include "script/primitives/BuiltInConstant.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::script {

class ConstantValue;

struct KvColor {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;

    // The low 24 bits of the packed value, as 0xRRGGBB.
    static constexpr KvColor FromRgb(std::uint32_t rgb) noexcept {
        return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
    }
    constexpr std::uint32_t ToRgb() const noexcept {
        return static_cast<std::uint32_t>(R) << 16 | static_cast<std::uint32_t>(G) << 8 | B;
    }

    // The number truncated toward zero, keeping its low 24 bits (NaN gives black, infinities saturate).
    static KvColor FromNumber(float value) noexcept;
    // Hexadecimal after an optional '#' (white space around it allowed), else a colour constant's name in any case.
    // A text that is neither raises "Unexpected value." whose parameter name is the text.
    static KvColor FromText(std::string_view text);
    // Black, White, Whited, Gray, Red, Green, Blue; any other constant raises "Unexpected value." (parameter "constant").
    static KvColor FromConstant(BuiltInConstant constant);
    // Numeric, String or BuiltInConstant as above; no value for other types (the caller reports them).
    static std::optional<KvColor> TryFromConstantValue(const ConstantValue& value);

    friend bool operator==(const KvColor&, const KvColor&) = default;
};

} // namespace kv::script
