// A script coordinate: an absolute or relative number, an alignment against the parent with an anchor, or Inherit.
#pragma once

#include "script/primitives/BuiltInConstant.h"

#include <cstdint>
#include <string>

namespace kv::script {

class ConstantValue;

enum class KvCoordinateKind : std::int32_t { Value = 0, Alignment = 1, Inherit = 2 };

enum class KvAlignment : std::int32_t { Left = 0, Top = 1, Right = 2, Bottom = 3, Center = 4 };

// 16 bytes: kind, anchor, the number or the alignment in one 32-bit field, relative flag.
class KvCoordinate {
public:
    // Inherit.
    constexpr KvCoordinate() noexcept = default;

    static KvCoordinate FromValue(float value, bool relative) noexcept;
    static KvCoordinate FromAlignment(KvAlignment alignment, float anchor) noexcept;
    static constexpr KvCoordinate Inherit() noexcept { return {}; }

    // Numeric: absolute value; DeltaNumeric: relative value; BuiltInConstant: FromConstant.
    // Other types raise an argument error "Cannot create a valid KvCoordinatefrom the provided ConstantValue.".
    static KvCoordinate FromConstantValue(const ConstantValue& value);
    // The alignment constants and Inherit; any other constant raises "Unexpected value." (parameter "constant").
    static KvCoordinate FromConstant(BuiltInConstant constant);

    KvCoordinateKind Kind() const noexcept { return kind_; }
    // The point of the item (fraction of its size) placed at an aligned position; 0 for other kinds.
    float Anchor() const noexcept { return anchor_; }
    // The number of a Value; 0 for other kinds.
    float Value() const noexcept;
    // The side of an Alignment; Left (0) for other kinds.
    KvAlignment Alignment() const noexcept;
    bool IsRelative() const noexcept { return relative_ != 0; }
    // The raw 32-bit field shared by the number and the alignment.
    std::uint32_t RawValueBits() const noexcept { return bits_; }

    // Field by field; numbers compare as floats.
    friend bool operator==(const KvCoordinate& a, const KvCoordinate& b) noexcept;
    std::int32_t GetHashCode() const noexcept;
    std::string ToString() const;

private:
    KvCoordinateKind kind_ = KvCoordinateKind::Inherit;
    float anchor_ = 0.0f;
    std::uint32_t bits_ = 0;
    std::uint8_t relative_ = 0;
};

static_assert(sizeof(KvCoordinate) == 16);

} // namespace kv::script
