#include "text/FontMetrics.h"

#include <charconv>
#include <cmath>

namespace kv::text {
namespace {

std::string FloatText(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string VerticalMetrics::ToString() const {
    return "VerticalMetrics { Ascender = " + FloatText(Ascender) + ", Descender = " + FloatText(Descender) +
           ", LineHeight = " + FloatText(LineHeight) + ", LineGap = " + FloatText(LineGap()) + " }";
}

} // namespace kv::text
