// The tag of a script value. The numbering is stored in compiled modules and saves.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::script {

enum class BuiltInType : std::uint8_t {
    Uninitialized = 0,
    Null = 1,
    Numeric = 2,
    DeltaNumeric = 3,
    Boolean = 4,
    String = 5,
    BuiltInConstant = 6,
    BezierCurve = 7,
};

// The tag's name as error texts show it ("Numeric"); "Unknown" for a byte outside the enumeration.
constexpr std::string_view BuiltInTypeName(BuiltInType type) noexcept {
    switch (type) {
    case BuiltInType::Uninitialized: return "Uninitialized";
    case BuiltInType::Null: return "Null";
    case BuiltInType::Numeric: return "Numeric";
    case BuiltInType::DeltaNumeric: return "DeltaNumeric";
    case BuiltInType::Boolean: return "Boolean";
    case BuiltInType::String: return "String";
    case BuiltInType::BuiltInConstant: return "BuiltInConstant";
    case BuiltInType::BezierCurve: return "BezierCurve";
    }
    return "Unknown";
}

} // namespace kv::script
