// Numbers as text, independent of the locale: the shortest decimal form that reads back as the same value, with
// "NaN", "Infinity" and "-Infinity" for the values that have no digits.
#pragma once

#include <string>

namespace kv {

// Single precision: the shortest form that reads back as the same single ("1", "0.5", "-12.25", "1e+20").
std::string FloatText(float value);

// Double precision: fixed notation for exponents from -4 to 14, otherwise "d.dddE+XX" with at least two exponent
// digits ("0.0001", "1E-05", "1E+15").
std::string DoubleText(double value);

} // namespace kv
