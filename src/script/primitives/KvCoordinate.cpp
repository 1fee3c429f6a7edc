/*
 * Builds script coordinates from constant values and gives them equality, a hash and a text form.
 * The number and the alignment share one 32-bit field, so the kind decides how that field is read
 * back. FromConstantValue picks a factory by the argument's type and passes constants on to
 * FromConstant, which chooses a side and an anchor. Equality and the hash read the same fields
 * under the same kind test, so a change to one must be made in the other.
 */
#include "script/primitives/KvCoordinate.h"

#include "common/Errors.h"
#include "common/FloatText.h"
#include "script/primitives/ConstantValue.h"
#include "script/primitives/HashCombine.h"

#include <bit>

namespace kv::script {

KvCoordinate KvCoordinate::FromValue(float value, bool relative) noexcept {
    KvCoordinate c;
    c.kind_ = KvCoordinateKind::Value;
    // The exact bit pattern is stored, not a converted integer: 1.0f becomes 0x3F800000, and
    // Value() casts it back without loss.
    c.bits_ = std::bit_cast<std::uint32_t>(value);
    c.relative_ = relative ? 1 : 0;
    return c;
}

KvCoordinate KvCoordinate::FromAlignment(KvAlignment alignment, float anchor) noexcept {
    KvCoordinate c;
    c.kind_ = KvCoordinateKind::Alignment;
    c.anchor_ = anchor;
    c.bits_ = static_cast<std::uint32_t>(alignment);
    return c;
}

KvCoordinate KvCoordinate::FromConstantValue(const ConstantValue& value) {
    switch (value.Type()) {
    case BuiltInType::Numeric: return FromValue(value.NumericValue(), false);
    case BuiltInType::DeltaNumeric: return FromValue(value.NumericValue(), true);
    case BuiltInType::BuiltInConstant: return FromConstant(value.ConstantCode());
    default: throw ArgumentException("Cannot create a valid KvCoordinatefrom the provided ConstantValue.");
    }
}

// The anchor is counted from the item's left or top. InLeft (0) puts the item's left edge on the
// parent's left side, so the item lies inside; OutLeft (1) puts its right edge there, so it lies
// outside. Right and Bottom therefore run the other way: InRight is 1 and OutRight 0. A plain side
// name means the Out form.
KvCoordinate KvCoordinate::FromConstant(BuiltInConstant constant) {
    using C = BuiltInConstant;
    using A = KvAlignment;
    switch (constant) {
    case C::Center:
    case C::Middle: return FromAlignment(A::Center, 0.5f);
    case C::InLeft: return FromAlignment(A::Left, 0.0f);
    case C::OnLeft: return FromAlignment(A::Left, 0.5f);
    case C::OutLeft:
    case C::Left: return FromAlignment(A::Left, 1.0f);
    case C::InTop: return FromAlignment(A::Top, 0.0f);
    case C::OnTop: return FromAlignment(A::Top, 0.5f);
    case C::OutTop:
    case C::Top: return FromAlignment(A::Top, 1.0f);
    case C::InRight: return FromAlignment(A::Right, 1.0f);
    case C::OnRight: return FromAlignment(A::Right, 0.5f);
    case C::OutRight:
    case C::Right: return FromAlignment(A::Right, 0.0f);
    case C::InBottom: return FromAlignment(A::Bottom, 1.0f);
    case C::OnBottom: return FromAlignment(A::Bottom, 0.5f);
    case C::OutBottom:
    case C::Bottom: return FromAlignment(A::Bottom, 0.0f);
    case C::Inherit: return Inherit();
    default: throw ArgumentException("Unexpected value.", "constant");
    }
}

float KvCoordinate::Value() const noexcept {
    // Without the kind test an alignment code would be read as a float; Bottom (3) would come out
    // as a tiny non-zero number.
    return kind_ == KvCoordinateKind::Value ? std::bit_cast<float>(bits_) : 0.0f;
}

KvAlignment KvCoordinate::Alignment() const noexcept {
    return kind_ == KvCoordinateKind::Alignment ? static_cast<KvAlignment>(bits_) : KvAlignment::Left;
}

bool operator==(const KvCoordinate& a, const KvCoordinate& b) noexcept {
    if (a.kind_ != b.kind_ || a.anchor_ != b.anchor_ || a.relative_ != b.relative_) return false;
    // Comparing floats rather than bits makes 0 and -0 equal, and makes a NaN coordinate unequal
    // even to itself.
    if (a.kind_ == KvCoordinateKind::Value) return a.Value() == b.Value();
    return a.bits_ == b.bits_;
}

std::int32_t KvCoordinate::GetHashCode() const noexcept {
    std::uint32_t h = detail::HashMix(0, static_cast<std::uint32_t>(kind_));
    h = detail::HashMix(h, detail::HashFloat(anchor_));
    h = detail::HashMix(h, kind_ == KvCoordinateKind::Value ? detail::HashFloat(Value()) : bits_);
    h = detail::HashMix(h, relative_);
    return static_cast<std::int32_t>(h);
}

namespace {

const char* AlignmentName(KvAlignment a) {
    switch (a) {
    case KvAlignment::Left: return "Left";
    case KvAlignment::Top: return "Top";
    case KvAlignment::Right: return "Right";
    case KvAlignment::Bottom: return "Bottom";
    case KvAlignment::Center: return "Center";
    }
    // Reached only by a value outside the enumeration, which FromAlignment stores unchecked.
    return "Unknown";
}

} // namespace

std::string KvCoordinate::ToString() const {
    switch (kind_) {
    case KvCoordinateKind::Value:
        return "KvCoordinate { Kind = Value, Value = " + FloatText(Value()) +
               ", Relative = " + (IsRelative() ? "True" : "False") + " }";
    case KvCoordinateKind::Alignment:
        return std::string("KvCoordinate { Kind = Alignment, Alignment = ") + AlignmentName(Alignment()) +
               ", Anchor = " + FloatText(anchor_) + " }";
    case KvCoordinateKind::Inherit: break;
    }
    return "KvCoordinate { Kind = Inherit }";
}

} // namespace kv::script
