/*
 * Converts constant values to dimensions and to possibly relative numbers, returning no value for
 * a type it doesn't accept.
 */
#include "script/primitives/KvDimension.h"

#include "common/Errors.h"
#include "script/primitives/ConstantValue.h"

namespace kv::script {

std::optional<KvDimension> KvDimension::TryFromConstantValue(const ConstantValue& value) {
    switch (value.Type()) {
    case BuiltInType::Numeric: return KvDimension{KvDimensionVariant::Value, value.NumericValue()};
    case BuiltInType::BuiltInConstant:
        if (value.ConstantCode() == BuiltInConstant::Auto) return KvDimension{KvDimensionVariant::Auto, std::nullopt};
        // A wrong constant throws, while a wrong type gives no value, so callers have two failures
        // to handle.
        throw ArgumentException("Unexpected value.", "constant");
    default: return std::nullopt;
    }
}

std::optional<KvDeltaNumber> KvDeltaNumber::TryFromConstantValue(const ConstantValue& value) noexcept {
    switch (value.Type()) {
    case BuiltInType::Numeric: return KvDeltaNumber{value.NumericValue(), false};
    // The number is kept as it is; only the flag tells an offset from an absolute value.
    case BuiltInType::DeltaNumeric: return KvDeltaNumber{value.NumericValue(), true};
    default: return std::nullopt;
    }
}

} // namespace kv::script
