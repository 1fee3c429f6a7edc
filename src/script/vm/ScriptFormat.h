// printf-style formatting of script values. The format comes from a script or a profile, so it never reaches the C
// printf family: each conversion is parsed here, given its own argument converted by its letter, and formatted from
// a conversion built here.
#pragma once

#include "script/primitives/ConstantValue.h"

#include <span>
#include <string>
#include <string_view>

namespace kv::script {

inline constexpr int MaxFormatWidth = 1024;

// Flags "-+ #0", a width and a precision (at most MaxFormatWidth each), length letters (ignored), then one of
// d i u x X o c (the int rule of the argument reader), e E f F g G (a number), s (the value's text) or %.
// %n, '*' widths, unknown conversions and a conversion without an argument left raise a format error.
std::string FormatScriptString(std::string_view format, std::span<const ConstantValue> arguments);

} // namespace kv::script
