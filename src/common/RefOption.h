// An optional reference into a container's storage: what a lookup that may miss returns.
#pragma once

#include "common/Errors.h"

namespace kv {

template <typename T>
class RefOption {
public:
    RefOption() noexcept = default;
    static RefOption Some(T& value) noexcept { return RefOption(&value); }
    static RefOption None() noexcept { return RefOption(); }

    bool HasValue() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return HasValue(); }

    T& Unwrap() const {
        if (!value_) throw InvalidOperationException("Unwrap() has been called on a None value.");
        return *value_;
    }

private:
    explicit RefOption(T* value) noexcept : value_(value) {}
    T* value_ = nullptr;
};

} // namespace kv
