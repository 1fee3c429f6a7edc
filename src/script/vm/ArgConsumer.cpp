/*
 * Converts script arguments to native types, one per call, through the shared cursor that Next
 * advances. A typical reader fetches the next value, settles what a missing argument means, then
 * picks a conversion by the value's type. Missing arguments fall into three groups: some readers
 * return a default, some throw through NotProvided, and some report the position through
 * Unexpected. Because the cursor moves before conversion, a failed conversion has already used up
 * its argument.
 */
#include "script/vm/ArgConsumer.h"

#include "common/Checked.h"
#include "common/Errors.h"
#include "script/vm/KvxCallDispatchException.h"
#include "script/vm/ScriptErrors.h"

#include <cmath>

namespace kv::script {

namespace {
bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

// Blanks are trimmed before the sign is looked at, so " +12 " gives 12 but "- 5" fails on the
// inner blank. A lone sign or blank text gives nullopt.
std::optional<std::int32_t> ArgConsumer::ParseInt(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The check runs after each digit, so the 64-bit value cannot overflow however long the
        // text is. The limit is one above the largest int32 so that "-2147483648" still parses;
        // the unsigned form is refused after the sign is applied.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Next has already stepped past a value that exists, so its index is index_ - 1. A bad second
// argument is therefore reported as index 1.
void ArgConsumer::Unexpected(const ConstantValue* value) const {
    // A missing argument reports the index it would have had and the type Null.
    const auto index = value ? index_ - 1 : index_;
    throw KvxCallDispatchException(static_cast<std::int32_t>(index), value ? value->Type() : BuiltInType::Null);
}

void ArgConsumer::NotProvided() { throw InvalidOperationException("Argument not provided."); }

ConstantValue ArgConsumer::Value() {
    const auto* v = Next();
    if (!v) NotProvided();
    return *v;
}

// Never rejects an argument for its type: a missing one gives an empty string, and a value that is
// not a string goes through its own text conversion.
std::string ArgConsumer::String() {
    const auto* v = Next();
    if (!v) return {};
    if (v->Type() == BuiltInType::String) return std::string(v->Text());
    return v->ConvertToString();
}

// Null counts as 0, but a missing argument throws. Strings must satisfy ParseInt, and types
// without a case, such as Boolean, are rejected.
std::int32_t ArgConsumer::Int() {
    const auto* v = Next();
    if (!v) NotProvided();
    switch (v->Type()) {
    case BuiltInType::Null: return 0;
    case BuiltInType::Numeric: {
        const float f = v->NumericValue();
        // NaN has no integer counterpart, so it is refused before the truncation.
        if (std::isnan(f)) Unexpected(v);
        return SaturatingTruncate<std::int32_t>(f);
    }
    case BuiltInType::String:
        if (auto parsed = ParseInt(v->Text())) return *parsed;
        Unexpected(v);
    default: Unexpected(v);
    }
}

// Numbers and strings are both milliseconds; a missing argument and Null both give the default
// TimeSpan.
TimeSpan ArgConsumer::Duration() {
    const auto* v = Next();
    if (!v) return {};
    switch (v->Type()) {
    case BuiltInType::Null: return {};
    case BuiltInType::Numeric: {
        const float f = v->NumericValue();
        if (auto span = TimeSpan::TryFromMilliseconds(f)) return *span;
        throw ArgumentException(std::isnan(f) ? "TimeSpan does not accept floating point Not-a-Number values."
                                              : "TimeSpan overflowed because the duration is too long.");
    }
    case BuiltInType::String: {
        auto parsed = ParseInt(v->Text());
        // Text must be a whole number: "1.5" throws FormatException here, while the numeric value
        // 1.5 takes the branch above. The product below is widened to 64 bits first, since the
        // tick count can exceed 32 bits.
        if (!parsed) throw FormatException();
        return TimeSpan::FromTicks(static_cast<std::int64_t>(*parsed) * Clock::TicksPerMillisecond);
    }
    default: Unexpected(v);
    }
}

bool ArgConsumer::Bool() {
    const auto* v = Next();
    if (!v) return false;
    switch (v->Type()) {
    // Only numbers above zero are true, so 0.5 is true while -1 and NaN are false.
    case BuiltInType::Numeric: return v->NumericValue() > 0.0f;
    case BuiltInType::Boolean: return v->RawPayload() != 0;
    default: ThrowMissingValue();
    }
}

KvColor ArgConsumer::Color() {
    const auto* v = Next();
    // Passing null makes Unexpected report the index the missing color would have had.
    if (!v) Unexpected(v);
    if (auto color = KvColor::TryFromConstantValue(*v)) return *color;
    Unexpected(v);
}

KvCoordinate ArgConsumer::Coordinate() {
    const auto* v = Next();
    if (!v) return KvCoordinate::FromValue(0.0f, false);
    return KvCoordinate::FromConstantValue(*v);
}

KvDimension ArgConsumer::Dimension() {
    const auto* v = Next();
    if (!v) return {KvDimensionVariant::Value, 0.0f};
    if (auto d = KvDimension::TryFromConstantValue(*v)) return *d;
    Unexpected(v);
}

// A missing argument and Null both mean no easing, so a call may leave it out at the end.
KvEaseFunction ArgConsumer::Easing() {
    const auto* v = Next();
    if (!v || v->Type() == BuiltInType::Null) return KvEaseFunction::None;
    if (v->Type() == BuiltInType::BuiltInConstant) return ToKvEaseFunction(v->ConstantCode());
    Unexpected(v);
}

// Has no default: a missing argument and a value of another type both end in Unexpected. AudioKind
// and EntityAction inherit this rule.
BuiltInConstant ArgConsumer::Constant() {
    const auto* v = Next();
    if (!v || v->Type() != BuiltInType::BuiltInConstant) Unexpected(v);
    return v->ConstantCode();
}

KvAudioKind ArgConsumer::AudioKind() { return ToKvAudioKind(Constant()); }
KvEntityAction ArgConsumer::EntityAction() { return ToKvEntityAction(Constant()); }

KvOutlineOffset ArgConsumer::OutlineOffset() {
    const auto* v = Next();
    if (!v) NotProvided();
    // An explicit Null selects Unspecified, whereas leaving the argument out throws.
    if (v->Type() == BuiltInType::Null) return KvOutlineOffset::Unspecified;
    if (v->Type() == BuiltInType::BuiltInConstant) return ToKvOutlineOffset(v->ConstantCode());
    Unexpected(v);
}

KvDeltaNumber ArgConsumer::DeltaNumber() {
    const auto* v = Next();
    if (!v) NotProvided();
    if (auto d = KvDeltaNumber::TryFromConstantValue(*v)) return *d;
    Unexpected(v);
}

// The caller must have read the call's duration already, because a delay of 1 stands for that
// duration. With a duration of 500 ms, a delay of 1 gives 500 ms and a delay of 2 gives 2 ms.
// Strings are rejected, unlike in Duration.
TimeSpan ArgConsumer::Delay(TimeSpan callDuration) {
    const auto* v = Next();
    if (!v) NotProvided();
    if (v->Type() == BuiltInType::Null) return {};
    if (v->Type() != BuiltInType::Numeric && v->Type() != BuiltInType::Boolean) Unexpected(v);
    const float f = *v->AsNumber();
    // The test is on the truncated number, so 1.5 also selects the call's duration.
    if (auto t = TryTruncate<std::int64_t>(f); t && *t == 1) return callDuration;
    if (auto span = TimeSpan::TryFromMilliseconds(f)) return *span;
    throw ArgumentException("The delay is not a valid number of milliseconds.");
}

// Returns a reference to the curve the argument refers to, so the caller must use it while that
// curve is alive.
const CompositeBezier& ArgConsumer::Bezier() {
    const auto* v = Next();
    if (!v || v->Type() != BuiltInType::BezierCurve || !v->Curve()) Unexpected(v);
    return *v->Curve();
}

KvFocusDirection ArgConsumer::FocusDirection() {
    const auto* v = Next();
    if (!v) NotProvided();
    if (v->Type() == BuiltInType::BuiltInConstant) return ToKvFocusDirection(v->ConstantCode());
    Unexpected(v);
}

KvFontWeight ArgConsumer::FontWeight() {
    const auto* v = Next();
    if (!v) NotProvided();
    if (v->Type() == BuiltInType::Numeric || v->Type() == BuiltInType::BuiltInConstant)
        return KvFontWeight::FromConstantValue(*v);
    Unexpected(v);
}

KvScrollDirection ArgConsumer::ScrollDirection() {
    const auto* v = Next();
    if (!v) NotProvided();
    if (v->Type() == BuiltInType::BuiltInConstant) return ToKvScrollDirection(v->ConstantCode());
    Unexpected(v);
}

// Yields where the argument came from instead of what it holds, so that a result can be written
// back. A value without a slot, such as a computed one, throws.
VariableSlot ArgConsumer::Variable() {
    const auto* v = Next();
    if (!v) NotProvided();
    if (!v->HasSlot())
        throw InvalidOperationException("ConstantValue doesn't contain slot information. TODO: better error handling");
    return VariableSlot::Decode(v->Slot());
}

// Goes through String, so a missing argument reaches the path parser as empty text.
EntityPath ArgConsumer::Path() { return EntityPath::Parse(String()); }

} // namespace kv::script
