// A font weight argument: a number, or one of the standard weights named by Normal, Medium and Heavy.
#pragma once

#include "script/primitives/BuiltInConstant.h"

#include <cstdint>

namespace kv::script {

class ConstantValue;

enum class StandardFontWeight : std::int32_t { Normal = 0, Medium = 1, Bold = 2 };

struct KvFontWeight {
    // True: Weight is a number; false: Weight is a StandardFontWeight.
    bool Numeric = false;
    std::int32_t Weight = 0;

    StandardFontWeight Standard() const noexcept { return static_cast<StandardFontWeight>(Weight); }

    // Normal -> Normal, Medium -> Medium, Heavy -> Bold; another constant raises
    // "Unexpected value of type StandardFontWeight.".
    static StandardFontWeight StandardFromConstant(BuiltInConstant constant);
    // Numeric: the number truncated toward zero (saturating; NaN gives 0); BuiltInConstant: a standard weight;
    // other types raise "Unexpected value of type KvFontWeight.".
    static KvFontWeight FromConstantValue(const ConstantValue& value);

    friend bool operator==(const KvFontWeight&, const KvFontWeight&) = default;
};

} // namespace kv::script
