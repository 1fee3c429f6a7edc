/*
 * Formats numbers with std::to_chars into stack buffers, after NonFiniteText has taken out NaN and
 * the infinities. FloatText keeps the form to_chars picks; DoubleText asks for scientific form,
 * takes it apart into sign, digits and exponent, and lays the digits out again by its own notation
 * thresholds.
 */
#include "common/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace kv {
namespace {

std::optional<std::string> NonFiniteText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return std::nullopt;
}

} // namespace

std::string FloatText(float value) {
    if (auto text = NonFiniteText(value)) return *text;
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string DoubleText(double value) {
    if (auto text = NonFiniteText(value)) return *text;
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, ec == std::errc() ? end : buffer);
    // sci is "[-]d[.ddd]e±XX": split into sign, digits and exponent.
    std::string sign;
    std::size_t i = 0;
    if (sci[0] == '-') {
        sign = "-";
        i = 1;
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t k = i; k < e; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exponent = std::atoi(sci.c_str() + e + 1);
    if (exponent >= 15 || exponent <= -5) {
        // 1.5e-07 has digits "15" and exponent -7 and becomes "1.5E-07"; a lone digit gets no
        // point, as in "1E+15".
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        std::string exp = std::to_string(std::abs(exponent));
        if (exp.size() < 2) exp = "0" + exp;
        return out + "E" + (exponent < 0 ? "-" : "+") + exp;
    }
    // 1.2e-04 puts three zeros before "12", giving "0.00012".
    if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    auto intDigits = static_cast<std::size_t>(exponent) + 1;
    // 1.2e+03 needs four integer digits but has only "12", so two zeros follow: "1200".
    if (digits.size() <= intDigits) return sign + digits + std::string(intDigits - digits.size(), '0');
    // 1.225e+01 splits "1225" after two digits: "12.25".
    return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

} // namespace kv
