// Reads a built-in call's arguments in order and converts each to the type its slot takes.
#pragma once

#include "script/primitives/CompositeBezier.h"
#include "script/primitives/ConstantValue.h"
#include "script/primitives/EntityPath.h"
#include "script/primitives/KvColor.h"
#include "script/primitives/KvCoordinate.h"
#include "script/primitives/KvDimension.h"
#include "script/primitives/KvEnumerations.h"
#include "script/primitives/KvFontWeight.h"
#include "script/vm/TimeSpan.h"
#include "script/vm/VariableSlot.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::script {

// A forward-only cursor over arguments it does not own: the span's storage must outlive the
// consumer. Readers must be called in the script's argument order, one at a time, since each call
// moves the shared index.
class ArgConsumer {
public:
    explicit ArgConsumer(std::span<const ConstantValue> arguments) noexcept : args_(arguments) {}

    std::size_t Index() const noexcept { return index_; }
    std::size_t Count() const noexcept { return args_.size(); }
    // Cannot wrap below zero, because Next and Skip keep index_ at or below the argument count.
    std::size_t Remaining() const noexcept { return args_.size() - index_; }
    // The arguments not read yet.
    std::span<const ConstantValue> Rest() const noexcept { return args_.subspan(index_); }
    // Clamps at the end: with four arguments and index 3, Skip(2) leaves index 4. Skipped values
    // are not converted, so their types do not matter.
    void Skip(std::size_t count = 1) noexcept { index_ = index_ + count > args_.size() ? args_.size() : index_ + count; }

    ConstantValue Value();
    std::string String();
    std::int32_t Int();
    TimeSpan Duration();
    bool Bool();
    KvColor Color();
    KvCoordinate Coordinate();
    KvDimension Dimension();
    KvEaseFunction Easing();
    KvAudioKind AudioKind();
    KvEntityAction EntityAction();
    BuiltInConstant Constant();
    KvOutlineOffset OutlineOffset();
    KvDeltaNumber DeltaNumber();
    TimeSpan Delay(TimeSpan callDuration);
    // The result is a reference, not a copy.
    const CompositeBezier& Bezier();
    KvFocusDirection FocusDirection();
    KvFontWeight FontWeight();
    KvScrollDirection ScrollDirection();
    VariableSlot Variable();
    EntityPath Path();

    // A decimal integer with an optional sign and white space around it, fitting 32 bits.
    static std::optional<std::int32_t> ParseInt(std::string_view text) noexcept;

private:
    // Returns null at the end without moving, so repeated reads past the end keep reporting the
    // same index.
    const ConstantValue* Next() noexcept { return index_ < args_.size() ? &args_[index_++] : nullptr; }
    // Null stands for a missing argument; otherwise the value must be the one Next returned last,
    // as its index is worked out from index_.
    [[noreturn]] void Unexpected(const ConstantValue* value) const;
    [[noreturn]] static void NotProvided();

    std::span<const ConstantValue> args_;
    std::size_t index_ = 0;
};

} // namespace kv::script
