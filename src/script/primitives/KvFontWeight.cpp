/*
 * Turns a numeric or named font weight argument into one integer plus a flag that says how to read
 * it.
 */
#include "script/primitives/KvFontWeight.h"

#include "common/Checked.h"
#include "common/ThrowHelper.h"
#include "script/primitives/ConstantValue.h"

namespace kv::script {

StandardFontWeight KvFontWeight::StandardFromConstant(BuiltInConstant constant) {
    switch (constant) {
    case BuiltInConstant::Normal: return StandardFontWeight::Normal;
    case BuiltInConstant::Medium: return StandardFontWeight::Medium;
    case BuiltInConstant::Heavy: return StandardFontWeight::Bold;
    default: ThrowHelper::UnexpectedValue(StandardFontWeight{});
    }
}

KvFontWeight KvFontWeight::FromConstantValue(const ConstantValue& value) {
    switch (value.Type()) {
    // The flag matters because the ranges overlap: the number 2 and the constant Heavy both store
    // Weight 2, and just Numeric tells them apart.
    case BuiltInType::Numeric: return {true, SaturatingTruncate<std::int32_t>(value.NumericValue())};
    case BuiltInType::BuiltInConstant:
        // StandardFromConstant throws for an unsuitable constant, so no half-filled result is
        // returned.
        return {false, static_cast<std::int32_t>(StandardFromConstant(value.ConstantCode()))};
    default: ThrowHelper::UnexpectedValue(KvFontWeight{});
    }
}

} // namespace kv::script
