// Width or height arguments (a number or Auto) and numbers that may be relative to a current value.
#pragma once

#include "script/primitives/BuiltInConstant.h"

#include <cstdint>
#include <optional>

namespace kv::script {

class ConstantValue;

enum class KvDimensionVariant : std::int32_t { Auto = 0, Value = 1 };

struct KvDimension {
    KvDimensionVariant Variant = KvDimensionVariant::Auto;
    std::optional<float> Value;

    // Numeric: Value with the number; the constant Auto: Auto; another constant raises "Unexpected value."
    // (parameter "constant"); no value for other types (the caller reports them).
    static std::optional<KvDimension> TryFromConstantValue(const ConstantValue& value);

    friend bool operator==(const KvDimension&, const KvDimension&) = default;
};

struct KvDeltaNumber {
    float Value = 0.0f;
    bool Relative = false;

    // Numeric: absolute; DeltaNumeric: relative; no value for other types.
    static std::optional<KvDeltaNumber> TryFromConstantValue(const ConstantValue& value) noexcept;

    friend bool operator==(const KvDeltaNumber&, const KvDeltaNumber&) = default;
};

} // namespace kv::script
