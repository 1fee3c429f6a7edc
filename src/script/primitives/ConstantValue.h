// The one value type of the script machine: operand-stack entries, globals and built-in arguments.
// A tag, a 32-bit payload, a 16-bit variable slot and a shared immutable object (text or curve); copies never allocate.
#pragma once

#include "script/primitives/BuiltInConstant.h"
#include "script/primitives/BuiltInType.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::script {

class CompositeBezier;

class ConstantValue {
public:
    // The slot of a value that was not loaded from a variable.
    static constexpr std::uint16_t NoSlot = 0xFFFF;

    // Value-initialised: Uninitialized, payload 0, slot 0 (the global tables start so).
    constexpr ConstantValue() noexcept = default;
    // Inline: every push, pop and argument pass of the interpreter copies or moves values.
    ConstantValue(const ConstantValue& other) noexcept
        : object_(other.object_), payload_(other.payload_), type_(other.type_), slot_(other.slot_) {
        if (object_) object_->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    // A copy that carries `slot` (see WithSlot); the interpreter builds loaded values in place with it.
    ConstantValue(const ConstantValue& other, std::uint16_t slot) noexcept
        : object_(other.object_), payload_(other.payload_), type_(other.type_), slot_(slot) {
        if (object_) object_->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    ConstantValue(ConstantValue&& other) noexcept
        : object_(other.object_), payload_(other.payload_), type_(other.type_), slot_(other.slot_) {
        other.object_ = nullptr;
        other.payload_ = 0;
        other.type_ = BuiltInType::Uninitialized;
    }
    [[gnu::always_inline]] ConstantValue& operator=(const ConstantValue& other) noexcept {
        if (this != &other) {
            if (other.object_) other.object_->Refs.fetch_add(1, std::memory_order_relaxed);
            Release();
            object_ = other.object_;
            payload_ = other.payload_;
            type_ = other.type_;
            slot_ = other.slot_;
        }
        return *this;
    }
    [[gnu::always_inline]] ConstantValue& operator=(ConstantValue&& other) noexcept {
        if (this != &other) {
            Release();
            object_ = other.object_;
            payload_ = other.payload_;
            type_ = other.type_;
            slot_ = other.slot_;
            other.object_ = nullptr;
            other.payload_ = 0;
            other.type_ = BuiltInType::Uninitialized;
        }
        return *this;
    }
    ~ConstantValue() { Release(); }

    // Constructors of each type; all set the slot to NoSlot.
    static ConstantValue Null() noexcept { return ConstantValue(BuiltInType::Null, 0, nullptr); }
    static ConstantValue Numeric(float value) noexcept {
        return ConstantValue(BuiltInType::Numeric, std::bit_cast<std::uint32_t>(value), nullptr);
    }
    static ConstantValue DeltaNumeric(float value) noexcept {
        return ConstantValue(BuiltInType::DeltaNumeric, std::bit_cast<std::uint32_t>(value), nullptr);
    }
    static ConstantValue Boolean(bool value) noexcept { return ConstantValue(BuiltInType::Boolean, value ? 1u : 0u, nullptr); }
    static ConstantValue String(std::string text);
    // The String of the two texts joined; a result longer than MaxStringLength raises an invalid-operation error, so
    // a script that keeps doubling a text fails instead of taking all memory.
    static ConstantValue Concatenate(std::string_view a, std::string_view b);
    static constexpr std::size_t MaxStringLength = 16u * 1024 * 1024;
    static ConstantValue BuiltInConstant(kv::script::BuiltInConstant code) noexcept;
    static ConstantValue BezierCurve(CompositeBezier curve);
    // Rebuilds a value of a number-like type (Numeric, DeltaNumeric, Boolean, BuiltInConstant, Null, Uninitialized)
    // from its tag and raw payload, as saves store it; other tags raise an argument error.
    static ConstantValue FromRawPayload(BuiltInType type, std::uint32_t payload);

    BuiltInType Type() const noexcept { return type_; }
    std::uint16_t Slot() const noexcept { return slot_; }
    bool HasSlot() const noexcept { return slot_ != NoSlot; }
    // A copy that carries the slot of the variable it was loaded from.
    ConstantValue WithSlot(std::uint16_t slot) const noexcept { return ConstantValue(*this, slot); }
    // The raw 32-bit payload (float bits for numbers, 0/1 for booleans, the constant's code).
    std::uint32_t RawPayload() const noexcept { return payload_; }

    // The float of a Numeric or DeltaNumeric (bits of the payload); 0 for other types.
    float NumericValue() const noexcept {
        return type_ == BuiltInType::Numeric || type_ == BuiltInType::DeltaNumeric ? std::bit_cast<float>(payload_) : 0.0f;
    }
    // The code of a BuiltInConstant value; raises an invalid-operation error for other types.
    kv::script::BuiltInConstant ConstantCode() const;
    // The text of a String value; empty for other types.
    std::string_view Text() const noexcept;
    // The curve of a BezierCurve value; null for other types.
    const CompositeBezier* Curve() const noexcept;

    std::optional<float> AsNumber() const noexcept;
    std::optional<bool> AsBool() const noexcept {
        if (type_ == BuiltInType::Numeric) return std::bit_cast<float>(payload_) > 0.0f;
        if (type_ == BuiltInType::Boolean) return payload_ > 0;
        return std::nullopt;
    }
    // Truthy for the interpreter's And/Or: Numeric > 0 or Boolean true.
    bool IsTruthy() const noexcept { return AsBool().value_or(false); }

    // "null", a number's shortest text, "@"+number, "true"/"false", the text, the constant's name.
    // Uninitialized and BezierCurve raise "This program location is expected to be unreachable.".
    std::string ConvertToString() const;
    // As ConvertToString, except that a String is shown in double quotes.
    std::string ToString() const;

    // Script equality; the slot is ignored. Not reflexive: NaN, Uninitialized and DeltaNumeric equal nothing.
    bool Equals(const ConstantValue& other) const noexcept;
    // Agrees with Equals: values that compare equal hash equal.
    std::int32_t GetHashCode() const noexcept;

    friend bool operator==(const ConstantValue& a, const ConstantValue& b) noexcept { return a.Equals(b); }

    // Binary operators. Wrong operand types raise an invalid-operation error naming the operator and both types.
    static ConstantValue Add(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue Subtract(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue Multiply(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue Divide(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue Remainder(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue LessThan(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue LessThanOrEqual(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue GreaterThan(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue GreaterThanOrEqual(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue And(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue Or(const ConstantValue& a, const ConstantValue& b);
    // The interpreter's forms, with both operands evaluated: the left decides first.
    // And: a truthy left gives And(a, b), else a unchanged. Or: a truthy left gives a unchanged, else Or(a, b).
    static ConstantValue ShortCircuitAnd(const ConstantValue& a, const ConstantValue& b);
    static ConstantValue ShortCircuitOr(const ConstantValue& a, const ConstantValue& b);

    // The immutable heap part of a String or BezierCurve, shared by reference count.
    struct Object {
        mutable std::atomic<std::uint32_t> Refs{1};
        virtual ~Object() = default;
    };

private:
    ConstantValue(BuiltInType type, std::uint32_t payload, const Object* object) noexcept
        : object_(object), payload_(payload), type_(type), slot_(NoSlot) {}
    [[gnu::always_inline]] void Release() noexcept {
        if (!object_) return;
        ReleaseObject();
    }
    void ReleaseObject() noexcept {
        if (object_ && object_->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object_;
        object_ = nullptr;
    }

    const Object* object_ = nullptr;
    std::uint32_t payload_ = 0;
    BuiltInType type_ = BuiltInType::Uninitialized;
    std::uint16_t slot_ = 0;
};

} // namespace kv::script

template <>
struct std::hash<kv::script::ConstantValue> {
    std::size_t operator()(const kv::script::ConstantValue& v) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(v.GetHashCode()));
    }
};
