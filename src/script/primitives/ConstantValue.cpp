/*
 * Implements how script values are built, read, compared and combined. The type tag decides
 * everything: it says whether the payload holds float bits, a flag or a code, and which heap
 * object the pointer leads to, so each reader tests the tag before it casts. Operators check their
 * operand types first, then build a new value through the factories. Equality and hashing both go
 * through AsNumber, and must be changed together to keep equal values hashing alike.
 */
#include "script/primitives/ConstantValue.h"

#include "common/Errors.h"
#include "common/FloatText.h"
#include "common/ThrowHelper.h"
#include "script/primitives/CompositeBezier.h"
#include "script/primitives/HashCombine.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <utility>

namespace kv::script {

namespace {

// Heap part of a String value. It has no tag of its own: only a value tagged String may point to
// one, which is what makes the static_cast in Text() valid.
struct StringObject final : ConstantValue::Object {
    explicit StringObject(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

struct BezierObject final : ConstantValue::Object {
    explicit BezierObject(CompositeBezier curve) : Curve(std::move(curve)) {}
    CompositeBezier Curve;
};

[[noreturn]] void ThrowOperatorError(std::string_view symbol, const ConstantValue& a, const ConstantValue& b) {
    std::string message = "Operator '";
    message += symbol;
    message += "' cannot be applied to operands of type '";
    message += BuiltInTypeName(a.Type());
    message += "' and '";
    message += BuiltInTypeName(b.Type());
    message += "'.";
    throw InvalidOperationException(message);
}

// Tests the tag and not NumericValue(), which would also read a DeltaNumeric and turn other types
// into 0. A DeltaNumeric operand is therefore refused by the arithmetic and ordering operators.
void RequireNumeric(std::string_view symbol, const ConstantValue& a, const ConstantValue& b) {
    if (a.Type() != BuiltInType::Numeric || b.Type() != BuiltInType::Numeric) ThrowOperatorError(symbol, a, b);
}

} // namespace

ConstantValue ConstantValue::String(std::string text) {
    // A new object starts with Refs at 1, and the private constructor takes over that reference
    // without adding another. An extra increment here would leak the object.
    return ConstantValue(BuiltInType::String, 0, new StringObject(std::move(text)));
}

ConstantValue ConstantValue::BuiltInConstant(kv::script::BuiltInConstant code) noexcept {
    return ConstantValue(BuiltInType::BuiltInConstant, static_cast<std::uint32_t>(code), nullptr);
}

ConstantValue ConstantValue::BezierCurve(CompositeBezier curve) {
    return ConstantValue(BuiltInType::BezierCurve, 0, new BezierObject(std::move(curve)));
}

// Puts payloads into the form the factories produce: Null and Uninitialized drop theirs, and a
// Boolean turns a nonzero payload such as 7 into 1. Float bits are kept exactly as given.
ConstantValue ConstantValue::FromRawPayload(BuiltInType type, std::uint32_t payload) {
    switch (type) {
    case BuiltInType::Uninitialized:
    case BuiltInType::Null: return ConstantValue(type, 0, nullptr);
    case BuiltInType::Numeric:
    case BuiltInType::DeltaNumeric: return ConstantValue(type, payload, nullptr);
    case BuiltInType::Boolean: return Boolean(payload != 0);
    case BuiltInType::BuiltInConstant:
        // A code past the table would later be read as a name; refuse it here.
        if (payload >= static_cast<std::uint32_t>(BuiltInConstantCount)) throw ArgumentOutOfRangeException("payload");
        return ConstantValue(type, payload, nullptr);
    case BuiltInType::String:
    case BuiltInType::BezierCurve: break;
    }
    // String and BezierCurve end here because their content lives in a heap object that a 32-bit
    // payload cannot supply. A tag outside the enum also ends here.
    throw ArgumentException("Value does not fall within the expected range.", "type");
}

kv::script::BuiltInConstant ConstantValue::ConstantCode() const {
    if (type_ != BuiltInType::BuiltInConstant) ThrowHelper::Unreachable();
    return static_cast<kv::script::BuiltInConstant>(payload_);
}

std::string_view ConstantValue::Text() const noexcept {
    // The view points into the shared object, so it stays valid only while some value still holds
    // a reference to that object.
    if (type_ == BuiltInType::String) return static_cast<const StringObject*>(object_)->Text;
    return {};
}

const CompositeBezier* ConstantValue::Curve() const noexcept {
    if (type_ == BuiltInType::BezierCurve) return &static_cast<const BezierObject*>(object_)->Curve;
    return nullptr;
}

// The number a value stands for in equality and hashing; the arithmetic operators do not use it. A
// constant counts as its code, and an empty String as 0. A DeltaNumeric gives none although it
// stores a float, which keeps it from being equal to the plain number.
std::optional<float> ConstantValue::AsNumber() const noexcept {
    switch (type_) {
    case BuiltInType::Numeric: return std::bit_cast<float>(payload_);
    case BuiltInType::Boolean: return payload_ != 0 ? 1.0f : 0.0f;
    case BuiltInType::BuiltInConstant: return static_cast<float>(payload_);
    case BuiltInType::String:
        if (Text().empty()) return 0.0f;
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::string ConstantValue::ConvertToString() const {
    switch (type_) {
    case BuiltInType::Null: return "null";
    case BuiltInType::Numeric: return FloatText(NumericValue());
    case BuiltInType::DeltaNumeric: return "@" + FloatText(NumericValue());
    case BuiltInType::Boolean: return payload_ != 0 ? "true" : "false";
    case BuiltInType::String: return std::string(Text());
    case BuiltInType::BuiltInConstant:
        // The payload was checked on the way in, but a code past the table still raises rather than reading past it.
        return std::string(BuiltInConstantName(static_cast<kv::script::BuiltInConstant>(payload_)));
    case BuiltInType::Uninitialized:
    case BuiltInType::BezierCurve: break;
    }
    ThrowHelper::Unreachable();
}

std::string ConstantValue::ToString() const {
    if (type_ == BuiltInType::String) {
        // The text is copied between the quotes as it is, so a quote inside it is not escaped.
        std::string quoted;
        quoted.reserve(Text().size() + 2);
        quoted += '"';
        quoted += Text();
        quoted += '"';
        return quoted;
    }
    return ConvertToString();
}

// Numbers are compared first, across types: Boolean true equals Numeric 1, and a constant with
// code 3 equals Numeric 3. If either side has no number, only two Strings or two Nulls can still
// be equal. String "1" has no number, so it differs from Numeric 1, and Null differs from 0.
bool ConstantValue::Equals(const ConstantValue& other) const noexcept {
    auto a = AsNumber();
    auto b = other.AsNumber();
    if (a && b) return *a == *b;
    if (type_ == BuiltInType::String && other.type_ == BuiltInType::String) return Text() == other.Text();
    if (type_ == BuiltInType::Null) return other.type_ == BuiltInType::Null;
    return false;
}

std::int32_t ConstantValue::GetHashCode() const noexcept {
    switch (type_) {
    case BuiltInType::Uninitialized: return -1;
    case BuiltInType::Null: return 0;
    case BuiltInType::BezierCurve: return Curve()->GetHashCode();
    default: break;
    }
    // Values that have a number hash that number, so 1 and true, 0 and "" and false, +0 and -0 agree.
    if (auto number = AsNumber())
        return static_cast<std::int32_t>(detail::HashMix(0x2545F491u, detail::HashFloat(*number)));
    // Only non-empty Strings get here, since an empty one was hashed as the number 0 above. The
    // upper half of the 64-bit hash is folded into the lower, so both halves affect the result.
    if (type_ == BuiltInType::String) {
        std::size_t h = std::hash<std::string_view>{}(Text());
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(h) ^ static_cast<std::uint32_t>(h >> 32));
    }
    // Only DeltaNumeric is left at this point. The tag is the seed and the float bits are the
    // value.
    return static_cast<std::int32_t>(detail::HashMix(static_cast<std::uint32_t>(type_), payload_));
}

// The order of the tests matters. The two "@" cases must come before the conversion to text: "@" +
// 5 gives a DeltaNumeric of 5, where joining would give the String "@5". Other mixed pairs are
// joined as text, so true + 1 gives "true1", and a Boolean is never added as a number. An
// Uninitialized or BezierCurve operand raises from ConvertToString.
ConstantValue ConstantValue::Add(const ConstantValue& a, const ConstantValue& b) {
    if (a.type_ == BuiltInType::Numeric && b.type_ == BuiltInType::Numeric)
        return Numeric(a.NumericValue() + b.NumericValue());
    if (a.type_ == BuiltInType::String && a.Text() == "@" && b.type_ == BuiltInType::Numeric)
        return DeltaNumeric(b.NumericValue());
    if (a.type_ == BuiltInType::Numeric && b.type_ == BuiltInType::String && b.Text() == "@")
        return DeltaNumeric(a.NumericValue());
    if (a.type_ == BuiltInType::String && b.type_ == BuiltInType::String) return Concatenate(a.Text(), b.Text());
    return Concatenate(a.ConvertToString(), b.ConvertToString());
}

ConstantValue ConstantValue::Concatenate(std::string_view a, std::string_view b) {
    // The first test ensures that the subtraction in the second cannot wrap below zero, and
    // comparing this way avoids relying on the sum. Two texts of 8388608 bytes reach the limit of
    // 16777216 exactly and pass; one more byte raises.
    if (a.size() > MaxStringLength || b.size() > MaxStringLength - a.size())
        throw InvalidOperationException("A text of " + std::to_string(a.size() + b.size()) + " bytes is longer than the limit of " +
                                        std::to_string(MaxStringLength) + " bytes.");
    std::string text;
    text.reserve(a.size() + b.size());
    text += a;
    text += b;
    return String(std::move(text));
}

ConstantValue ConstantValue::Subtract(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric("-", a, b);
    return Numeric(a.NumericValue() - b.NumericValue());
}

ConstantValue ConstantValue::Multiply(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric("*", a, b);
    return Numeric(a.NumericValue() * b.NumericValue());
}

ConstantValue ConstantValue::Divide(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric("/", a, b);
    // A zero divisor is not an error in float division: 1 / 0 gives infinity and 0 / 0 gives NaN.
    return Numeric(a.NumericValue() / b.NumericValue());
}

ConstantValue ConstantValue::Remainder(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric("%", a, b);
    // fmod keeps the sign of the left operand, so -7 % 3 is -1, not 2. A zero divisor gives NaN.
    return Numeric(std::fmod(a.NumericValue(), b.NumericValue()));
}

ConstantValue ConstantValue::LessThan(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric("<", a, b);
    // As with the other three orderings, a NaN operand makes the result false. "Not less than"
    // therefore does not imply "greater than or equal".
    return Boolean(a.NumericValue() < b.NumericValue());
}

ConstantValue ConstantValue::LessThanOrEqual(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric("<=", a, b);
    return Boolean(a.NumericValue() <= b.NumericValue());
}

ConstantValue ConstantValue::GreaterThan(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric(">", a, b);
    return Boolean(a.NumericValue() > b.NumericValue());
}

ConstantValue ConstantValue::GreaterThanOrEqual(const ConstantValue& a, const ConstantValue& b) {
    RequireNumeric(">=", a, b);
    return Boolean(a.NumericValue() >= b.NumericValue());
}

// Both operands must have a truth value before either is used, so false && "x" raises here instead
// of giving false. Numbers count as true only above zero: 2 && -1 is false.
ConstantValue ConstantValue::And(const ConstantValue& a, const ConstantValue& b) {
    auto x = a.AsBool();
    auto y = b.AsBool();
    if (!x || !y) ThrowOperatorError("&&", a, b);
    return Boolean(*x && *y);
}

ConstantValue ConstantValue::Or(const ConstantValue& a, const ConstantValue& b) {
    auto x = a.AsBool();
    auto y = b.AsBool();
    if (!x || !y) ThrowOperatorError("||", a, b);
    return Boolean(*x || *y);
}

// A left side that is not truthy is returned as it is, whatever its type: 0 stays Numeric 0, and a
// String comes back without an error. The right side's type is checked only when the left is
// truthy.
ConstantValue ConstantValue::ShortCircuitAnd(const ConstantValue& a, const ConstantValue& b) {
    return a.IsTruthy() ? And(a, b) : a;
}

// A truthy left is returned as it is, so 5 || x gives Numeric 5, not true. Unlike the And form, a
// left side without a truth value goes on to Or and raises there.
ConstantValue ConstantValue::ShortCircuitOr(const ConstantValue& a, const ConstantValue& b) {
    return a.IsTruthy() ? a : Or(a, b);
}

} // namespace kv::script
